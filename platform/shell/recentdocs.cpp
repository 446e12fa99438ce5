// SHAddToRecentDocs over the desktop's recently-used.xbel, the list GTK's
// GtkRecentManager and every GLib GBookmarkFile writer share.
//
// A writer here takes an advisory lock that every kestrune process honours,
// reads the list, edits its text (recentlist.cpp), writes the result to a
// temporary file beside the list and swaps it into place. Programs that take
// no lock (GLib writers replace the file by a rename) are caught twice: the
// list is looked at again just before the swap, and the swap is an exchange,
// so the list it displaced is known; when either is not the list the edit
// started from, the edit is made again on the newer list.
#include "shell/shell.h"

#include "base/errors.h"
#include "base/text.h"
#include "host/desktop.h"
#include "host/fileio.h"
#include "host/warning.h"
#include "shell/contenttype.h"
#include "shell/recentlist.h"
#include "shell/recentsettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace {

const char application_name[] = "Kestrune";
const char application_exec[] = "kestrune %u";
// Beside the list, named after it: ".recently-used.xbel.kestrune-lock" and
// ".recently-used.xbel.kestrune-tmp-XXXXXX".
const char lock_suffix[] = ".kestrune-lock";
const char temporary_infix[] = ".kestrune-tmp-";
const size_t temporary_random = 6;
// How long a writer waits for another kestrune process's lock, in ms.
const long lock_wait_ms = 10000;
// How many times an edit is made again on a list another program replaced.
const int write_attempts = 8;
const int link_depth = 40;

struct file_identity {
    bool exists;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
    mode_t mode;
    uid_t owner;
    gid_t group;
};

file_identity identity_of(const struct stat &st)
{
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_mode, st.st_uid, st.st_gid};
}

// The same file with the same contents as far as its inode tells (a rename
// changes the change time, so that is left out).
bool same_file(const file_identity &a, const file_identity &b)
{
    if (!a.exists || !b.exists)
        return a.exists == b.exists;
    return a.device == b.device && a.inode == b.inode && a.size == b.size
           && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// 0 with `identity` filled (exists false when there is no file), or the
// platform code of the failure.
DWORD stat_path(const std::string &path, file_identity &identity, bool follow)
{
    struct stat st;
    identity = file_identity{};
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) == 0) {
        identity = identity_of(st);
        return 0;
    }
    return errno == ENOENT ? 0 : host_error_from_errno(errno);
}

// The document's MIME type from GIO: the file's content type when it can be
// read, a guess from its name otherwise.
std::string mime_type_of(const std::string &path)
{
    std::string type = host_content_type(path, path, false, true);
    gchar *mime = g_content_type_get_mime_type(type.c_str());
    std::string result = mime != nullptr ? mime : "application/octet-stream";
    g_free(mime);
    return result;
}

// The file a symlinked list points at (through every link), so that the
// file is replaced and the links stay; the path itself when it is no link.
std::string resolve_links(const std::string &path)
{
    std::string current = path;
    for (int depth = 0; depth < link_depth; depth++) {
        gchar *target = g_file_read_link(current.c_str(), nullptr);
        if (target == nullptr)
            break;
        if (target[0] == '/') {
            current = target;
        } else {
            gchar *folder = g_path_get_dirname(current.c_str());
            current = std::string(folder) + "/" + target;
            g_free(folder);
        }
        g_free(target);
    }
    return current;
}

// Takes the writers' lock, waiting up to lock_wait_ms for another kestrune
// process to finish; 0 with `*fd` open, or the platform code.
DWORD take_lock(const std::string &path, int *fd)
{
    *fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (*fd < 0)
        return host_error_from_errno(errno);
    long waited_ms = 0, pause_ms = 1;
    while (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || waited_ms >= lock_wait_ms) {
            DWORD code = errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION
                                              : host_error_from_errno(errno);
            close(*fd);
            *fd = -1;
            return code;
        }
        struct timespec pause = {0, pause_ms * 1000000L};
        nanosleep(&pause, nullptr);
        waited_ms += pause_ms;
        if (pause_ms < 16)
            pause_ms *= 2;
    }
    return 0;
}

