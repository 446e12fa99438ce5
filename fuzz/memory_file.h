// A file in memory for harnesses of readers that take a path: one memfd per
// process, rewritten with each input and opened again through its
// /proc/self/fd/ path, so the reader runs as it does on a real file.
#ifndef KESTRUNE_FUZZ_MEMORY_FILE_H
#define KESTRUNE_FUZZ_MEMORY_FILE_H

#include "base/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Replaces the file's contents with `size` bytes; returns its wide path.
inline const char16_t *memory_file(const uint8_t *data, size_t size)
{
    static int fd = -1;
    static std::u16string path;
    if (fd < 0) {
        fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd < 0)
            std::abort();
        path = host_wide_string(("/proc/self/fd/" + std::to_string(fd)).c_str());
    }
    size_t done = 0;
    if (ftruncate(fd, 0) != 0)
        std::abort();
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            std::abort();
        done += static_cast<size_t>(n);
    }
    return path.c_str();
}

#endif
