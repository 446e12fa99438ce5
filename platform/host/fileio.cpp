// Whole reads and writes of host file descriptors, retrying after signals.
#include "fileio.h"

#include <cerrno>
#include <unistd.h>

bool host_write_all(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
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
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out.append(chunk, static_cast<size_t>(n));
    }
    return true;
}
