// The dialog manager: classic dialog templates and modal dialogs, with their
// controls of the system classes (windows.h).
//
// Dialogs are laid out on the device's screen (screen.h). Dialog units turn
// into pixels with the base units of the dialog's font: a font of p points
// has (6p + 4) / 8 by (13p + 4) / 8 pixels, 6 x 13 for 8 points (whatever
// the face; this platform has one face). A dialog without
// DS_SETFONT uses 9 points. A dialog with a caption has a 20-pixel caption
// bar; a dialog frame (DS_MODALFRAME, WS_DLGFRAME, WS_THICKFRAME, or a
// caption) is 3 pixels wide, a plain WS_BORDER 1 pixel.
//
// A modal dialog takes each input from where the display chooses
// (display.h): the next scripted answer, a window, the terminal, or, with
// none of these, stderr, where it is written and ended as the Escape key
// ends it. Keys: Enter presses the
// default button, Escape sends IDCANCEL, a button's mnemonic letter presses
// that button, and any other key counts as Escape, so a key always answers.
// A scripted answer sends its button id as a command (whether or not the
// dialog has that button), presses the visible button whose label (without
// its "&") it names in any case ("close"), or, naming no such button, counts
// as Escape.
// When the dialog procedure does not end the dialog on the only input an
// unattended run can give, DialogBoxIndirectParamW returns -1 with the
// last-error code ERROR_CANCELLED instead of waiting for ever; so it does,
// without sending the procedure a command, when the interrupt check ends
// the wait (terminal.h).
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
// in order: "escape", "enter", a button id as text, or last "interrupt"
// when the wait was interrupted. R is the dialog's result, or -1.
#ifndef KESTRUNE_PLATFORM_DIALOGS_H
#define KESTRUNE_PLATFORM_DIALOGS_H

#include "host/window/geometry.h"
#include "user/readers.h"
#include "user/windows.h"

#include <string>
#include <vector>

// -1 with ERROR_INVALID_PARAMETER for a template that cannot be read, and
// -1 with ERROR_CANCELLED as described above; a dialog that ends leaves the
// last-error code as its procedure left it.
KESTRUNE_API INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const void *dialog_template,
                                             HWND owner, DLGPROC procedure, LPARAM param);
// FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that names no dialog.
KESTRUNE_API BOOL EndDialog(HWND dialog, INT_PTR result);
// 0 with ERROR_INVALID_WINDOW_HANDLE when the dialog does not exist; 0,
// setting nothing, when it has no control of that id. A control's id is
// its template's WORD: one written -1 has the id 65535.
KESTRUNE_API HWND GetDlgItem(HWND dialog, int id);
KESTRUNE_API int GetDlgCtrlID(HWND control);
// Dialog units to pixels by the dialog's base units: x and widths times the
// base width / 4, y and heights times the base height / 8, rounded to the
// nearest. FALSE with ERROR_INVALID_WINDOW_HANDLE for a handle that names
// no dialog.
KESTRUNE_API BOOL MapDialogRect(HWND dialog, RECT *rect);

// The reader of classic dialog templates.
struct host_dialog_item {
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
    WORD id;
    host_resource_id window_class;
    host_resource_id title;
    std::vector<BYTE> creation_data;
};

struct host_dialog_template {
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
    host_resource_id menu;
    host_resource_id window_class;
    std::u16string caption;
    WORD point_size;  // 0 without DS_SETFONT
    std::u16string face;
    std::vector<host_dialog_item> items;
};

// Reads a classic template (not the extended form) of at most `size` bytes.
// False when it is malformed, extended, or runs past `size`.
bool host_read_dialog_template(const BYTE *data, size_t size, host_dialog_template &out);

#endif
