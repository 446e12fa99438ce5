// Whole reads and writes of host file descriptors, retrying after signals.
#include "host/fileio.h"

#include "base/errors.h"
#include "base/text.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool host_write_all(int fd, const std::string &text)
{
    return host_write_bytes(fd, text.data(), text.size());
}

bool host_write_bytes(int fd, const char *bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool host_read_all(int fd, std::string &out, size_t limit)
{
    char chunk[65536];
    size_t start = out.size();
    while (out.size() - start <= limit) {
        size_t n = 0;
        if (!host_read_bytes(fd, chunk, sizeof chunk, &n))
            return false;
        out.append(chunk, n);
        if (n < sizeof chunk)
            break;
    }
    return true;
}

bool host_read_bytes(int fd, void *buffer, size_t size, size_t *got)
{
    *got = 0;
    while (*got < size) {
        ssize_t n = read(fd, static_cast<char *>(buffer) + *got, size - *got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += static_cast<size_t>(n);
    }
    return true;
}

int host_open_regular(const char *path, DWORD *code)
{
    // What is no regular file is refused before it is opened (opening a
    // device can act on it), and the open does not wait: without O_NONBLOCK
    // a FIFO that takes the place of the file meanwhile would wait for a
    // writer that may never come.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        *code = ERROR_ACCESS_DENIED;
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *code = host_error_from_errno_path(errno, path);
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *code = ERROR_ACCESS_DENIED;
        return -1;
    }
    return fd;
}

DWORD host_descriptor_check(void)
{
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? host_error_from_errno(errno)
                                                                       : 0;
    close(fd);
    return 0;
}

DWORD host_path_from_wide(LPCWSTR wide, std::string &path)
{
    // Counted before it is converted: a text of any length may come in, and
    // no longer one names a file.
    size_t units = 0;
    while (wide[units] != 0) {
        if (++units > PATH_MAX)
            return ERROR_FILENAME_EXCED_RANGE;
    }
    path = host_utf8_from_wide(wide, units);
    return 0;
}
