// The halvern module: the device's system functions and the word, byte,
// colour and language-identifier helpers.
#include "apimodules/common/apimodule.h"

#include "base/system.h"
#include "host/interrupt.h"
#include "user/commctrl.h"
#include "user/messagebox.h"

namespace {

// The structure lives in a LocalAlloc block, so each exit after a successful allocation has to
// free it. The power and version functions below take the same course: parse, allocate, query,
// build the tuple, free, return.
PyObject *halvern_GetStoreInformation(PyObject *, PyObject *args)
{
    if (!pyconvert_parse_tuple(args, ":GetStoreInformation"))
        return nullptr;
    // Zeroed memory means that a field the call leaves alone reads as 0, not as leftover heap
    // content.
    STORE_INFORMATION *info =
        static_cast<STORE_INFORMATION *>(LocalAlloc(LMEM_ZEROINIT, sizeof(STORE_INFORMATION)));
    if (info == nullptr)
        return PyErr_NoMemory();
    if (!GetStoreInformation(info)) {
        LocalFree(info);
        return raise_api_error("GetStoreInformation", GetLastError());
    }
    // The casts give the "i" codes the signed int they are paired with. Sizes up to 2147483647,
    // the cap the documentation text names for Linux, come through unchanged; a larger DWORD would
    // turn negative.
    PyObject *result = pyconvert_build_value("ii", static_cast<int>(info->dwStoreSize),
                                             static_cast<int>(info->dwFreeSize));
    // Freed only after the tuple is built from its fields. A null result, when building failed,
    // takes this same path and is passed on.
    LocalFree(info);
    return result;
}

PyObject *halvern_GetSystemPowerStatusEx(PyObject *, PyObject *args)
{
    if (!pyconvert_parse_tuple(args, ":SystemPowerStatusEx"))
        return nullptr;
    SYSTEM_POWER_STATUS_EX *status = static_cast<SYSTEM_POWER_STATUS_EX *>(
        LocalAlloc(LMEM_ZEROINIT, sizeof(SYSTEM_POWER_STATUS_EX)));
    if (status == nullptr)
        return PyErr_NoMemory();
    // TRUE asks for the current state of the power hardware instead of values the system cached
    // earlier.
    if (!GetSystemPowerStatusEx(status, TRUE)) {
        LocalFree(status);
        return raise_api_error("GetSystemPowerStatusEx", GetLastError());
    }
    // The order of the nine values is the interface: callers get a plain tuple and pick by
    // position, as the documentation text lists them. The lifetimes are unsigned, so an unknown
    // one, 0xFFFFFFFF, becomes -1 through the cast. The status bytes need no cast because variadic
    // arguments are promoted to int.
    PyObject *result = pyconvert_build_value(
        "iiiiiiiii", status->ACLineStatus, status->BatteryFlag, status->BatteryLifePercent,
        static_cast<int>(status->BatteryLifeTime), static_cast<int>(status->BatteryFullLifeTime),
        status->BackupBatteryFlag, status->BackupBatteryLifePercent,
        static_cast<int>(status->BackupBatteryLifeTime),
        static_cast<int>(status->BackupBatteryFullLifeTime));
    LocalFree(status);
    return result;
}

PyObject *halvern_GetVersionEx(PyObject *, PyObject *args)
{
    if (!pyconvert_parse_tuple(args, ":GetVersionEx"))
        return nullptr;
    OSVERSIONINFOW *info =
        static_cast<OSVERSIONINFOW *>(LocalAlloc(LMEM_ZEROINIT, sizeof(OSVERSIONINFOW)));
    if (info == nullptr)
        return PyErr_NoMemory();
    // The size must be set before the call: GetVersionExW uses it to tell which form of the
    // structure it was given and refuses one it does not know.
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(info)) {
        LocalFree(info);
        return raise_api_error("GetVersionEx", GetLastError());
    }
    // The text is an array inside the block, not a separate allocation, so the tuple must be built
    // before the LocalFree below.
    PyObject *result = pyconvert_build_value(
        "iiiin", static_cast<int>(info->dwMajorVersion), static_cast<int>(info->dwMinorVersion),
        static_cast<int>(info->dwBuildNumber), static_cast<int>(info->dwPlatformId),
        info->szCSDVersion);
    LocalFree(info);
    return result;
}

