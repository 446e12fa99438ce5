// The quorvel module: the device shell's functions and constants.
#include "apimodule.h"

#include "handles.h"
#include "shell.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Room for 512 wide characters, terminator included.
const int target_capacity = 512;

PyObject *quorvel_SHCreateShortcut(PyObject *, PyObject *args)
{
    LPWSTR shortcut = nullptr, target = nullptr;
    if (!host_parse_tuple(args, "tt:SHCreateShortcut", &shortcut, &target))
        return nullptr;
    BOOL done = SHCreateShortcut(shortcut, target);
    LocalFree(shortcut);
    LocalFree(target);
    if (!done)
        return raise_api_error("SHCreateShortcut", GetLastError());
    return none_result();
}

PyObject *quorvel_SHGetShortcutTarget(PyObject *, PyObject *args)
{
    LPWSTR shortcut = nullptr;
    if (!host_parse_tuple(args, "t:SHGetShortcutTarget", &shortcut))
        return nullptr;
    LPWSTR buffer = static_cast<LPWSTR>(LocalAlloc(LMEM_ZEROINIT, target_capacity * sizeof(WCHAR)));
    if (buffer == nullptr) {
        LocalFree(shortcut);
        return PyErr_NoMemory();
    }
    BOOL done = SHGetShortcutTarget(shortcut, buffer, target_capacity);
    PyObject *result = nullptr;
    if (done)
        result = host_build_value("t", buffer);
    LocalFree(shortcut);
    LocalFree(buffer);
    if (!done)
        return raise_api_error("SHGetShortcutTarget", GetLastError());
    return result;
}

PyObject *quorvel_SHLoadDIBitmap(PyObject *, PyObject *args)
{
    LPWSTR path = nullptr;
    if (!host_parse_tuple(args, "t:SHLoadDIBitmap", &path))
        return nullptr;
    HBITMAP bitmap = SHLoadDIBitmap(path);
    LocalFree(path);
    if (bitmap == 0)
        return raise_api_error("SHLoadDIBitmap", GetLastError());
    return host_build_value("i", static_cast<int>(bitmap));
}

PyObject *quorvel_SHShowOutOfMemory(PyObject *, PyObject *args)
{
    int owner = 0, flags = 0;
    if (!host_parse_tuple(args, "|ii:SHShowOutOfMemory", &owner, &flags))
        return nullptr;
    SHShowOutOfMemory(static_cast<HWND>(owner), static_cast<UINT>(flags));
    return none_result();
}

PyObject *quorvel_SHAddToRecentDocs(PyObject *, PyObject *args)
{
    LPWSTR path = nullptr;
    if (!host_parse_tuple(args, "n:SHAddToRecentDocs", &path))
        return nullptr;
    SHAddToRecentDocs(SHARD_PATH, path);
    LocalFree(path);
    return none_result();
}

PyObject *quorvel_SHGetFileInfo(PyObject *, PyObject *args)
{
    LPWSTR path = nullptr;
    int attributes = 0, flags = 0;
    if (!host_parse_tuple(args, "tii:SHGetFileInfo", &path, &attributes, &flags))
        return nullptr;
    SHFILEINFO *info = static_cast<SHFILEINFO *>(LocalAlloc(LMEM_ZEROINIT, sizeof(SHFILEINFO)));
    if (info == nullptr) {
        LocalFree(path);
        return PyErr_NoMemory();
    }
    DWORD outcome = SHGetFileInfo(path, static_cast<DWORD>(attributes), info, sizeof(SHFILEINFO),
                                  static_cast<UINT>(flags));
    LocalFree(path);
    PyObject *result = host_build_value("iiitti", static_cast<int>(info->hIcon), info->iIcon,
                                        static_cast<int>(info->dwAttributes), info->szDisplayName,
                                        info->szTypeName, static_cast<int>(outcome));
    if (info->hIcon != 0)
        DestroyIcon(info->hIcon);
    LocalFree(info);
    return result;
}

