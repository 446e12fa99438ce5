// Windows, dialogs and controls of the host layer: the dialog manager
// (classic dialog templates, modal dialogs, the system control classes
// button, edit and static), messages, window geometry, the host screen and
// its cursors, and wsprintfW.
//
// The host screen is a handheld's: 240 x 320 pixels, with a 26-pixel bar
// across the top, so the work area (SPI_GETWORKAREA) is (0, 26)-(240, 320).
// Dialog units turn into pixels with the base units of the dialog's font: a
// font of p points has (6p + 4) / 8 by (13p + 4) / 8 pixels, 6 x 13 for 8
// points (whatever the face; the host has one face). A dialog without
// DS_SETFONT uses 9 points. A dialog with a caption has a 20-pixel caption
// bar; a dialog frame (DS_MODALFRAME, WS_DLGFRAME, WS_THICKFRAME, or a
// caption) is 3 pixels wide, a plain WS_BORDER 1 pixel.
//
// A modal dialog is shown through the host display (display.h): drawn on the
// terminal, answered by the first scripted answer, or, with neither, written
// to stderr and ended as the Escape key ends it. Keys: Enter presses the
// default button, Escape sends IDCANCEL, a button's mnemonic letter presses
// that button, and any other key counts as Escape, so a key always answers.
// A scripted answer sends its button id as a command (whether or not the
// dialog has that button), presses the visible button whose label (without
// its "&") it names in any case ("close"), or, naming no such button, counts
// as Escape.
// When the dialog procedure does not end the dialog on the only input an
// unattended run can give, DialogBoxIndirectParamW returns -1 with the
// last-error code ERROR_CANCELLED instead of waiting for ever.
//
// Transcript record (one line per modal dialog, written when it ends):
//   {"kind":"dialog","created":S,"shown":S,"input":["escape",...],"result":R}
// where each S is a snapshot of the dialog: as created from its template,
// before WM_INITDIALOG, and as shown to the user, after WM_INITDIALOG and the
// messages posted during it:
//   {"caption":"...","style":N,"rect":[l,t,r,b],"client":[l,t,r,b],
//    "focus":ID or null,
//    "controls":[{"id":N,"class":"edit","style":N,"rect":[l,t,r,b],
//                 "text":"...","sel":[start,end]}, ...]}
// Rectangles are screen coordinates in pixels; texts are exact (CR LF kept);
// "sel" is given for edit controls only; a control's "class" is "button",
// "edit", "static", or its own class name. "input" lists the answers given,
// in order: "escape", "enter", or a button id as text. R is the dialog's
// result, or -1.
#ifndef KESTRUNE_PLATFORM_DIALOGS_H
#define KESTRUNE_PLATFORM_DIALOGS_H

#include "resources.h"
#include "wintypes.h"
#include "winstyles.h"

#include <string>
#include <vector>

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

// System parameters and metrics.
#define SPI_GETWORKAREA 48
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1

// System cursors.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)

// The host screen.
#define HOST_SCREEN_WIDTH 240
#define HOST_SCREEN_HEIGHT 320
#define HOST_BAR_HEIGHT 26
#define HOST_CAPTION_HEIGHT 20
#define HOST_DIALOG_FRAME 3

KESTRUNE_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void *dialog_template,
                                             HWND owner, DLGPROC procedure, LPARAM param);
KESTRUNE_API BOOL EndDialog(HWND dialog, INT_PTR result);
KESTRUNE_API HWND GetDlgItem(HWND dialog, int id);
KESTRUNE_API int GetDlgCtrlID(HWND control);
KESTRUNE_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
KESTRUNE_API BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
KESTRUNE_API HWND GetFocus(void);
KESTRUNE_API HWND SetFocus(HWND window);
KESTRUNE_API BOOL GetWindowRect(HWND window, RECT *rect);
KESTRUNE_API BOOL GetClientRect(HWND window, RECT *rect);
KESTRUNE_API int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count);
KESTRUNE_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
KESTRUNE_API BOOL SystemParametersInfoW(UINT action, UINT param, void *value, UINT win_ini);
KESTRUNE_API int GetSystemMetrics(int index);
KESTRUNE_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
KESTRUNE_API HCURSOR SetCursor(HCURSOR cursor);
// Formats into `out`, which the caller sizes; returns the units written,
// terminator not counted. Conversions: %% %c %s %d %i %u %x %X, with the
// flags '-' and '0', a width, a precision for texts, and the size prefixes
// h (narrow text, short) and l (wide text, long): %hs is a narrow text, %s
// and %ls wide ones. An unknown conversion is copied as it stands.
KESTRUNE_API int wsprintfW(LPWSTR out, LPCWSTR format, ...);

// Host: the cursor that SetCursor last set (0 at start).
KESTRUNE_API HCURSOR host_current_cursor(void);

// The reader of classic dialog templates.
struct HostDialogItem {
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
    WORD id;
    HostResourceId window_class;
    HostResourceId title;
    std::vector<BYTE> creation_data;
};

struct HostDialogTemplate {
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
    HostResourceId menu;
    HostResourceId window_class;
    std::u16string caption;
    WORD point_size;  // 0 without DS_SETFONT
    std::u16string face;
    std::vector<HostDialogItem> items;
};

// Reads a classic template (not the extended form) of at most `size` bytes.
// False when it is malformed, extended, or runs past `size`.
bool host_read_dialog_template(const BYTE *data, size_t size, HostDialogTemplate &out);

#endif
