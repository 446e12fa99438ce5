// The dialog manager: the template reader, then a modal dialog as created
// from its template, run until it ends, and recorded.
#include "user/wintable.h"

#include "base/errors.h"
#include "base/nothrow.h"
#include "host/transcript.h"
#include "user/resources.h"
#include "user/screen.h"

namespace {

// Rounds to the nearest whole number, with halves going away from zero: 7 * 6 / 4 is 10.5 and
// gives 11, and -7 gives -11. The product is formed in 64 bits so it cannot overflow. The
// denominator must be positive.
LONG mul_div(LONG value, LONG numerator, LONG denominator)
{
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    long long q = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<LONG>(q);
}

// The base units of a dialog font of `points` points, whatever the face
// (this platform has one): 6 x 13 pixels for 8 points. A dialog without
// DS_SETFONT uses 9 points.
void base_units(WORD points, LONG &x, LONG &y)
{
    x = (6 * static_cast<LONG>(points) + 4) / 8;
    y = (13 * static_cast<LONG>(points) + 4) / 8;
    if (x < 1)
        x = 1;
    if (y < 1)
        y = 1;
}

// The dialog manager gives the focus: an edit control gets its whole text
// selected, as the platform does when focus moves by the dialog manager.
void dialog_set_focus(HWND control)
{
    host_window *c = window_of(control);
    if (c == nullptr)
        return;
    if (c->atom == ATOM_EDIT) {
        c->sel_start = 0;
        c->sel_end = c->text.size();
    }
    SetFocus(control);
}

// Gives 0 when no child is a visible, enabled tab stop; run_dialog then leaves the focus alone.
HWND first_tab_stop(const host_window &d)
{
    for (HWND child : d.children) {
        host_window *c = window_of(child);
        if (c != nullptr && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE)
            && !(c->style & WS_DISABLED))
            return child;
    }
    return 0;
}

}  // namespace