PyObject *halvern_MessageBeep(PyObject *, PyObject *args)
{
    // The argument is optional, and the parser leaves this variable alone when it is absent, so
    // the starting value is the default.
    int type = -1;
    if (!pyconvert_parse_tuple(args, "|i:MessageBeep", &type))
        return nullptr;
    // The cast turns -1 into 0xFFFFFFFF, the value the platform takes as the simple beep.
    if (!MessageBeep(static_cast<UINT>(type)))
        return raise_api_error("MessageBeep", GetLastError());
    return none_result();
}

PyObject *halvern_MessageBox(PyObject *, PyObject *args)
{
    // The owner window arrives as a plain integer and is cast back to a handle below; 0 means no
    // owner.
    int owner = 0, style = 0;
    LPWSTR text = nullptr, caption = nullptr;
    if (!pyconvert_parse_tuple(args, "itti:MessageBox", &owner, &text, &caption, &style))
        return nullptr;
    int pressed = MessageBoxW(static_cast<HWND>(owner), text, caption, static_cast<UINT>(style));
    // Both converted texts belong to this function once parsing has succeeded. They are freed
    // before the exception test, so the raising exit and the normal one both release them.
    LocalFree(text);
    LocalFree(caption);
    // A signal handler that raised while the box waited (Ctrl-C) ended it:
    // its exception, not the box's 0.
    if (PyErr_Occurred())
        return nullptr;
    return PyInt_FromLong(pressed);
}

// Runs the handlers of signals that arrived; a handler that raised (the
// runtime's own SIGINT handler raises KeyboardInterrupt) ends the sleep,
// its exception pending.
bool handler_raised(void *)
{
    // PyErr_CheckSignals gives 0 when no handler raised and -1 with the exception set when one
    // did. It runs Python code, so it needs the interpreter lock, which Sleep keeps while it
    // waits.
    return PyErr_CheckSignals() != 0;
}

PyObject *halvern_Sleep(PyObject *, PyObject *args)
{
    int milliseconds = 0;
    if (!pyconvert_parse_tuple(args, "i:Sleep", &milliseconds))
        return nullptr;
    // Stays null when host_sleep reports that the wait was cut short; the exception handler_raised
    // left pending is then what the caller sees. None is made only after a full wait.
    PyObject *result = nullptr;
    // The cast makes negative values very long waits: -1 becomes 0xFFFFFFFF, the endless one, and
    // -2 becomes 4294967294 milliseconds.
    if (host_sleep(static_cast<DWORD>(milliseconds), handler_raised, nullptr))
        result = none_result();
    return result;
}

// The helpers read their arguments as 32-bit values, as the platform's
// macros do.
PyObject *halvern_HIBYTE(PyObject *, PyObject *args)
{
    int x = 0;
    if (!pyconvert_parse_tuple(args, "i:HIBYTE", &x))
        return nullptr;
    // Going through uint32_t keeps the shift free of sign bits. 0x1234 gives 0x12, and -1 gives
    // 255.
    return PyInt_FromLong((static_cast<uint32_t>(x) >> 8) & 0xFF);
}

PyObject *halvern_LOBYTE(PyObject *, PyObject *args)
{
    int x = 0;
    if (!pyconvert_parse_tuple(args, "i:LOBYTE", &x))
        return nullptr;
    // The mask drops the sign as well as the upper bits: -1 gives 255, and 256 gives 0.
    return PyInt_FromLong(static_cast<uint32_t>(x) & 0xFF);
}

