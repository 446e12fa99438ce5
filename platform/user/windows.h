// Windows and messages: the window's rectangle types, the messages the
// system classes and the dialog manager take, and the window functions.
// Windows are made by the dialog manager (dialogs.h); the system classes
// button, edit and static are built in.
#ifndef KESTRUNE_PLATFORM_WINDOWS_H
#define KESTRUNE_PLATFORM_WINDOWS_H

#include "base/wintypes.h"
#include "user/winstyles.h"

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINT {
    LONG x;
    LONG y;
};

#define LOWORD(v) (static_cast<WORD>(static_cast<uintptr_t>(v) & 0xFFFF))
#define HIWORD(v) (static_cast<WORD>((static_cast<uintptr_t>(v) >> 16) & 0xFFFF))
#define MAKEWPARAM(low, high) \
    (static_cast<WPARAM>(static_cast<DWORD>(static_cast<WORD>(low)) | (static_cast<DWORD>(static_cast<WORD>(high)) << 16)))

#define HWND_DESKTOP 0

// Messages.
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_USER 0x0400
#define DM_GETDEFID WM_USER
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2
#define EM_SETREADONLY 0x00CF
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
#define DC_HASDEFID 0x534B

// A handle that names no window fails with ERROR_INVALID_WINDOW_HANDLE (0,
// FALSE, or for SetFocus 0); GetWindowRect and GetClientRect with a null
// rectangle fail with ERROR_INVALID_PARAMETER. Success leaves the last-error
// code as it was, but MapWindowPoints, whose 0 may be a move by nothing,
// sets ERROR_SUCCESS. GetFocus returns 0 when no window has the focus, which
// is no failure.
KESTRUNE_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
KESTRUNE_API BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
KESTRUNE_API HWND GetFocus(void);
KESTRUNE_API HWND SetFocus(HWND window);
KESTRUNE_API BOOL GetWindowRect(HWND window, RECT *rect);
KESTRUNE_API BOOL GetClientRect(HWND window, RECT *rect);
KESTRUNE_API int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count);
KESTRUNE_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

#endif
