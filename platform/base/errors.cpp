// Last-error codes: one per thread, as the platform keeps them.
#include "base/errors.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

// Keeps a last-error code for each thread and translates host errno values into the platform's
// codes. As the code is thread-local, a failure on one thread does not overwrite what another is
// about to read. The path variant looks closer at ENOENT and leaves the rest to the plain table.
static thread_local DWORD last_error = ERROR_SUCCESS;

DWORD GetLastError(void)
{
    return last_error;
}

void SetLastError(DWORD code)
{
    last_error = code;
}

DWORD host_error_from_errno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY: case ETXTBSY: return ERROR_BUSY;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EIO: return ERROR_GEN_FAILURE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ELOOP: return ERROR_INVALID_NAME;
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD host_error_from_errno_path(int error, const char *path)
{
    if (error != ENOENT || path == nullptr)
        return host_error_from_errno(error);
    std::string folder(path);
    size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    // Cuts off the last component: "/a/b.txt" gives "/a". For "/b.txt" the slash is at 0 and is
    // kept, since stat fails on an empty path.
    folder.resize(slash == 0 ? 1 : slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

void host_set_last_error_from_errno(void)
{
    // Later library calls may change errno, so this belongs directly after the call that failed.
    SetLastError(host_error_from_errno(errno));
}
