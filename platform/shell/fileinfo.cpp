// SHGetFileInfo from the file system and the desktop's MIME database (GIO
// content types). A file is typed by its kind and its name alone, as the
// device types it: no file's content is read.
#include "shell/shell.h"

#include "base/errors.h"
#include "base/handles.h"
#include "base/text.h"
#include "host/fileio.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <gio/gio.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system image list of the host: one index per icon, stable while the
// process runs.
std::mutex icon_index_lock;
std::map<std::string, int> icon_indexes;

int icon_index(GIcon *icon)
{
    gchar *text = g_icon_to_string(icon);
    std::string key = text != nullptr ? text : "";
    g_free(text);
    std::lock_guard<std::mutex> guard(icon_index_lock);
    auto found = icon_indexes.find(key);
    if (found != icon_indexes.end())
        return found->second;
    int index = static_cast<int>(icon_indexes.size());
    icon_indexes[key] = index;
    return index;
}

void release_icon(void *payload)
{
    g_object_unref(static_cast<GIcon *>(payload));
}

// Copies UTF-8 text into a fixed wide field, cut to fit (never in the middle
// of a surrogate pair) and terminated.
void put_field(WCHAR *field, size_t capacity, const std::string &utf8)
{
    std::u16string wide = host_wide_string(utf8.c_str());
    if (wide.size() >= capacity) {
        wide.resize(capacity - 1);
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
            wide.pop_back();
    }
    host_copy_wide(field, capacity, wide);
}

// Whether a folder lies in `folder`. Returns 0, or the platform's code when
// it could not be read for want of descriptors or memory (a folder that
// cannot be read for another reason has none that can be seen).
DWORD has_subfolder(const std::string &folder, bool *found)
{
    *found = false;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return errno == EMFILE || errno == ENFILE || errno == ENOMEM ? host_error_from_errno(errno)
                                                                       : 0;
    while (!*found) {
        struct dirent *entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (entry->d_type == DT_DIR) {
            *found = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            std::string child = folder + "/" + entry->d_name;
            *found = stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
    }
    closedir(dir);
    return 0;
}

std::string parent_folder(const std::string &path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// The content type of a file of the given kind (its stat mode; 0 when the
// caller described it) named `name`, from the name alone: what is no regular
// file by its kind. Empty when the name leaves doubt.
std::string type_from_name(const std::string &name, mode_t mode)
{
    if (S_ISDIR(mode))
        return "inode/directory";
    if (S_ISLNK(mode))
        return "inode/symlink";  // a dangling link
    if (S_ISCHR(mode))
        return "inode/chardevice";
    if (S_ISBLK(mode))
        return "inode/blockdevice";
    if (S_ISFIFO(mode))
        return "inode/fifo";
    if (S_ISSOCK(mode))
        return "inode/socket";
    gboolean uncertain = FALSE;
    gchar *guess = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::string type = uncertain ? "" : guess;
    g_free(guess);
    return type;
}

// The type name of a file whose name leaves its type in doubt, as the device
// gives it: its extension in capitals and " File" ("XYZ File"), or "File"
// for a name without one.
std::string unknown_type_name(const std::string &name)
{
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return "File";
    gchar *upper = g_utf8_strup(name.c_str() + dot + 1, -1);
    std::string text = std::string(upper) + " File";
    g_free(upper);
    return text;
}

bool ends_with_lnk(const std::string &name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".lnk") == 0;
}

}  // namespace

