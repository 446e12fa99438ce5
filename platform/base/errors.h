// The per-thread last-error code, and the mapping of the machine's errno values to
// the platform's codes.
#ifndef KESTRUNE_PLATFORM_ERRORS_H
#define KESTRUNE_PLATFORM_ERRORS_H

#include "base/wintypes.h"

KESTRUNE_API DWORD GetLastError(void);
KESTRUNE_API void SetLastError(DWORD code);

// The platform code for an errno value of the machine's; never 0 (an errno the table does
// not know reads ERROR_GEN_FAILURE). ENOENT maps to ERROR_FILE_NOT_FOUND;
// host_error_from_errno_path maps it to ERROR_PATH_NOT_FOUND when a folder
// on the way to `path` is missing, as the platform tells the two apart.
KESTRUNE_API DWORD host_error_from_errno(int error);
KESTRUNE_API DWORD host_error_from_errno_path(int error, const char *path);
// SetLastError(host_error_from_errno(errno)) in one step.
KESTRUNE_API void host_set_last_error_from_errno(void);

#endif
