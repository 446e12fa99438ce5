// The quorvel module: the device shell's functions and constants.
#include "apimodules/common/apimodule.h"

#include "base/handles.h"
#include "shell/shell.h"

namespace {

// Room for 512 wide characters, terminator included.
const int target_capacity = 512;

// Exposes shell calls to Python: shortcuts, bitmaps, file information, recent documents and
// starting programs. Path arguments arrive as wide strings that the wrapper owns and releases with
// LocalFree once the shell call is over. Most failures become `error` through raise_api_error, but
// SHGetFileInfo hands its outcome back in the tuple, and the out-of-memory box and the recent
// documents report none. On import, initquorvel registers the method table and then copies the
// constants table into the module's dictionary.
PyObject *quorvel_SHCreateShortcut(PyObject *, PyObject *args)
{
    LPWSTR shortcut = nullptr, target = nullptr;
    if (!pyconvert_parse_tuple(args, "tt:SHCreateShortcut", &shortcut, &target))
        return nullptr;
    // The outcome is kept in a variable so that both strings can be freed once, before the success
    // and failure paths part.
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
    if (!pyconvert_parse_tuple(args, "t:SHGetShortcutTarget", &shortcut))
        return nullptr;
    // LocalAlloc counts bytes, hence the multiplication, while SHGetShortcutTarget takes its
    // capacity in characters. Mixing up the two units would let the call write past the block.
    LPWSTR buffer = static_cast<LPWSTR>(LocalAlloc(LMEM_ZEROINIT, target_capacity * sizeof(WCHAR)));
    if (buffer == nullptr) {
        // The parsed path is already owned at this point, so this early exit has to release it as
        // well.
        LocalFree(shortcut);
        return PyErr_NoMemory();
    }
    BOOL done = SHGetShortcutTarget(shortcut, buffer, target_capacity);
    // Stays null when the shell call fails, and also when the value cannot be built from a good
    // target.
    PyObject *result = nullptr;
    if (done)
        result = pyconvert_build_value("t", buffer);
    LocalFree(shortcut);
    LocalFree(buffer);
    // Tests done and not result: after a successful call, a null result means that building the
    // value failed, and that exception must not be replaced by `error`.
    if (!done)
        return raise_api_error("SHGetShortcutTarget", GetLastError());
    return result;
}

PyObject *quorvel_SHLoadDIBitmap(PyObject *, PyObject *args)
{
    LPWSTR path = nullptr;
    if (!pyconvert_parse_tuple(args, "t:SHLoadDIBitmap", &path))
        return nullptr;
    HBITMAP bitmap = SHLoadDIBitmap(path);
    LocalFree(path);
    // Bitmap handles are never 0, so 0 alone marks failure.
    if (bitmap == 0)
        return raise_api_error("SHLoadDIBitmap", GetLastError());
    // Only the path is freed here. The bitmap stays alive because its handle passes to the script,
    // which has to delete it.
    return pyconvert_build_value("i", static_cast<int>(bitmap));
}

PyObject *quorvel_SHShowOutOfMemory(PyObject *, PyObject *args)
{
    int owner = 0, flags = 0;
    // Arguments left out keep the zeros set above, so a call without any shows the box with no
    // owner window.
    if (!pyconvert_parse_tuple(args, "|ii:SHShowOutOfMemory", &owner, &flags))
        return nullptr;
    SHShowOutOfMemory(static_cast<HWND>(owner), static_cast<UINT>(flags));
    return none_result();
}

PyObject *quorvel_SHAddToRecentDocs(PyObject *, PyObject *args)
{
    LPWSTR path = nullptr;
    // The "n" format is used where the other paths use "t" because None is a valid argument here:
    // it asks for the list to be cleared.
    if (!pyconvert_parse_tuple(args, "n:SHAddToRecentDocs", &path))
        return nullptr;
    // The platform function returns nothing, so there is no outcome to turn into an exception.
    SHAddToRecentDocs(SHARD_PATH, path);
    LocalFree(path);
    return none_result();
}

PyObject *quorvel_SHGetFileInfo(PyObject *, PyObject *args)
{
    LPWSTR path = nullptr;
    int attributes = 0, flags = 0;
    if (!pyconvert_parse_tuple(args, "tii:SHGetFileInfo", &path, &attributes, &flags))
        return nullptr;
    // The zeroed block is what makes fields that the flags did not ask for read as 0 or an empty
    // text in the tuple.
    SHFILEINFO *info = static_cast<SHFILEINFO *>(LocalAlloc(LMEM_ZEROINIT, sizeof(SHFILEINFO)));
    if (info == nullptr) {
        LocalFree(path);
        return PyErr_NoMemory();
    }
    // The meaning of the return value depends on the flags, so it is passed on as the tuple's last
    // item and not judged here.
    DWORD outcome = SHGetFileInfo(path, static_cast<DWORD>(attributes), info, sizeof(SHFILEINFO),
                                  static_cast<UINT>(flags));
    LocalFree(path);
    // The display and type names are arrays inside info, so the tuple is built before info is
    // freed. It is built for a failed query too.
    PyObject *result = pyconvert_build_value("iiitti", static_cast<int>(info->hIcon), info->iIcon,
                                             static_cast<int>(info->dwAttributes),
                                             info->szDisplayName, info->szTypeName,
                                             static_cast<int>(outcome));
    // The flags may have made the shell create an icon that the caller must destroy. The number in
    // the tuple therefore only tells that there was an icon; a script cannot draw with it.
    if (info->hIcon != 0)
        DestroyIcon(info->hIcon);
    LocalFree(info);
    return result;
}

// Allocates the structure before parsing, unlike the other wrappers, because the parser writes the
// arguments straight into its fields.
PyObject *quorvel_ShellExecuteEx(PyObject *, PyObject *args)
{
    SHELLEXECUTEINFO *info =
        static_cast<SHELLEXECUTEINFO *>(LocalAlloc(LMEM_ZEROINIT, sizeof(SHELLEXECUTEINFO)));
    if (info == nullptr)
        return PyErr_NoMemory();
    // The platform checks this size before it reads the other fields, so it must be set before the
    // call.
    info->cbSize = sizeof(SHELLEXECUTEINFO);
    // The pointers follow the order of the Python arguments, not that of the structure. The casts
    // let the parser store signed ints in the unsigned mask and the window handle, and fill string
    // fields that the structure declares const.
    if (!pyconvert_parse_tuple(args, "iitttti", reinterpret_cast<int *>(&info->fMask),
                               reinterpret_cast<int *>(&info->hwnd),
                               const_cast<LPWSTR *>(&info->lpVerb),
                               const_cast<LPWSTR *>(&info->lpFile),
                               const_cast<LPWSTR *>(&info->lpParameters),
                               const_cast<LPWSTR *>(&info->lpDirectory), &info->nShow)) {
        LocalFree(info);
        return nullptr;
    }
    // Declared outside because Py_BEGIN_ALLOW_THREADS opens a block that Py_END_ALLOW_THREADS
    // closes; a variable declared between them would be gone afterwards.
    BOOL done;
    // Starting a program can take long, so other Python threads may run meanwhile. Until the lock
    // is taken back, the code may touch info and its strings but no Python object.
    Py_BEGIN_ALLOW_THREADS
    done = ShellExecuteEx(info);
    Py_END_ALLOW_THREADS
    PyObject *result = pyconvert_build_value("iii", static_cast<int>(info->hInstApp),
                                             static_cast<int>(info->hIcon),
                                             static_cast<int>(info->hProcess));
    // The strings belong to this function and not to the shell, so they go one by one before the
    // structure that holds their pointers.
    LocalFree(const_cast<LPWSTR>(info->lpVerb));
    LocalFree(const_cast<LPWSTR>(info->lpFile));
    LocalFree(const_cast<LPWSTR>(info->lpParameters));
    LocalFree(const_cast<LPWSTR>(info->lpDirectory));
    LocalFree(info);
    if (!done) {
        // The tuple was built before the outcome was tested, so a failed start has to drop it. It
        // may be null if building failed, which Py_XDECREF allows.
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

// The 511 here is target_capacity less the terminator, so this text has to follow a change of that
// constant.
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

// Needs static storage, because the interpreter goes on using the rows after registration; the
// null row ends the table.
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

// One row of the constants table. SHELL_CONSTANT fills both fields from a single token, so the
// published name cannot drift from the value.
struct constant {
    const char *name;
    // Signed, so a flag with the top bit set is published as a negative number: 0x80000000 becomes
    // -2147483648. Scripts that compare or combine such flags see that sign.
    int32_t value;
};

// A constant of shell.h by its name, its value as the device's signed
// 32-bit int.
#define SHELL_CONSTANT(name) {#name, static_cast<int32_t>(name)}

// Published in this order, right after `error`.
const constant quorvel_constants[] = {
    SHELL_CONSTANT(SE_ERR_FNF),
    SHELL_CONSTANT(SE_ERR_PNF),
    SHELL_CONSTANT(SE_ERR_ACCESSDENIED),
    SHELL_CONSTANT(SE_ERR_OOM),
    SHELL_CONSTANT(SE_ERR_DLLNOTFOUND),
    SHELL_CONSTANT(SE_ERR_SHARE),
    SHELL_CONSTANT(SE_ERR_ASSOCINCOMPLETE),
    SHELL_CONSTANT(SE_ERR_DDETIMEOUT),
    SHELL_CONSTANT(SE_ERR_DDEFAIL),
    SHELL_CONSTANT(SE_ERR_DDEBUSY),
    SHELL_CONSTANT(SE_ERR_NOASSOC),
    SHELL_CONSTANT(NIM_ADD),
    SHELL_CONSTANT(NIM_MODIFY),
    SHELL_CONSTANT(NIM_DELETE),
    SHELL_CONSTANT(NIF_MESSAGE),
    SHELL_CONSTANT(NIF_ICON),
    SHELL_CONSTANT(NIF_TIP),
    SHELL_CONSTANT(SHGFI_ICON),
    SHELL_CONSTANT(SHGFI_DISPLAYNAME),
    SHELL_CONSTANT(SHGFI_TYPENAME),
    SHELL_CONSTANT(SHGFI_ATTRIBUTES),
    SHELL_CONSTANT(SHGFI_ICONLOCATION),
    SHELL_CONSTANT(SHGFI_EXETYPE),
    SHELL_CONSTANT(SHGFI_SYSICONINDEX),
    SHELL_CONSTANT(SHGFI_LINKOVERLAY),
    SHELL_CONSTANT(SHGFI_SELECTED),
    SHELL_CONSTANT(SHGFI_LARGEICON),
    SHELL_CONSTANT(SHGFI_SMALLICON),
    SHELL_CONSTANT(SHGFI_OPENICON),
    SHELL_CONSTANT(SHGFI_SHELLICONSIZE),
    SHELL_CONSTANT(SHGFI_PIDL),
    SHELL_CONSTANT(SHGFI_USEFILEATTRIBUTES),
    SHELL_CONSTANT(SHARD_PIDL),
    SHELL_CONSTANT(SHARD_PATH),
    SHELL_CONSTANT(SHORTCUT_OVERWRITE),
    SHELL_CONSTANT(CSIDL_DESKTOP),
    SHELL_CONSTANT(CSIDL_PROGRAMS),
    SHELL_CONSTANT(CSIDL_CONTROLS),
    SHELL_CONSTANT(CSIDL_PRINTERS),
    SHELL_CONSTANT(CSIDL_PERSONAL),
    SHELL_CONSTANT(CSIDL_STARTUP),
    SHELL_CONSTANT(CSIDL_RECENT),
    SHELL_CONSTANT(CSIDL_SENDTO),
    SHELL_CONSTANT(CSIDL_BITBUCKET),
    SHELL_CONSTANT(CSIDL_STARTMENU),
    SHELL_CONSTANT(CSIDL_DESKTOPDIRECTORY),
    SHELL_CONSTANT(CSIDL_DRIVES),
    SHELL_CONSTANT(CSIDL_NETWORK),
    SHELL_CONSTANT(CSIDL_NETHOOD),
    SHELL_CONSTANT(CSIDL_FONTS),
    SHELL_CONSTANT(CSIDL_TEMPLATES),
    SHELL_CONSTANT(SFGAO_CANRENAME),
    SHELL_CONSTANT(SFGAO_CANDELETE),
    SHELL_CONSTANT(SFGAO_HASPROPSHEET),
    SHELL_CONSTANT(SFGAO_DROPTARGET),
    SHELL_CONSTANT(SFGAO_CAPABILITYMASK),
    SHELL_CONSTANT(SFGAO_LINK),
    SHELL_CONSTANT(SFGAO_SHARE),
    SHELL_CONSTANT(SFGAO_READONLY),
    SHELL_CONSTANT(SFGAO_GHOSTED),
    SHELL_CONSTANT(SFGAO_DISPLAYATTRMASK),
    SHELL_CONSTANT(SFGAO_FILESYSANCESTOR),
    SHELL_CONSTANT(SFGAO_FOLDER),
    SHELL_CONSTANT(SFGAO_FILESYSTEM),
    SHELL_CONSTANT(SFGAO_HASSUBFOLDER),
    SHELL_CONSTANT(SFGAO_CONTENTSMASK),
    SHELL_CONSTANT(SFGAO_VALIDATE),
    SHELL_CONSTANT(SFGAO_REMOVABLE),
};

// Stops the build when a row is added or lost by accident; a deliberate change of the table has to
// update the number and the message.
static_assert(sizeof quorvel_constants / sizeof quorvel_constants[0] == 68,
              "quorvel publishes 68 constants");

}  // namespace

KESTRUNE_API void initquorvel(void)
{
    // The dictionary is borrowed from the module, so it is not released here.
    PyObject *dict = register_api_module("quorvel", quorvel_methods);
    if (dict == nullptr)
        return;
    for (const constant &c : quorvel_constants) {
        PyObject *value = PyInt_FromLong(c.value);
        if (value == nullptr)
            continue;
        PyDict_SetItemString(dict, c.name, value);
        // The dictionary holds its own reference to the value, so the one from PyInt_FromLong is
        // released on each pass.
        Py_DECREF(value);
    }
}