PyObject *halvern_HIWORD(PyObject *, PyObject *args)
{
    int x = 0;
    if (!pyconvert_parse_tuple(args, "i:HIWORD", &x))
        return nullptr;
    // No mask is needed, since an unsigned shift by 16 leaves only 16 bits. A signed shift would
    // carry the sign down and give -1 for -1, where this gives 65535.
    return PyInt_FromLong(static_cast<uint32_t>(x) >> 16);
}

PyObject *halvern_LOWORD(PyObject *, PyObject *args)
{
    int x = 0;
    if (!pyconvert_parse_tuple(args, "i:LOWORD", &x))
        return nullptr;
    // -65536 is 0xFFFF0000, so it gives 0, while HIWORD gives 65535 for it.
    return PyInt_FromLong(static_cast<uint32_t>(x) & 0xFFFF);
}

PyObject *halvern_RGB(PyObject *, PyObject *args)
{
    int red = 0, green = 0, blue = 0;
    if (!pyconvert_parse_tuple(args, "iii:RGB", &red, &green, &blue))
        return nullptr;
    // Each part is masked before it is shifted, so an oversized one cannot spill into its
    // neighbour: a red of 256 counts as 0 and leaves green alone. RGB(255, 128, 0) is 255 + 32768
    // = 33023.
    uint32_t colour = (static_cast<uint32_t>(red) & 0xFF)
                      | ((static_cast<uint32_t>(green) & 0xFF) << 8)
                      | ((static_cast<uint32_t>(blue) & 0xFF) << 16);
    return PyInt_FromLong(colour);
}

PyObject *halvern_MAKELANGID(PyObject *, PyObject *args)
{
    int primary = 0, sub = 0;
    if (!pyconvert_parse_tuple(args, "ii:MAKELANGID", &primary, &sub))
        return nullptr;
    // The sub-language is cut after the shift, so only its low 6 bits survive: 1 gives 0x400, and
    // 64 gives 0. A primary value above 1023 overlaps those bits and is merged by the OR:
    // MAKELANGID(1024, 1) is 0x400.
    uint32_t id = ((static_cast<uint32_t>(sub) << 10) & 0xFFFF)
                  | (static_cast<uint32_t>(primary) & 0xFFFF);
    return PyInt_FromLong(id);
}

PyDoc_STRVAR(GetStoreInformation_doc,
"GetStoreInformation() -> (size, free)\n"
"\n"
"The object store's size and free space in bytes; on Linux, those of the\n"
"file system of the home folder, capped at 2147483647. Raises error\n"
"(\"GetStoreInformation\", code).");

PyDoc_STRVAR(GetSystemPowerStatusEx_doc,
"GetSystemPowerStatusEx() -> (ACLineStatus, BatteryFlag, BatteryLifePercent,\n"
"    BatteryLifeTime, BatteryFullLifeTime, BackupBatteryFlag,\n"
"    BackupBatteryLifePercent, BackupBatteryLifeTime, BackupBatteryFullLifeTime)\n"
"\n"
"The power status: mains 0 off, 1 on, 255 unknown; battery flags and\n"
"percent (255 unknown); lifetimes in seconds (-1 unknown). Raises error\n"
"(\"GetSystemPowerStatusEx\", code).");

PyDoc_STRVAR(GetVersionEx_doc,
"GetVersionEx() -> (major, minor, build, platform, text)\n"
"\n"
"The system's version; platform 3 is Windows CE. On Linux, the kernel's\n"
"version and a text such as u'Linux 6.1.0-9-amd64 x86_64'. Raises error\n"
"(\"GetVersionEx\", code).");

PyDoc_STRVAR(MessageBeep_doc,
"MessageBeep([type]) -> None\n"
"\n"
"Plays the sound of a message box of that type (MB_OK, an MB_ICON value),\n"
"or the simple beep for -1, the default. Raises error (\"MessageBeep\",\n"
"code).");

PyDoc_STRVAR(MessageBox_doc,
"MessageBox(owner, text, caption, style) -> button id\n"
"\n"
"Shows a message box (style: MB_ buttons, icon and default button) and\n"
"returns the id of the button that closed it, IDOK 1 to IDNO 7, or 0 when\n"
"it could not be shown. Never raises error.");

