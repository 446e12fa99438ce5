// SHLoadDIBitmap: BMP files through gdk-pixbuf, as bitmap handles, reading
// no more of a file than its headers say the bitmap needs.
#include "shell/shell.h"

#include "base/errors.h"
#include "base/handles.h"
#include "base/text.h"
#include "host/fileio.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most file data SHLoadDIBitmap reads: the headers say how much a bitmap
// needs, and one that needs more than this is refused as too big for
// memory, whatever the file holds.
const uint64_t bitmap_read_limit = 64u << 20;

// The file header (14 bytes) and the start of the info header that give the
// bitmap's sizes.
const size_t header_bytes = 14 + 40;

void release_pixbuf(void *payload)
{
    g_object_unref(static_cast<GdkPixbuf *>(payload));
}

// The image library's refusal as the platform's code: its want of memory
// for the image, or a broken file.
DWORD loader_error(const GError *error)
{
    return error != nullptr && error->domain == GDK_PIXBUF_ERROR
                   && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
               ? ERROR_NOT_ENOUGH_MEMORY
               : ERROR_BAD_FORMAT;
}

uint32_t little(const unsigned char *p, int bytes)
{
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; k--)
        v = v << 8 | p[k];
    return v;
}

// How many bytes of the file the bitmap needs, from its headers (`size` of
// them read) and the file's size: the declared file size, or the offset of
// the pixels and the rows that its width, height and depth make (for a
// run-length bitmap, the image size the header gives, or the whole file
// when it gives none), whichever is more. A depth that no BMP has adds
// nothing: the image library refuses it.
uint64_t needed_bytes(const unsigned char *header, size_t size, uint64_t file_size)
{
    uint64_t declared = little(header + 2, 4);
    uint64_t offset = size >= 14 ? little(header + 10, 4) : 0;
    uint32_t info = size >= 18 ? little(header + 14, 4) : 0;
    uint64_t width = 0, height = 0, depth = 0, compression = 0, image = 0;
    if (info == 12 && size >= 26) {
        width = little(header + 18, 2);
        height = little(header + 20, 2);
        depth = little(header + 24, 2);
    } else if (info >= 40 && size >= 54) {
        int64_t w = static_cast<int32_t>(little(header + 18, 4));
        int64_t h = static_cast<int32_t>(little(header + 22, 4));
        width = static_cast<uint64_t>(w < 0 ? -w : w);
        height = static_cast<uint64_t>(h < 0 ? -h : h);
        depth = little(header + 28, 2);
        compression = little(header + 30, 4);
        image = little(header + 34, 4);
    }
    uint64_t pixels = 0;
    if (compression == 1 || compression == 2) {
        pixels = image != 0 ? image : file_size;
    } else if (depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24
               || depth == 32) {
        uint64_t row = (width * depth + 31) / 32 * 4;  // at most 2^45
        pixels = height != 0 && row > bitmap_read_limit / height ? bitmap_read_limit + 1
                                                                 : row * height;
    }
    uint64_t needed = offset + pixels;
    return declared > needed ? declared : needed;
}

// Reads the bitmap from `fd` into `loader`: the headers first, checked,
// then no more of the file than they say the bitmap needs. 0, or the
// platform code, with `*error` the image library's when it refused.
DWORD feed_loader(int fd, GdkPixbufLoader *loader, GError **error)
{
    unsigned char header[header_bytes];
    size_t header_size = 0;
    struct stat st;
    if (!host_read_bytes(fd, header, sizeof header, &header_size) || fstat(fd, &st) != 0)
        return host_error_from_errno(errno);
    // No BMP signature (an empty file has none): the rest is not read.
    if (header_size < 2 || header[0] != 'B' || header[1] != 'M')
        return ERROR_BAD_FORMAT;
    // A file shorter than its header says is refused: the image library
    // would show the missing part as blank.
    if (header_size < 6 || little(header + 2, 4) > static_cast<uint64_t>(st.st_size))
        return ERROR_BAD_FORMAT;
    uint64_t needed = needed_bytes(header, header_size, static_cast<uint64_t>(st.st_size));
    if (needed > bitmap_read_limit)
        return ERROR_NOT_ENOUGH_MEMORY;
    size_t wanted = static_cast<size_t>(needed) < static_cast<size_t>(st.st_size)
                        ? static_cast<size_t>(needed)
                        : static_cast<size_t>(st.st_size);
    wanted = wanted > header_size ? wanted : header_size;
    size_t got = header_size;
    unsigned char *data = static_cast<unsigned char *>(g_try_malloc(wanted));
    DWORD code = 0;
    if (data == nullptr) {
        code = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        std::memcpy(data, header, header_size);
        size_t more = 0;
        if (!host_read_bytes(fd, data + got, wanted - got, &more))
            code = host_error_from_errno(errno);
        got += more;
    }
    if (code == 0 && got < little(header + 2, 4))
        code = ERROR_BAD_FORMAT;  // cut short while it was read
    if (code == 0 && !gdk_pixbuf_loader_write(loader, data, got, error))
        code = loader_error(*error);
    g_free(data);
    return code;
}

}  // namespace

HBITMAP SHLoadDIBitmap(LPCWSTR path)
{
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string file;
    DWORD code = host_path_from_wide(path, file);
    int fd = code == 0 ? host_open_regular(file.c_str(), &code) : -1;
    if (fd < 0) {
        SetLastError(code);
        return 0;
    }
    // The device loads BMP files only, whatever else an image library knows:
    // the data goes to gdk-pixbuf's BMP loader and nothing else, and no more
    // of it than the headers say the bitmap needs.
    GError *error = nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
    code = loader != nullptr ? feed_loader(fd, loader, &error) : ERROR_NOT_SUPPORTED;
    if (loader != nullptr) {
        // Closing is required even after a failure; its own error then
        // does not matter.
        if (!gdk_pixbuf_loader_close(loader, code == 0 ? &error : nullptr) && code == 0)
            code = loader_error(error);
    }
    close(fd);
    if (error != nullptr)
        g_error_free(error);
    HBITMAP bitmap = 0;
    if (code == 0) {
        GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf == nullptr) {
            code = ERROR_BAD_FORMAT;
        } else {
            g_object_ref(pixbuf);
            bitmap = host_handle_new(HOST_HANDLE_BITMAP, pixbuf, release_pixbuf);
        }
    }
    if (loader != nullptr)
        g_object_unref(loader);
    if (code != 0)
        SetLastError(code);
    return bitmap;
}