// Temporary files of our naming left by a run that was killed: with the
// lock held, no live writer has one.
void remove_stale_temporaries(const std::string &folder, const std::string &prefix)
{
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    struct dirent *entry;
    while ((entry = readdir(dir)) != nullptr) {
        struct stat st;
        if (std::strlen(entry->d_name) == prefix.size() + temporary_random
            && std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0
            && fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

// Reads the whole list into `text` (emptied first); `identity` tells the
// file read (exists false when there is none). Only a regular file is read.
DWORD read_list(const std::string &path, host_recent_buffer &text, file_identity &identity)
{
    host_recent_buffer_free(text);
    identity = file_identity{};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? 0 : host_error_from_errno(errno);
    DWORD code = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        code = host_error_from_errno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        code = ERROR_ACCESS_DENIED;
    } else if (static_cast<unsigned long long>(st.st_size) >= SIZE_MAX / 2) {
        code = ERROR_NOT_ENOUGH_MEMORY;
    } else {
        identity = identity_of(st);
        // Room for what fstat saw and a little more; a list that grows while
        // it is read is read to its end.
        text.capacity = static_cast<size_t>(st.st_size) + 4097;
        text.data = static_cast<char *>(g_try_malloc(text.capacity));
        while (code == 0) {
            if (text.data == nullptr) {
                code = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
            if (text.size + 1 == text.capacity) {
                char *grown = static_cast<char *>(g_try_realloc(text.data, text.capacity * 2));
                if (grown == nullptr) {
                    code = ERROR_NOT_ENOUGH_MEMORY;
                    break;
                }
                text.data = grown;
                text.capacity *= 2;
            }
            ssize_t n = read(fd, text.data + text.size, text.capacity - 1 - text.size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                code = ERROR_READ_FAULT;
            else if (n == 0)
                break;
            else
                text.size += static_cast<size_t>(n);
        }
    }
    close(fd);
    if (code != 0) {
        host_recent_buffer_free(text);
        identity = file_identity{};
    }
    return code;
}

// Writes the output's parts in turn; false (errno set) when the file
// refuses them. As many parts go to one call as the system takes: each
// call has a cost of its own in the file system, a list cleared of many
// entries has many parts.
bool write_parts(int fd, const host_recent_output &out)
{
    const int most = IOV_MAX;
    size_t next = 0, done = 0;  // the part, and the bytes of it written
    while (next < out.count) {
        struct iovec chunk[most];
        int count = 0;
        for (size_t i = next; i < out.count && count < most; i++, count++) {
            size_t skip = i == next ? done : 0;
            chunk[count].iov_base = static_cast<char *>(out.parts[i].iov_base) + skip;
            chunk[count].iov_len = out.parts[i].iov_len - skip;
        }
        ssize_t n = writev(fd, chunk, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        size_t written = static_cast<size_t>(n);
        while (next < out.count && written >= out.parts[next].iov_len - done) {
            written -= out.parts[next].iov_len - done;
            next++;
            done = 0;
        }
        done += written;
    }
    return true;
}

// Writes `text` to a new temporary file of our naming (`pattern` ends in the
// infix), with the old list's mode and owner when there is one, and flushes
// it to the disk. 0 with `temporary` naming it and `written` its identity,
// or the platform code with no file left behind.
DWORD write_temporary(const std::string &pattern, const host_recent_output &text,
                      const file_identity &old, std::string &temporary, file_identity &written)
{
    std::string name = pattern + std::string(temporary_random, 'X');
    // The mode as GLib creates a list (umask applied) when there is none.
    int fd = g_mkstemp_full(&name[0], O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return host_error_from_errno(errno);
    DWORD code = 0;
    struct stat st;
    if (old.exists && (fchmod(fd, old.mode & 07777) != 0
                       || (fstat(fd, &st) == 0 && (st.st_uid != old.owner || st.st_gid != old.group)
                           && fchown(fd, old.owner, old.group) != 0 && errno != EPERM)))
        code = host_error_from_errno(errno);
    else if (!write_parts(fd, text) || fsync(fd) != 0)
        code = errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    else if (fstat(fd, &st) != 0)
        code = host_error_from_errno(errno);
    else
        written = identity_of(st);
    if (close(fd) != 0 && code == 0)
        code = ERROR_WRITE_FAULT;
    if (code != 0)
        unlink(name.c_str());
    else
        temporary = name;
    return code;
}

// Puts back the list that an exchange displaced to `temporary`, leaving
// ours (`ours`) there. Should the list have been replaced once more in the
// meantime, the newer list is what goes back.
void swap_back(const std::string &temporary, const std::string &store, const file_identity &ours)
{
    file_identity displaced;
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, store.c_str(), RENAME_EXCHANGE) == 0
        && stat_path(temporary, displaced, false) == 0 && displaced.exists
        && !same_file(displaced, ours))
        renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, store.c_str(), RENAME_EXCHANGE);
}

// Swaps the temporary file (`ours` its identity) into the list's place,
// the list being `expected` when it was read, and removes what is left under
// the temporary name. `*replaced` tells that another program replaced the
// list before the swap: the list is then as that program left it, to be
// edited again. 0, or the platform code.
DWORD swap_in(const std::string &temporary, const std::string &store, const file_identity &expected,
              const file_identity &ours, bool *replaced)
{
    *replaced = false;
    file_identity current;
    // Just before the swap: has another program replaced the list?
    DWORD code = stat_path(store, current, false);
    if (code != 0 || !same_file(current, expected)) {
        *replaced = code == 0;
        unlink(temporary.c_str());
        return code;
    }
    unsigned int how = expected.exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, store.c_str(), how) != 0) {
        if (errno == EEXIST) {
            // A list appeared since it was found missing.
            *replaced = true;
            unlink(temporary.c_str());
            return 0;
        }
        // A file system without exchanges: a plain replace.
        if ((errno != EINVAL && errno != ENOSYS) || rename(temporary.c_str(), store.c_str()) != 0) {
            code = host_error_from_errno(errno);
            unlink(temporary.c_str());
        }
        return code;
    }
    if (!expected.exists)
        return 0;
    // The exchange left the displaced list under the temporary name.
    code = stat_path(temporary, current, false);
    if (code == 0 && !same_file(current, expected)) {
        // Another program replaced the list between the look and the
        // exchange: its list goes back at once (a reader in between would
        // lose its entries), then the edit is made again on it.
        swap_back(temporary, store, ours);
        *replaced = true;
    }
    unlink(temporary.c_str());
    return code;
}

// The script cannot see why an edit was not made (the device's function
// returns nothing), and another writer keeping the list busy is no fault
// of its own: the document left out of the list is said, in one line.
void warn_not_written(const std::string &store, const host_recent_change &change,
                      const std::string &why)
{
    host_warning("the recent documents list " + store + " " + why + ": "
                 + (change.uri != nullptr ? std::string(change.uri) + " is not added to it"
                                          : std::string("Kestrune's entries are not cleared from it")));
}

// Applies `change` to the list at `store` (a file, not a link) under the
// writers' lock; 0, or the platform code with the list as it was.
DWORD update_list(const std::string &store, const host_recent_change &change)
{
    gchar *folder_text = g_path_get_dirname(store.c_str());
    gchar *base_text = g_path_get_basename(store.c_str());
    std::string folder = folder_text, base = base_text;
    g_free(folder_text);
    g_free(base_text);
    std::string prefix = folder + "/." + base;
    host_recent_buffer text = {nullptr, 0, 0};
    host_recent_output out = {nullptr, 0, 0, 0, {nullptr, 0, 0}};
    file_identity expected = {}, written = {}, current = {};
    std::string temporary;
    int lock = -1;
    // Clearing a list that is not there makes nothing, not even the folder.
    DWORD code = stat_path(store, current, true);
    bool work = code == 0 && (change.uri != nullptr || current.exists);
    if (work && g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        code = host_error_from_errno(errno);
    if (work && code == 0) {
        code = take_lock(prefix + lock_suffix, &lock);
        if (code == ERROR_SHARING_VIOLATION)
            warn_not_written(store, change, "stayed locked by another kestrune process for "
                                                + std::to_string(lock_wait_ms / 1000) + " s");
    }
    if (work && code == 0) {
        remove_stale_temporaries(folder, "." + base + temporary_infix);
        code = read_list(store, text, expected);
    }
    for (int attempt = 0; work && code == 0; attempt++) {
        if (attempt == write_attempts) {
            code = ERROR_SHARING_VIOLATION;
            warn_not_written(store, change, "was replaced by another program "
                                                + std::to_string(write_attempts)
                                                + " times while it was edited");
            break;
        }
        host_recent_outcome outcome = host_recent_edit(expected.exists ? text.data : nullptr,
                                                       text.size, change, out);
        if (outcome == HOST_RECENT_UNCHANGED)
            break;
        if (outcome != HOST_RECENT_CHANGED) {
            code = outcome == HOST_RECENT_NO_MEMORY ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_DATA;
            break;
        }
        code = write_temporary(prefix + temporary_infix, out, expected, temporary, written);
        host_recent_output_free(out);
        if (code != 0)
            break;
        bool replaced = false;
        code = swap_in(temporary, store, expected, written, &replaced);
        if (code != 0 || !replaced)
            break;
        code = read_list(store, text, expected);
    }
    host_recent_output_free(out);
    host_recent_buffer_free(text);
    if (lock >= 0)
        close(lock);
    return code;
}

}  // namespace

void SHAddToRecentDocs(UINT kind, LPCVOID data)
{
    if (kind != SHARD_PATH) {
        // The desktop has no item lists.
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    LPCWSTR path = static_cast<LPCWSTR>(data);
    recent_options settings = recent_settings();
    host_recent_change change = {nullptr, nullptr, nullptr, application_name, application_exec,
                                 g_get_real_time(), settings.max_age_days};
    std::string document, title, mime;
    gchar *uri = nullptr;
    DWORD code = 0;
    bool record = true;
    if (path != nullptr) {
        // Longer than a Linux path can be: no file has that name.
        if (host_wcslen(path) >= PATH_MAX)
            code = ERROR_FILENAME_EXCED_RANGE;
        else
            document = host_utf8_from_wide(path);
        if (code == 0 && document.empty())
            code = ERROR_INVALID_PARAMETER;
        // The desktop keeps no recent documents: GTK records nothing either.
        if (code == 0 && (!settings.enabled || settings.max_age_days == 0))
            record = false;
        if (code == 0 && record) {
            document = host_absolute_path(document);
            uri = g_filename_to_uri(document.c_str(), nullptr, nullptr);
            if (uri == nullptr)
                code = ERROR_INVALID_NAME;
        }
        if (code == 0 && record) {
            gchar *name = g_path_get_basename(document.c_str());
            title = name;
            g_free(name);
            mime = mime_type_of(document);
            change.uri = uri;
            change.title = title.c_str();
            change.mime_type = mime.c_str();
        }
    }
    if (code == 0 && record)
        code = update_list(resolve_links(host_xdg_data_home() + "/recently-used.xbel"), change);
    g_free(uri);
    if (code != 0)
        SetLastError(code);
}
