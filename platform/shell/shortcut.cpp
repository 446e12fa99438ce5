// Shortcut files in the device's own format: "<length>#<target>".
#include "shell/shell.h"

#include "base/errors.h"
#include "base/text.h"
#include "host/fileio.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A shortcut is a short text; anything longer is not one.
const size_t shortcut_file_limit = 64 * 1024;

// A shortcut is first written whole under a name of this form in its own
// folder, ".kestrune-shortcut-<pid>-<number>", then linked into place.
const char temporary_prefix[] = ".kestrune-shortcut-";

std::atomic<unsigned> temporary_count{0};

std::string folder_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The writer's process id in a temporary file's name, or 0 when the name is
// not one of ours.
long temporary_writer(const char *name)
{
    size_t prefix = sizeof temporary_prefix - 1;
    if (std::strncmp(name, temporary_prefix, prefix) != 0)
        return 0;
    char *end = nullptr;
    long pid = std::strtol(name + prefix, &end, 10);
    return end != name + prefix && *end == '-' && pid > 0 ? pid : 0;
}

// Removes the temporary files that writers killed before they finished left
// in `folder`: ours by their name, whose writing process no longer exists.
// A process that still runs (this one included) may be writing its own.
void remove_stale_temporaries(const std::string &folder)
{
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    for (struct dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        long pid = temporary_writer(entry->d_name);
        if (pid == 0 || pid == static_cast<long>(getpid()))
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Creates a new temporary file in `folder`; returns its descriptor and name,
// or -1 with errno set.
int create_temporary(const std::string &folder, std::string &name)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        char leaf[64];
        unsigned number = temporary_count++ * 2654435761u ^ static_cast<unsigned>(time(nullptr));
        std::snprintf(leaf, sizeof leaf, "%s%ld-%08x", temporary_prefix,
                      static_cast<long>(getpid()), number);
        name = folder + "/" + leaf;
        // Never through a link or onto a file that is there already.
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

// Puts the written temporary file at `path`: with link(2), which fails when
// `path` exists, so creation stays exclusive; where the file system has no
// links, with a rename that refuses to replace. SHORTCUT_OVERWRITE replaces
// what is there with a plain rename.
int place_temporary(const std::string &temporary, const std::string &path, DWORD flags)
{
    if (flags & SHORTCUT_OVERWRITE)
        return rename(temporary.c_str(), path.c_str());
    if (link(temporary.c_str(), path.c_str()) == 0)
        return 0;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return -1;
    return renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
}

}  // namespace

BOOL host_create_shortcut(LPCWSTR shortcut, LPCWSTR target, DWORD flags)
{
    if (shortcut == nullptr || target == nullptr || shortcut[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path, folder, temporary;
    DWORD code = host_path_from_wide(shortcut, path);
    size_t target_length = host_wcslen(target), bytes = 0;
    char *utf8 = nullptr;
    if (code == 0 && (utf8 = host_utf8_alloc(target, target_length, &bytes)) == nullptr)
        code = ERROR_NOT_ENOUGH_MEMORY;
    int fd = -1;
    struct stat st;
    if (code == 0) {
        folder = folder_of(path);
        remove_stale_temporaries(folder);
        if (!(flags & SHORTCUT_OVERWRITE) && lstat(path.c_str(), &st) == 0)
            code = ERROR_ALREADY_EXISTS;  // the link would refuse it: nothing to write
        else if ((fd = create_temporary(folder, temporary)) < 0)
            code = host_error_from_errno_path(errno, path.c_str());
    }
    if (fd >= 0) {
        char head[32];
        int head_length = std::snprintf(head, sizeof head, "%zu#", target_length);
        bool written = host_write_bytes(fd, head, static_cast<size_t>(head_length))
                       && host_write_bytes(fd, utf8, bytes);
        int saved = errno;
        if (close(fd) != 0 && written) {
            written = false;
            saved = errno;
        }
        if (!written)
            code = host_error_from_errno(saved);
        else if (place_temporary(temporary, path, flags) != 0)
            code = host_error_from_errno_path(errno, path.c_str());
        // After a link the shortcut has its own name; after a failure
        // nothing of this call stays.
        if (!(code == 0 && (flags & SHORTCUT_OVERWRITE)))
            unlink(temporary.c_str());
    }
    std::free(utf8);
    if (code != 0) {
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}

BOOL SHCreateShortcut(LPCWSTR shortcut, LPCWSTR target)
{
    return host_create_shortcut(shortcut, target, 0);
}

BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR buffer, int capacity)
{
    if (shortcut == nullptr || buffer == nullptr || capacity <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path;
    DWORD code = host_path_from_wide(shortcut, path);
    int fd = code == 0 ? host_open_regular(path.c_str(), &code) : -1;
    if (fd < 0) {
        SetLastError(code);
        return FALSE;
    }
    std::string text;
    bool read = host_read_all(fd, text, shortcut_file_limit);
    int saved = errno;
    close(fd);
    if (!read) {
        SetLastError(host_error_from_errno(saved));
        return FALSE;
    }
    // The length: decimal digits, then "#". Whatever follows the declared
    // target (a line end of a shortcut written by hand) is not part of it.
    size_t hash = text.find('#');
    if (text.size() > shortcut_file_limit || hash == std::string::npos || hash == 0 || hash > 9
        || text.find_first_not_of("0123456789") != hash) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    size_t declared = std::strtoul(text.c_str(), nullptr, 10);  // at most 9 digits
    std::string target_utf8 = text.substr(hash + 1);
    if (target_utf8.find('\0') != std::string::npos) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::u16string target = host_wide_string(target_utf8.c_str());
    // The target is the first `declared` characters; fewer means the file
    // was cut short.
    if (declared > target.size()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    target.resize(declared);
    if (target.size() + 1 > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    host_copy_wide(buffer, static_cast<size_t>(capacity), target);
    return TRUE;
}