DWORD SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO *info, UINT size, UINT flags)
{
    // Item lists (SHGFI_PIDL) do not exist on the host.
    if (path == nullptr || path[0] == 0 || info == nullptr || size < sizeof(SHFILEINFO)
        || (flags & SHGFI_PIDL) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string file;
    DWORD code = host_path_from_wide(path, file);
    // GIO answers from its MIME database, which it opens when first asked
    // and takes a failure to open for an empty answer; the process must have
    // a descriptor left for it, or the type would be a wrong one.
    const UINT gio_flags = SHGFI_TYPENAME | SHGFI_ICON | SHGFI_SYSICONINDEX | SHGFI_ICONLOCATION;
    if (code == 0 && (flags & gio_flags) != 0)
        code = host_descriptor_check();
    if (code != 0) {
        SetLastError(code);
        return 0;
    }
    gchar *base = g_filename_display_basename(file.c_str());
    std::string name = base;
    g_free(base);
    bool use_attributes = (flags & SHGFI_USEFILEATTRIBUTES) != 0;
    bool folder, readonly, hidden, link = false, executable = false, movable = true;
    mode_t mode = 0;
    if (use_attributes) {
        // Described by the caller: the file is not touched.
        folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        readonly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        movable = !readonly;
    } else {
        struct stat own, st;
        if (lstat(file.c_str(), &own) != 0) {
            SetLastError(host_error_from_errno_path(errno, file.c_str()));
            return 0;
        }
        link = S_ISLNK(own.st_mode);
        if (!link || stat(file.c_str(), &st) != 0)
            st = own;  // a dangling link describes itself
        folder = S_ISDIR(st.st_mode);
        mode = st.st_mode;
        // No write permission bits, or none for this user. The permissions
        // are asked for only by the flags that need them.
        bool permissions = (flags & SHGFI_ATTRIBUTES) != 0;
        readonly = (st.st_mode & 0222) == 0 || (permissions && access(file.c_str(), W_OK) != 0);
        hidden = !name.empty() && name[0] == '.';
        executable = (flags & SHGFI_EXETYPE) != 0 && S_ISREG(st.st_mode)
                     && access(file.c_str(), X_OK) == 0;
        movable = permissions && access(parent_folder(file).c_str(), W_OK) == 0;
    }
    link = link || (!folder && ends_with_lnk(name));

    if (flags & SHGFI_EXETYPE) {
        // The host has no executable types beyond "runs": 1 for a file that
        // ShellExecuteEx starts, 0 for anything else.
        host_file_kind kind = HOST_DOCUMENT;
        if (executable)
            code = host_classify_executable(file, &kind);
        if (code == 0 && kind != HOST_PROGRAM)
            code = ERROR_BAD_FORMAT;
        if (code != 0) {
            SetLastError(code);
            return 0;
        }
        return 1;
    }

    // A type the name leaves in doubt is the generic binary one, for its icon.
    std::string type;
    if ((flags & gio_flags) != 0)
        type = type_from_name(name, folder ? S_IFDIR : mode);
    bool known = !type.empty();
    if (!known)
        type = "application/octet-stream";
    bool subfolder = false;
    if (code == 0 && (flags & SHGFI_ATTRIBUTES) != 0 && folder && !use_attributes)
        code = has_subfolder(file, &subfolder);
    if (code != 0) {
        SetLastError(code);
        return 0;
    }
    const char *content_type = type.c_str();

    DWORD result = 1;
    if (flags & SHGFI_DISPLAYNAME)
        put_field(info->szDisplayName, MAX_PATH, name);
    if (flags & SHGFI_TYPENAME) {
        if (folder) {
            put_field(info->szTypeName, 80, "Folder");
        } else if (!known) {
            put_field(info->szTypeName, 80, unknown_type_name(name));
        } else {
            gchar *description = g_content_type_get_description(content_type);
            put_field(info->szTypeName, 80, description != nullptr ? description : "");
            g_free(description);
        }
    }
    if (flags & SHGFI_ATTRIBUTES) {
        DWORD bits = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANLINK;
        if (movable)
            bits |= SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
        if (folder) {
            bits |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
            if (!readonly)
                bits |= SFGAO_DROPTARGET;
            if (subfolder)
                bits |= SFGAO_HASSUBFOLDER;
        }
        if (readonly)
            bits |= SFGAO_READONLY;
        if (link)
            bits |= SFGAO_LINK;
        if (hidden)
            bits |= SFGAO_GHOSTED;
        info->dwAttributes = bits;
    }
    if (flags & (SHGFI_ICON | SHGFI_SYSICONINDEX | SHGFI_ICONLOCATION)) {
        GIcon *icon = g_content_type_get_icon(content_type);
        info->iIcon = icon_index(icon);
        if (flags & SHGFI_ICONLOCATION) {
            // No icon files on the host: the location is the icon's name in
            // the desktop's icon theme.
            const gchar *const *names = G_IS_THEMED_ICON(icon)
                                            ? g_themed_icon_get_names(G_THEMED_ICON(icon))
                                            : nullptr;
            put_field(info->szDisplayName, MAX_PATH,
                      names != nullptr && names[0] != nullptr ? names[0] : "");
        }
        if (flags & SHGFI_ICON) {
            info->hIcon = host_handle_new(HOST_HANDLE_ICON, icon, release_icon);
            if (info->hIcon == 0)
                result = 0;  // the handle table has set the last-error code
        } else {
            g_object_unref(icon);
        }
    }
    return result;
}
