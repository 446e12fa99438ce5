// Whole reads and writes of host file descriptors, retrying after signals;
// opening a file that must be a regular one.
#ifndef KESTRUNE_PLATFORM_FILEIO_H
#define KESTRUNE_PLATFORM_FILEIO_H

#include "base/wintypes.h"

#include <cstddef>
#include <string>

// Writes all of `text` to a file descriptor. Returns false (errno set) when
// the descriptor refuses it.
bool host_write_all(int fd, const std::string &text);
bool host_write_bytes(int fd, const char *bytes, size_t size);
// Appends what `fd` holds to `out` until its end, or until this call has
// read more than `limit` bytes (SIZE_MAX: no limit). Returns false (errno
// set) when a read fails.
bool host_read_all(int fd, std::string &out, size_t limit);
// Reads up to `size` bytes into `buffer`, fewer only at the end of the file;
// `*got` says how many. Returns false (errno set) when a read fails.
bool host_read_bytes(int fd, void *buffer, size_t size, size_t *got);

// Opens a regular file for reading, at once whatever it is. Returns the
// descriptor, or -1 with the platform's code in `*code`: the code of the
// open's errno (ERROR_FILE_NOT_FOUND, ERROR_TOO_MANY_OPEN_FILES, ...), or
// ERROR_ACCESS_DENIED for a folder, FIFO, device or socket, which the
// shell's readers never read.
int host_open_regular(const char *path, DWORD *code);
// 0 when the process can open one more descriptor; ERROR_TOO_MANY_OPEN_FILES
// or ERROR_NOT_ENOUGH_MEMORY when it cannot. For work that GIO does on our
// behalf, which takes a failure to open its databases quietly for an answer.
DWORD host_descriptor_check(void);
// The host path of a wide path: 0, or ERROR_FILENAME_EXCED_RANGE (and
// nothing converted) for a text longer than any host path (PATH_MAX units),
// so a caller's text of any length costs no more than a path.
DWORD host_path_from_wide(LPCWSTR wide, std::string &path);

#endif
