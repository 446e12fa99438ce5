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

// This layer's system image list: one index per icon, stable while the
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

// What SHGetFileInfo tells of a file, as the caller described it or as the
// file system has it.
struct file_facts {
    bool folder;
    bool readonly;
    bool hidden;
    bool link;
    bool executable;
    bool movable;
    mode_t mode;  // its kind, 0 when described by the caller
};

// The facts of the attributes the caller gave: the file is not touched.
file_facts facts_of_attributes(DWORD attributes)
{
    file_facts facts = {};
    facts.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.readonly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    facts.movable = !facts.readonly;
    return facts;
}

// The facts of the file at `file`, named `name`; the permissions only as far
// as the flags need them. Returns 0 or the platform's code.
DWORD facts_of_file(const std::string &file, const std::string &name, UINT flags,
                    file_facts *facts)
{
    *facts = {};
    struct stat own, st;
    if (lstat(file.c_str(), &own) != 0)
        return host_error_from_errno_path(errno, file.c_str());
    facts->link = S_ISLNK(own.st_mode);
    if (!facts->link || stat(file.c_str(), &st) != 0)
        st = own;  // a dangling link describes itself
    facts->folder = S_ISDIR(st.st_mode);
    facts->mode = st.st_mode;
    bool permissions = (flags & SHGFI_ATTRIBUTES) != 0;
    // No write permission bits, or none for this user.
    facts->readonly = (st.st_mode & 0222) == 0
                      || (permissions && access(file.c_str(), W_OK) != 0);
    facts->hidden = !name.empty() && name[0] == '.';
    facts->executable = (flags & SHGFI_EXETYPE) != 0 && S_ISREG(st.st_mode)
                        && access(file.c_str(), X_OK) == 0;
    facts->movable = permissions && access(parent_folder(file).c_str(), W_OK) == 0;
    return 0;
}

DWORD attribute_bits(const file_facts &facts, bool subfolder)
{
    DWORD bits = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANLINK;
    if (facts.movable)
        bits |= SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
    if (facts.folder) {
        bits |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
        if (!facts.readonly)
            bits |= SFGAO_DROPTARGET;
        if (subfolder)
            bits |= SFGAO_HASSUBFOLDER;
    }
    if (facts.readonly)
        bits |= SFGAO_READONLY;
    if (facts.link)
        bits |= SFGAO_LINK;
    if (facts.hidden)
        bits |= SFGAO_GHOSTED;
    return bits;
}

// SHGFI_EXETYPE: Linux has no executable types beyond "runs": 1 for a
// file that ShellExecuteEx starts, 0 (with the last-error code) for any other.
DWORD executable_type(const std::string &file, bool executable)
{
    host_file_kind kind = HOST_DOCUMENT;
    DWORD code = executable ? host_classify_executable(file, &kind) : 0;
    if (code == 0 && kind != HOST_PROGRAM)
        code = ERROR_BAD_FORMAT;
    if (code != 0) {
        SetLastError(code);
        return 0;
    }
    return 1;
}

void put_type_name(SHFILEINFO *info, const file_facts &facts, const std::string &name,
                   const std::string &type, bool known)
{
    if (facts.folder) {
        put_field(info->szTypeName, 80, "Folder");
    } else if (!known) {
        put_field(info->szTypeName, 80, unknown_type_name(name));
    } else {
        gchar *description = g_content_type_get_description(type.c_str());
        put_field(info->szTypeName, 80, description != nullptr ? description : "");
        g_free(description);
    }
}

// The icon fields the flags ask for. Returns 1, or 0 when no handle could be
// made (the handle table has set the last-error code).
DWORD put_icon(SHFILEINFO *info, const std::string &type, UINT flags)
{
    GIcon *icon = g_content_type_get_icon(type.c_str());
    info->iIcon = icon_index(icon);
    if (flags & SHGFI_ICONLOCATION) {
        // No icon files here: the location is the icon's name in the
        // desktop's icon theme.
        const gchar *const *names = G_IS_THEMED_ICON(icon)
                                        ? g_themed_icon_get_names(G_THEMED_ICON(icon))
                                        : nullptr;
        put_field(info->szDisplayName, MAX_PATH,
                  names != nullptr && names[0] != nullptr ? names[0] : "");
    }
    if ((flags & SHGFI_ICON) == 0) {
        g_object_unref(icon);
        return 1;
    }
    info->hIcon = host_handle_new(HOST_HANDLE_ICON, icon, release_icon);
    return info->hIcon != 0 ? 1 : 0;
}

}  // namespace

DWORD SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO *info, UINT size, UINT flags)
{
    // Item lists (SHGFI_PIDL) do not exist in this layer.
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
    gchar *base = code == 0 ? g_filename_display_basename(file.c_str()) : nullptr;
    std::string name = base != nullptr ? base : "";
    g_free(base);
    bool use_attributes = (flags & SHGFI_USEFILEATTRIBUTES) != 0;
    file_facts facts = facts_of_attributes(attributes);
    if (code == 0 && !use_attributes)
        code = facts_of_file(file, name, flags, &facts);
    if (code != 0) {
        SetLastError(code);
        return 0;
    }
    facts.link = facts.link || (!facts.folder && ends_with_lnk(name));
    if (flags & SHGFI_EXETYPE)
        return executable_type(file, facts.executable);

    // A type the name leaves in doubt is the generic binary one, for its icon.
    std::string type;
    if ((flags & gio_flags) != 0)
        type = type_from_name(name, facts.folder ? S_IFDIR : facts.mode);
    bool known = !type.empty();
    if (!known)
        type = "application/octet-stream";
    bool subfolder = false;
    if ((flags & SHGFI_ATTRIBUTES) != 0 && facts.folder && !use_attributes)
        code = has_subfolder(file, &subfolder);
    if (code != 0) {
        SetLastError(code);
        return 0;
    }
    if (flags & SHGFI_DISPLAYNAME)
        put_field(info->szDisplayName, MAX_PATH, name);
    if (flags & SHGFI_TYPENAME)
        put_type_name(info, facts, name, type, known);
    if (flags & SHGFI_ATTRIBUTES)
        info->dwAttributes = attribute_bits(facts, subfolder);
    if (flags & (SHGFI_ICON | SHGFI_SYSICONINDEX | SHGFI_ICONLOCATION))
        return put_icon(info, type, flags);
    return 1;
}
