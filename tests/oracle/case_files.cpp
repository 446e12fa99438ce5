// The last-error code after the failing calls both platforms share on
// files: a document or folder that is not there, opened with
// ShellExecuteEx (and its hInstApp) and asked about with SHGetFileInfo, by
// paths relative to the case's folder.
#include "oracle.h"

#ifdef _WIN32
#include <shellapi.h>
#define SEP "\\"
typedef SHELLEXECUTEINFOW execute_info;
typedef SHFILEINFOW file_info;
#define SHELL_EXECUTE ShellExecuteExW
#define FILE_INFO SHGetFileInfoW
#else
#include "shell/shell.h"
#define SEP "/"
typedef SHELLEXECUTEINFO execute_info;
typedef SHFILEINFO file_info;
#define SHELL_EXECUTE ShellExecuteEx
#define FILE_INFO SHGetFileInfo
#endif

namespace {

// hInstApp: a pointer-sized handle on Windows, a 32-bit one on the host.
template <typename T>
long long handle_value(T *handle)
{
    return static_cast<long long>(reinterpret_cast<uintptr_t>(handle));
}

template <typename T>
long long handle_value(T handle)
{
    return static_cast<long long>(handle);
}

void open_document(const std::string &key, const WCHAR *verb, const WCHAR *file)
{
    execute_info info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file;
    info.nShow = 1;
    oracle_reset();
    BOOL done = SHELL_EXECUTE(&info);
    DWORD err = GetLastError();
    std::string app = "hInstApp=" + std::to_string(handle_value(info.hInstApp));
    SetLastError(err);
    oracle_line(key, done != FALSE, "", app);
}

void ask(const std::string &key, const WCHAR *path, UINT flags)
{
    file_info info = {};
    oracle_reset();
    bool found = FILE_INFO(path, 0, &info, sizeof info, flags) != 0;
    oracle_line(key, found);
}

}  // namespace

int main()
{
    open_document("execute.missing_file", W("open"), W("missing-document.txt"));
    open_document("execute.missing_folder", W("open"), W("no-such-folder" SEP "missing.txt"));
    open_document("execute.missing_file_default_verb", nullptr, W("missing-document.txt"));
    ask("fileinfo.missing_file", W("missing-document.txt"), SHGFI_DISPLAYNAME);
    ask("fileinfo.missing_folder", W("no-such-folder" SEP "missing.txt"), SHGFI_TYPENAME);
    ask("fileinfo.missing_attributes", W("missing-document.txt"), SHGFI_ATTRIBUTES);
    return 0;
}
