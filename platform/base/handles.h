// The host layer's handle table: one table for every kind of handle that
// its functions hand out as 32-bit values (bitmaps, icons, processes, windows,
// menus, resources and loaded resources, cursors), and the platform
// functions that release the shell's kinds.
#ifndef KESTRUNE_PLATFORM_HANDLES_H
#define KESTRUNE_PLATFORM_HANDLES_H

#include "base/wintypes.h"

#define HOST_HANDLE_BITMAP 1
#define HOST_HANDLE_ICON 2
#define HOST_HANDLE_PROCESS 3
#define HOST_HANDLE_WINDOW 4
#define HOST_HANDLE_MENU 5
#define HOST_HANDLE_RESOURCE 6
#define HOST_HANDLE_LOADED_RESOURCE 7
#define HOST_HANDLE_CURSOR 8

typedef void (*host_handle_release)(void *payload);

// A new non-zero handle of `kind` for `payload`, which `release` frees when
// the handle is closed. Handles are multiples of 4 and are not reused while
// the process runs (until the 32-bit space wraps). On failure: 0 with the
// last-error code set, and the payload released.
KESTRUNE_API HANDLE host_handle_new(int kind, void *payload, host_handle_release release);
// The payload of a live handle of `kind`, or null. A lookup: it leaves the
// last-error code alone.
KESTRUNE_API void *host_handle_payload(HANDLE handle, int kind);
// The same for a platform function that fails on a handle of no such
// payload: null with the last-error code `code`.
KESTRUNE_API void *host_handle_payload_or_fail(HANDLE handle, int kind, DWORD code);
// Closes a live handle of `kind`, releasing its payload; anything else
// fails with ERROR_INVALID_HANDLE.
KESTRUNE_API BOOL host_handle_close(HANDLE handle, int kind);
// The kind of a live handle, or 0 when the handle does not exist (test support).
KESTRUNE_API int host_handle_kind(HANDLE handle);

// Release a handle of their kind; anything else fails with
// ERROR_INVALID_HANDLE.
KESTRUNE_API BOOL DestroyIcon(HICON icon);
KESTRUNE_API BOOL DeleteObject(HANDLE object);
// A process handle: this layer stops watching the process (it keeps running,
// and is reaped when it ends).
KESTRUNE_API BOOL CloseHandle(HANDLE object);

#endif
