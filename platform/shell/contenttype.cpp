// The content type of a file, from GIO's MIME database.
#include "shell/contenttype.h"

#include "base/errors.h"
#include "host/fileio.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string guess(const std::string &name, const unsigned char *data, size_t size,
                  gboolean *uncertain)
{
    gchar *type = g_content_type_guess(name.c_str(), data, size, uncertain);
    std::string result = type;
    g_free(type);
    return result;
}

}  // namespace

DWORD host_read_content_type(const std::string &path, const std::string &name, std::string &type)
{
    // As GIO types a local file: what is no regular file by its kind; an
    // empty file as text; else by its name, and when that leaves doubt, by
    // its first 4 KiB too.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
        type = guess(name, nullptr, 0, nullptr);
        return 0;
    }
    DWORD code = 0;
    if (S_ISDIR(st.st_mode)) {
        type = "inode/directory";
    } else if (S_ISLNK(st.st_mode)) {
        type = "inode/symlink";
    } else if (S_ISCHR(st.st_mode)) {
        type = "inode/chardevice";
    } else if (S_ISBLK(st.st_mode)) {
        type = "inode/blockdevice";
    } else if (S_ISFIFO(st.st_mode)) {
        type = "inode/fifo";
    } else if (S_ISSOCK(st.st_mode)) {
        type = "inode/socket";
    } else if (st.st_size == 0) {
        type = "text/plain";
    } else {
        gboolean uncertain = FALSE;
        type = guess(name, nullptr, 0, &uncertain);
        int fd = uncertain ? host_open_regular(path.c_str(), &code) : -1;
        if (fd >= 0) {
            unsigned char sniff[4096];
            size_t n = 0;
            if (host_read_bytes(fd, sniff, sizeof sniff, &n))
                type = guess(name, sniff, n, nullptr);
            close(fd);
        }
        // A file that cannot be read is typed by its name, as GIO types it;
        // but want of descriptors or memory is a failure, not a type.
        if (code != ERROR_TOO_MANY_OPEN_FILES && code != ERROR_NOT_ENOUGH_MEMORY)
            code = 0;
    }
    return code;
}

std::string host_content_type(const std::string &path, const std::string &name, bool folder,
                              bool read_file)
{
    if (folder)
        return "inode/directory";
    std::string type;
    if (!read_file || host_read_content_type(path, name, type) != 0)
        type = guess(name, nullptr, 0, nullptr);
    return type;
}