PyObject *quorvel_ShellExecuteEx(PyObject *, PyObject *args)
{
    SHELLEXECUTEINFO *info =
        static_cast<SHELLEXECUTEINFO *>(LocalAlloc(LMEM_ZEROINIT, sizeof(SHELLEXECUTEINFO)));
    if (info == nullptr)
        return PyErr_NoMemory();
    info->cbSize = sizeof(SHELLEXECUTEINFO);
    if (!host_parse_tuple(args, "iitttti", reinterpret_cast<int *>(&info->fMask),
                          reinterpret_cast<int *>(&info->hwnd),
                          const_cast<LPWSTR *>(&info->lpVerb),
                          const_cast<LPWSTR *>(&info->lpFile),
                          const_cast<LPWSTR *>(&info->lpParameters),
                          const_cast<LPWSTR *>(&info->lpDirectory), &info->nShow)) {
        LocalFree(info);
        return nullptr;
    }
    BOOL done;
    Py_BEGIN_ALLOW_THREADS
    done = ShellExecuteEx(info);
    Py_END_ALLOW_THREADS
    PyObject *result = host_build_value("iii", static_cast<int>(info->hInstApp),
                                        static_cast<int>(info->hIcon),
                                        static_cast<int>(info->hProcess));
    LocalFree(const_cast<LPWSTR>(info->lpVerb));
    LocalFree(const_cast<LPWSTR>(info->lpFile));
    LocalFree(const_cast<LPWSTR>(info->lpParameters));
    LocalFree(const_cast<LPWSTR>(info->lpDirectory));
    LocalFree(info);
    if (!done) {
        Py_XDECREF(result);
        return raise_api_error("ShellExecuteEx", GetLastError());
    }
    return result;
}

PyDoc_STRVAR(SHCreateShortcut_doc,
"SHCreateShortcut(shortcut, target) -> None\n"
"\n"
"Writes the shortcut file shortcut, which points at target. Raises\n"
"error (\"SHCreateShortcut\", code) when it cannot: 183 when the file\n"
"exists already, 3 when its folder does not exist.");

PyDoc_STRVAR(SHGetShortcutTarget_doc,
"SHGetShortcutTarget(shortcut) -> unicode\n"
"\n"
"The target of the shortcut file shortcut (at most 511 characters).\n"
"Raises error (\"SHGetShortcutTarget\", code): 2 no such file, 13 not a\n"
"shortcut, 122 a target too long.");

PyDoc_STRVAR(SHLoadDIBitmap_doc,
"SHLoadDIBitmap(path) -> handle\n"
"\n"
"Loads the BMP file path and returns its bitmap handle, an integer that\n"
"the caller owns. Raises error (\"SHLoadDIBitmap\", code): 2 no such\n"
"file, 11 not a BMP file.");

PyDoc_STRVAR(SHShowOutOfMemory_doc,
"SHShowOutOfMemory([owner[, flags]]) -> None\n"
"\n"
"Shows the system's out-of-memory message box and returns when it is\n"
"closed. owner (a window handle) and flags default to 0.");

PyDoc_STRVAR(SHAddToRecentDocs_doc,
"SHAddToRecentDocs(path) -> None\n"
"\n"
"Adds the document path to the recent documents (by path, SHARD_PATH);\n"
"None clears them (on Linux, Kestrune's own entries only). Never raises\n"
"error.");

PyDoc_STRVAR(SHGetFileInfo_doc,
"SHGetFileInfo(path, attributes, flags) -> (hIcon, iIcon, attributes,\n"
"    displayname, typename, result)\n"
"\n"
"Information about the file path, as the SHGFI_ flags ask; what is not\n"
"asked reads 0 or u''. result 0 means the query failed: no error is\n"
"raised. The icon that hIcon names is destroyed before the call returns.");

PyDoc_STRVAR(ShellExecuteEx_doc,
"ShellExecuteEx(mask, hwnd, verb, file, parameters, directory, show)\n"
"    -> (hInstApp, hIcon, hProcess)\n"
"\n"
"Opens the document file, or starts the program file with parameters, in\n"
"directory (\"\" for none). mask SEE_MASK_NOCLOSEPROCESS (0x40) returns a\n"
"process handle. Raises error (\"ShellExecuteEx\", code).");

PyMethodDef quorvel_methods[] = {
    {"SHCreateShortcut", quorvel_SHCreateShortcut, METH_VARARGS, SHCreateShortcut_doc},
    {"SHGetShortcutTarget", quorvel_SHGetShortcutTarget, METH_VARARGS, SHGetShortcutTarget_doc},
    {"SHLoadDIBitmap", quorvel_SHLoadDIBitmap, METH_VARARGS, SHLoadDIBitmap_doc},
    {"SHShowOutOfMemory", quorvel_SHShowOutOfMemory, METH_VARARGS, SHShowOutOfMemory_doc},
    {"SHAddToRecentDocs", quorvel_SHAddToRecentDocs, METH_VARARGS, SHAddToRecentDocs_doc},
    {"SHGetFileInfo", quorvel_SHGetFileInfo, METH_VARARGS, SHGetFileInfo_doc},
    {"ShellExecuteEx", quorvel_ShellExecuteEx, METH_VARARGS, ShellExecuteEx_doc},
    {nullptr, nullptr, 0, nullptr},
};

