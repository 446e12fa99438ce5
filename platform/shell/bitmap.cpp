// SHLoadDIBitmap: BMP files through gdk-pixbuf, as bitmap handles.
#include "shell.h"

#include "errors.h"
#include "fileio.h"
#include "handles.h"
#include "text.h"

#include <cerrno>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

namespace {

void release_pixbuf(void *payload)
{
    g_object_unref(static_cast<GdkPixbuf *>(payload));
}

}  // namespace

HBITMAP SHLoadDIBitmap(LPCWSTR path)
{
    if (path == nullptr || path[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string file = host_utf8_from_wide(path);
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(host_error_from_errno_path(errno, file.c_str()));
        return 0;
    }
    // The device loads BMP files only, whatever else an image library knows:
    // the data goes to gdk-pixbuf's BMP loader and nothing else.
    GError *error = nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
    DWORD code = 0;
    std::string data;
    if (loader == nullptr) {
        code = ERROR_NOT_SUPPORTED;
    } else if (!host_read_all(fd, data, 1)) {
        code = host_error_from_errno(errno);
    } else if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') {
        // No BMP signature (an empty file has none): the rest is not read.
        code = ERROR_BAD_FORMAT;
    } else if (!host_read_all(fd, data, SIZE_MAX)) {
        code = host_error_from_errno(errno);
    } else {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data.data());
        uint64_t declared = 0;
        if (data.size() >= 6)
            declared = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16)
                       | (static_cast<uint64_t>(bytes[5]) << 24);
        // A file shorter than its header says is refused: the image library
        // would show the missing part as blank.
        if (data.size() < declared || !gdk_pixbuf_loader_write(loader, bytes, data.size(), &error))
            code = ERROR_BAD_FORMAT;
    }
    if (loader != nullptr) {
        // Closing is required even after a failure; its own error then
        // does not matter.
        if (!gdk_pixbuf_loader_close(loader, code == 0 ? &error : nullptr) && code == 0)
            code = ERROR_BAD_FORMAT;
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
