// The host's handle table: bitmaps, icons and processes that host functions
// hand out as 32-bit handles, and the platform functions that release them.
#ifndef KESTRUNE_PLATFORM_HANDLES_H
#define KESTRUNE_PLATFORM_HANDLES_H

#include "wintypes.h"

#define HOST_HANDLE_BITMAP 1
#define HOST_HANDLE_ICON 2
#define HOST_HANDLE_PROCESS 3

typedef void (*host_handle_release)(void *payload);

// A new non-zero handle of `kind` for `payload`, which `release` frees when
// the handle is closed. Handles are multiples of 4 and are not reused while
// the process runs (until the 32-bit space wraps). On failure: 0 with the
// last-error code set, and the payload released.
KESTRUNE_API HANDLE host_handle_new(int kind, void *payload, host_handle_release release);
// The payload of a live handle of `kind`, or null.
KESTRUNE_API void *host_handle_payload(HANDLE handle, int kind);
// The kind of a live handle, or 0 when the handle does not exist (test support).
KESTRUNE_API int host_handle_kind(HANDLE handle);

// Release a handle of their kind; anything else fails with
// ERROR_INVALID_HANDLE.
KESTRUNE_API BOOL DestroyIcon(HICON icon);
KESTRUNE_API BOOL DeleteObject(HANDLE object);
// A process handle: the host stops watching the process (it keeps running,
// and is reaped when it ends).
KESTRUNE_API BOOL CloseHandle(HANDLE object);

#endif