struct constant {
    const char *name;
    int32_t value;
};

// Published in this order, right after `error`.
const constant quorvel_constants[] = {
    {"SE_ERR_FNF", 2},
    {"SE_ERR_PNF", 3},
    {"SE_ERR_ACCESSDENIED", 5},
    {"SE_ERR_OOM", 8},
    {"SE_ERR_DLLNOTFOUND", 32},
    {"SE_ERR_SHARE", 26},
    {"SE_ERR_ASSOCINCOMPLETE", 27},
    {"SE_ERR_DDETIMEOUT", 28},
    {"SE_ERR_DDEFAIL", 29},
    {"SE_ERR_DDEBUSY", 30},
    {"SE_ERR_NOASSOC", 31},
    {"NIM_ADD", 0},
    {"NIM_MODIFY", 1},
    {"NIM_DELETE", 2},
    {"NIF_MESSAGE", 1},
    {"NIF_ICON", 2},
    {"NIF_TIP", 4},
    {"SHGFI_ICON", 0x100},
    {"SHGFI_DISPLAYNAME", 0x200},
    {"SHGFI_TYPENAME", 0x400},
    {"SHGFI_ATTRIBUTES", 0x800},
    {"SHGFI_ICONLOCATION", 0x1000},
    {"SHGFI_EXETYPE", 0x2000},
    {"SHGFI_SYSICONINDEX", 0x4000},
    {"SHGFI_LINKOVERLAY", 0x8000},
    {"SHGFI_SELECTED", 0x10000},
    {"SHGFI_LARGEICON", 0},
    {"SHGFI_SMALLICON", 1},
    {"SHGFI_OPENICON", 2},
    {"SHGFI_SHELLICONSIZE", 4},
    {"SHGFI_PIDL", 8},
    {"SHGFI_USEFILEATTRIBUTES", 0x10},
    {"SHARD_PIDL", 1},
    {"SHARD_PATH", 2},
    {"SHORTCUT_OVERWRITE", 1},
    {"CSIDL_DESKTOP", 0},
    {"CSIDL_PROGRAMS", 2},
    {"CSIDL_CONTROLS", 3},
    {"CSIDL_PRINTERS", 4},
    {"CSIDL_PERSONAL", 5},
    {"CSIDL_STARTUP", 7},
    {"CSIDL_RECENT", 8},
    {"CSIDL_SENDTO", 9},
    {"CSIDL_BITBUCKET", 10},
    {"CSIDL_STARTMENU", 11},
    {"CSIDL_DESKTOPDIRECTORY", 16},
    {"CSIDL_DRIVES", 17},
    {"CSIDL_NETWORK", 18},
    {"CSIDL_NETHOOD", 19},
    {"CSIDL_FONTS", 20},
    {"CSIDL_TEMPLATES", 21},
    {"SFGAO_CANRENAME", 0x10},
    {"SFGAO_CANDELETE", 0x20},
    {"SFGAO_HASPROPSHEET", 0x40},
    {"SFGAO_DROPTARGET", 0x100},
    {"SFGAO_CAPABILITYMASK", 0x177},
    {"SFGAO_LINK", 0x10000},
    {"SFGAO_SHARE", 0x20000},
    {"SFGAO_READONLY", 0x40000},
    {"SFGAO_GHOSTED", 0x80000},
    {"SFGAO_DISPLAYATTRMASK", 0xF0000},
    {"SFGAO_FILESYSANCESTOR", 0x10000000},
    {"SFGAO_FOLDER", 0x20000000},
    {"SFGAO_FILESYSTEM", 0x40000000},
    {"SFGAO_HASSUBFOLDER", INT32_MIN},
    {"SFGAO_CONTENTSMASK", INT32_MIN},
    {"SFGAO_VALIDATE", 0x1000000},
    {"SFGAO_REMOVABLE", 0x2000000},
};

static_assert(sizeof quorvel_constants / sizeof quorvel_constants[0] == 68,
              "quorvel publishes 68 constants");

}  // namespace

EXPORT void initquorvel(void)
{
    PyObject *dict = register_api_module("quorvel", quorvel_methods);
    if (dict == nullptr)
        return;
    for (const constant &c : quorvel_constants) {
        PyObject *value = PyInt_FromLong(c.value);
        if (value == nullptr)
            continue;
        PyDict_SetItemString(dict, c.name, value);
        Py_DECREF(value);
    }
}
