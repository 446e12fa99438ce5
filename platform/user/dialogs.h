// The dialog manager: classic dialog templates and modal dialogs, with their
// controls of the system classes (windows.h), laid out on the device's
// screen (screen.h). A modal dialog takes each input where the display
// chooses (display.h); its keys and answers, the unattended end and its
// transcript record are in docs/kestrune.md (#where-boxes-and-dialogs-appear,
// #the-transcript).
#ifndef KESTRUNE_PLATFORM_DIALOGS_H
#define KESTRUNE_PLATFORM_DIALOGS_H

#include "host/window/geometry.h"
#include "user/readers.h"
#include "user/windows.h"

#include <string>
#include <vector>

// -1 with ERROR_INVALID_PARAMETER for a template that cannot be read, and
// -1 with ERROR_CANCELLED for a dialog that an unattended run's input does
// not end or whose wait the interrupt check ends (interrupt.h); a dialog
// that ends leaves the last-error code as its procedure left it.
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