LRESULT dialog_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    host_window *d = window_of(window);
    DLGPROC procedure = d->procedure;
    // The dialog's own procedure sees each message first, and a nonzero return is the final
    // answer. The handling below runs only when it returns zero or there is no procedure.
    INT_PTR handled = procedure ? procedure(window, message, wparam, lparam) : FALSE;
    if (handled)
        return handled;
    // The procedure may have destroyed the dialog, so the earlier pointer is not trusted and the
    // handle is looked up again.
    d = window_of(window);
    if (d == nullptr)
        return 0;
    switch (message) {
    case WM_SETTEXT:
        d->text = text_in(lparam);
        return TRUE;
    case WM_GETTEXT:
        return copy_text_out(d->text, wparam, lparam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(d->text.size());
    case DM_GETDEFID:
        for (HWND child : d->children) {
            host_window *c = window_of(child);
            // The first default button in tab order is taken, visible or not. The mask keeps a
            // sign-extended negative id from spilling into the high word, where DC_HASDEFID goes.
            if (c != nullptr && c->atom == ATOM_BUTTON && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return static_cast<LRESULT>(static_cast<DWORD>(c->id & 0xFFFF) | (DC_HASDEFID << 16));
        }
        // Without a default button the answer is IDOK, even if no control has that id.
        return static_cast<LRESULT>(IDOK | (DC_HASDEFID << 16));
    case WM_CLOSE:
        // Closing only sends a Cancel command. The dialog stays open until its procedure calls
        // EndDialog.
        return SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    default:
        return 0;
    }
}

bool host_read_dialog_template(const BYTE *data, size_t size, host_dialog_template &out)
{
    // A null pointer starts the reader in its failed state. On a false return, `out` may be partly
    // filled and must not be used.
    host_reader r{data, size, 0, data != nullptr};
    WORD count = 0, x = 0, y = 0, cx = 0, cy = 0;
    out.items.clear();
    out.point_size = 0;
    out.face.clear();
    if (!host_read_dword(r, out.style) || !host_read_dword(r, out.ex_style))
        return false;
    // The extended form starts with the version 1 and the signature 0xFFFF.
    if ((out.style & 0xFFFF0000) == 0xFFFF0000 && (out.style & 0xFFFF) == 1)
        return false;
    // The conditions run left to right, so their order is the order of the fields in the template
    // and must not change.
    if (!host_read_word(r, count) || !host_read_word(r, x) || !host_read_word(r, y)
        || !host_read_word(r, cx) || !host_read_word(r, cy) || !host_read_id(r, out.menu)
        || !host_read_id(r, out.window_class) || !host_read_text(r, out.caption))
        return false;
    // Positions are signed although they are read as unsigned words: 0xFFF6 means -10.
    out.x = static_cast<short>(x);
    out.y = static_cast<short>(y);
    out.cx = static_cast<short>(cx);
    out.cy = static_cast<short>(cy);
    // The font fields exist only with DS_SETFONT. Reading them without it would consume the start
    // of the first item.
    if ((out.style & DS_SETFONT) && (!host_read_word(r, out.point_size) || !host_read_text(r, out.face)))
        return false;
    for (WORD i = 0; i < count; i++) {
        host_dialog_item item{};
        WORD extra = 0;
        // Each item starts on a dword boundary, so the padding after the variable-length texts and
        // data is skipped first.
        if (!host_read_align(r) || !host_read_dword(r, item.style) || !host_read_dword(r, item.ex_style)
            || !host_read_word(r, x) || !host_read_word(r, y) || !host_read_word(r, cx)
            || !host_read_word(r, cy) || !host_read_word(r, item.id)
            || !host_read_id(r, item.window_class) || !host_read_id(r, item.title)
            || !host_read_word(r, extra))
            return false;
        item.x = static_cast<short>(x);
        item.y = static_cast<short>(y);
        item.cx = static_cast<short>(cx);
        item.cy = static_cast<short>(cy);
        // The creation data must fit in the bytes that remain, or the copy would run past the end.
        // Subtracting avoids a sum that could overflow.
        if (extra > r.size - r.at)
            return false;
        item.creation_data.assign(r.data + r.at, r.data + r.at + extra);
        r.at += extra;
        out.items.push_back(std::move(item));
    }
    return r.ok;
}

namespace {

// The dialog and its controls as its template describes them, laid out on
// the device's screen: the dialog's handle, or 0 with the last-error code set
// (ERROR_INVALID_PARAMETER when the template cannot be read).
HWND create_dialog(const void *dialog_template, HWND owner, DLGPROC procedure)
{
    host_dialog_template t;
    size_t room = 0x10000;
    host_resource_room(dialog_template, room);
    if (!host_read_dialog_template(static_cast<const BYTE *>(dialog_template), room, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG bx = 0, by = 0;
    base_units((t.style & DS_SETFONT) ? t.point_size : 9, bx, by);
    LONG frame = frame_of(t.style), caption = caption_of(t.style);
    LONG width = mul_div(t.cx, bx, 4) + 2 * frame;
    LONG height = mul_div(t.cy, by, 8) + 2 * frame + caption;
    LONG left = mul_div(t.x, bx, 4), top = mul_div(t.y, by, 8);
    host_window *o = window_of(owner);
    if (o != nullptr && !(t.style & DS_ABSALIGN)) {
        LONG ox = 0, oy = 0;
        client_origin(*o, ox, oy);
        left += ox;
        top += oy;
    }
    if (t.style & DS_CENTER) {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        left = area.left + (area.right - area.left - width) / 2;
        top = area.top + (area.bottom - area.top - height) / 2;
    }
    host_window d{};
    d.is_dialog = true;
    d.base_x = bx;
    d.base_y = by;
    d.parent = 0;
    d.style = t.style;
    d.rect = RECT{left, top, left + width, top + height};
    d.text = t.caption;
    d.procedure = procedure;
    HWND dialog = new_window(d);
    if (dialog == 0)
        return 0;
    for (const host_dialog_item &item : t.items) {
        host_window c{};
        c.parent = dialog;
        c.atom = item.window_class.is_ordinal ? item.window_class.ordinal : 0;
        c.class_name = item.window_class.text;
        c.style = item.style;
        // The template's WORD, as it is: a control of id -1 has the id 65535.
        c.id = item.id;
        LONG cl = mul_div(item.x, bx, 4), ct = mul_div(item.y, by, 8);
        c.rect = RECT{cl, ct, cl + mul_div(item.cx, bx, 4), ct + mul_div(item.cy, by, 8)};
        if (!item.title.is_ordinal)
            c.text = item.title.text;
        HWND control = new_window(c);
        if (control == 0) {
            destroy_dialog(dialog);
            return 0;
        }
        window_of(dialog)->children.push_back(control);
    }
    return dialog;
}

// WM_INITDIALOG, the focus and the messages posted meanwhile, then the modal
// loop until the dialog ends: its result, or -1 with `unanswered` set when
// no further input can come and the dialog has not ended. The answers given
// go to `inputs`.
INT_PTR run_dialog(HWND dialog, LPARAM param, std::string &shown, std::vector<std::string> &inputs,
                   bool &unanswered)
{
    HWND first = first_tab_stop(*window_of(dialog));
    LRESULT init = SendMessageW(dialog, WM_INITDIALOG, static_cast<WPARAM>(first), param);
    // A nonzero answer asks for the default focus; zero means the procedure has dealt with it. It
    // may also have ended or destroyed the dialog by now, so both are checked.
    if (init && first != 0 && window_of(dialog) != nullptr && !window_of(dialog)->ended)
        dialog_set_focus(first);
    deliver_posted();
    // Taken after the posted messages have run, so the record shows what the user would see first.
    shown = dialog_snapshot(dialog);
    bool on_terminal = false;
    INT_PTR result = -1;
    unanswered = false;
    for (;;) {
        host_window *w = window_of(dialog);
        if (w == nullptr)
            break;
        // EndDialog only sets a flag, which is noticed here. A dialog ended during WM_INITDIALOG
        // therefore never asks for input.
        if (w->ended) {
            result = w->result;
            break;
        }
        std::string input;
        bool last = false;
        UINT message = WM_COMMAND;
        WPARAM command = next_command(dialog, on_terminal, input, last, message);
        inputs.push_back(input);
        if (input == "interrupt") {
            // The wait was interrupted: the dialog goes, and no command
            // reaches its procedure.
            unanswered = true;
            break;
        }
        w = window_of(dialog);
        if (message == WM_CLOSE) {
            SendMessageW(dialog, WM_CLOSE, 0, 0);
        } else {
            // The command goes out even when no control has this id, as with Escape in a dialog
            // without a Cancel button; the handle is then 0.
            HWND button = w != nullptr ? child_of(*w, LOWORD(command)) : 0;
            SendMessageW(dialog, WM_COMMAND, command, static_cast<LPARAM>(button));
        }
        deliver_posted();
        w = window_of(dialog);
        // No more input can come and the dialog is still open, so waiting on would loop forever.
        if (w != nullptr && !w->ended && last) {
            unanswered = true;
            break;
        }
    }
    return result;
}

// The dialog's transcript record (docs/kestrune.md#the-transcript).
void record_dialog(const std::string &created, const std::string &shown,
                   const std::vector<std::string> &inputs, INT_PTR result)
{
    // `created` and `shown` are already JSON and go in as they are; only the inputs need quoting.
    std::string record = "{\"kind\":\"dialog\",\"created\":" + created + ",\"shown\":" + shown
                         + ",\"input\":[";
    for (size_t i = 0; i < inputs.size(); i++) {
        if (i)
            record += ",";
        host_json_string(record, inputs[i]);
    }
    record += "],\"result\":" + std::to_string(result) + "}";
    host_display_record(record);
}

}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE, const void *dialog_template, HWND owner,
                                DLGPROC procedure, LPARAM param)
{
    HWND dialog = 0;
    if (!host_no_throw([&] { dialog = create_dialog(dialog_template, owner, procedure); }))
        return -1;
    if (dialog == 0)
        return -1;
    // Remembered before the dialog's messages can move the focus.
    HWND previous_focus = focus_window();
    INT_PTR result = -1;
    bool unanswered = false;
    // A dialog whose texts outgrow the memory left ends with -1 and
    // ERROR_NOT_ENOUGH_MEMORY; its windows go all the same.
    bool ran = host_no_throw([&] {
        // This snapshot comes before WM_INITDIALOG and shows the dialog as its template describes
        // it; run_dialog takes the second one afterwards.
        std::string created = dialog_snapshot(dialog);
        std::string shown;
        std::vector<std::string> inputs;
        result = run_dialog(dialog, param, shown, inputs, unanswered);
        record_dialog(created, shown, inputs, result);
    });
    // The failure may have come after run_dialog had set both values, for instance while
    // recording. Clearing `unanswered` also keeps ERROR_CANCELLED from replacing the memory error.
    if (!ran) {
        result = -1;
        unanswered = false;
    }
    // Guarded separately, so a failure here cannot skip destroying the windows below.
    host_no_throw([&] { end_display(dialog); });
    destroy_dialog(dialog);
    // The dialog's procedure may have destroyed the window that had the focus before, so it is
    // looked up first.
    if (previous_focus != 0 && window_of(previous_focus) != nullptr)
        restore_focus(previous_focus);
    // Set last, so the cleanup above cannot overwrite it. A procedure may itself end with -1, and
    // this code marks the unanswered case.
    if (unanswered)
        SetLastError(ERROR_CANCELLED);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    host_window *d = window_of(dialog);
    if (d == nullptr || !d->is_dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Nothing is destroyed here, so the procedure can go on using the dialog until it returns. A
    // second call before run_dialog looks again replaces the result.
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    host_window *d = existing_window(dialog);
    if (d == nullptr)
        return 0;
    // A dialog without that control: a lookup, which sets nothing.
    return child_of(*d, id);
}

int GetDlgCtrlID(HWND control)
{
    host_window *c = existing_window(control);
    // A result of 0 means either no such window or a control whose id is 0.
    return c ? c->id : 0;
}

BOOL MapDialogRect(HWND dialog, RECT *rect)
{
    host_window *d = existing_window(dialog);
    if (d == nullptr || !d->is_dialog) {
        if (d != nullptr)
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    rect->left = mul_div(rect->left, d->base_x, 4);
    rect->right = mul_div(rect->right, d->base_x, 4);
    rect->top = mul_div(rect->top, d->base_y, 8);
    rect->bottom = mul_div(rect->bottom, d->base_y, 8);
    return TRUE;
}
