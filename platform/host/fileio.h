// Whole reads and writes of host file descriptors, retrying after signals.
#ifndef KESTRUNE_PLATFORM_FILEIO_H
#define KESTRUNE_PLATFORM_FILEIO_H

#include <cstddef>
#include <string>

// Writes all of `text` to a file descriptor. Returns false (errno set) when
// the descriptor refuses it.
bool host_write_all(int fd, const std::string &text);
// Appends what `fd` holds to `out` until its end, or until this call has
// read more than `limit` bytes (SIZE_MAX: no limit). Returns false (errno
// set) when a read fails.
bool host_read_all(int fd, std::string &out, size_t limit);

#endif