PyDoc_STRVAR(Sleep_doc,
"Sleep(milliseconds) -> None\n"
"\n"
"Waits that long (-1: for ever) and keeps the interpreter lock meanwhile.\n"
"On Linux, Ctrl-C ends the wait with KeyboardInterrupt.");

PyDoc_STRVAR(HIBYTE_doc,
"HIBYTE(x) -> int\n"
"\n"
"Bits 8 to 15 of the 32-bit value x, (x >> 8) & 0xFF (0 to 255), as the\n"
"platform's macro computes them.");

PyDoc_STRVAR(LOBYTE_doc,
"LOBYTE(x) -> int\n"
"\n"
"The low 8 bits of the 32-bit value x, x & 0xFF (0 to 255), as the\n"
"platform's macro computes them.");

PyDoc_STRVAR(HIWORD_doc,
"HIWORD(x) -> int\n"
"\n"
"The high 16 bits of x taken as unsigned 32 bits (0 to 65535). x is a\n"
"signed 32-bit int: -1, not 4294967295, stands for all ones.");

PyDoc_STRVAR(LOWORD_doc,
"LOWORD(x) -> int\n"
"\n"
"The low 16 bits of the 32-bit value x, x & 0xFFFF (0 to 65535), as the\n"
"platform's macro computes them.");

PyDoc_STRVAR(RGB_doc,
"RGB(red, green, blue) -> colour\n"
"\n"
"The colour red | green << 8 | blue << 16, each part cut to its low 8\n"
"bits first: RGB(255, 0, 0) is 255, pure red.");

PyDoc_STRVAR(MAKELANGID_doc,
"MAKELANGID(primary, sub) -> language id\n"
"\n"
"(sub << 10 | primary) cut to 16 bits: MAKELANGID(9, 1) is 0x409, English\n"
"(United States). The primary language keeps 16 bits, not only 10.");

// METH_VARARGS hands each function its arguments as one tuple, which the parse calls expect. The
// table must outlive the module, because the function objects point into it, and the null entry
// marks its end.
PyMethodDef halvern_methods[] = {
    {"GetStoreInformation", halvern_GetStoreInformation, METH_VARARGS, GetStoreInformation_doc},
    {"GetSystemPowerStatusEx", halvern_GetSystemPowerStatusEx, METH_VARARGS, GetSystemPowerStatusEx_doc},
    {"GetVersionEx", halvern_GetVersionEx, METH_VARARGS, GetVersionEx_doc},
    {"MessageBeep", halvern_MessageBeep, METH_VARARGS, MessageBeep_doc},
    {"MessageBox", halvern_MessageBox, METH_VARARGS, MessageBox_doc},
    {"Sleep", halvern_Sleep, METH_VARARGS, Sleep_doc},
    {"HIBYTE", halvern_HIBYTE, METH_VARARGS, HIBYTE_doc},
    {"LOBYTE", halvern_LOBYTE, METH_VARARGS, LOBYTE_doc},
    {"HIWORD", halvern_HIWORD, METH_VARARGS, HIWORD_doc},
    {"LOWORD", halvern_LOWORD, METH_VARARGS, LOWORD_doc},
    {"RGB", halvern_RGB, METH_VARARGS, RGB_doc},
    {"MAKELANGID", halvern_MAKELANGID, METH_VARARGS, MAKELANGID_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The importer finds this function by name, "init" followed by the module's name, so the two must
// change together.
KESTRUNE_API void inithalvern(void)
{
    // Sets up the common control window classes before any script code can run.
    InitCommonControls();
    // A box that waits runs the runtime's signal handlers, as Sleep does: one
    // that raises (Ctrl-C) ends it (interrupt.h).
    host_set_interrupt_check(PyErr_CheckSignals);
    // An init function returns nothing; the importer looks for a pending exception afterwards, so
    // a failed registration still shows up as a failed import.
    register_api_module("halvern", halvern_methods);
}
