// Shortcut files in the device's own format: "<length>#<target>".
#include "shell.h"

#include "errors.h"
#include "fileio.h"
#include "text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A shortcut is a short text; anything longer is not one.
const size_t shortcut_file_limit = 64 * 1024;

}  // namespace

BOOL SHCreateShortcut(LPCWSTR shortcut, LPCWSTR target)
{
    if (shortcut == nullptr || target == nullptr || shortcut[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = host_utf8_from_wide(shortcut);
    std::string text = std::to_string(host_wcslen(target)) + "#" + host_utf8_from_wide(target);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(host_error_from_errno_path(errno, path.c_str()));
        return FALSE;
    }
    bool written = host_write_all(fd, text);
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        // Leave no half-written shortcut behind.
        unlink(path.c_str());
        SetLastError(host_error_from_errno(saved));
        return FALSE;
    }
    return TRUE;
}

BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR buffer, int capacity)
{
    if (shortcut == nullptr || buffer == nullptr || capacity <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = host_utf8_from_wide(shortcut);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(host_error_from_errno_path(errno, path.c_str()));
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
