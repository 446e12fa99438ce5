// The dialog manager: windows of dialogs and their controls, messages, the
// modal loop, geometry, and the dialog's host display.
#include "dialogs.h"

#include "display.h"
#include "errors.h"
#include "messagebox.h"
#include "text.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <strings.h>
#include <unistd.h>

namespace {

// Runs modal dialogs without a window system: a template becomes window records, and input is a
// scripted answer, a terminal key or an implied Escape. DialogBoxIndirectParamW creates the
// windows, sends WM_INITDIALOG, then turns each input into a WM_COMMAND until EndDialog is called
// or input runs out, and records the run as JSON. The functions share `windows`, `posted` and
// `focused` without locks, so calls belong on one thread. Adding a window can move the records, so
// a HostWindow pointer must be looked up again after any call that may open a dialog.
struct HostWindow {
    // Cleared by destroy_dialog. The record itself stays in `windows`, so the handle of a gone
    // window is not given to a new one.
    bool alive;
    bool is_dialog;
    // 0 for a dialog, even one with an owner: the owner's origin is already added into the
    // dialog's `rect`.
    HWND parent;
    WORD atom;  // ATOM_BUTTON, ATOM_EDIT, ATOM_STATIC; 0 for a dialog or a named class
    std::u16string class_name;
    DWORD style;
    int id;
    RECT rect;  // in the parent's client coordinates; screen for a dialog
    std::u16string text;
    // Offsets into `text` in UTF-16 units. sel_start may be the greater of the two, so code that
    // needs a range sorts them first.
    size_t sel_start, sel_end;
    DLGPROC procedure;
    // Set by EndDialog and looked at by the modal loop between inputs, which then returns
    // `result`.
    bool ended;
    INT_PTR result;
    HWND focus;
    std::vector<HWND> children;
};

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

std::vector<HostWindow> windows;
// One queue serves all dialogs, so the loop of a nested dialog also delivers messages posted to
// the outer one.
std::deque<PostedMessage> posted;
HWND focused = 0;
HCURSOR current_cursor = 0;

// A window's handle is this base plus its place in `windows` plus one: the first window is
// 0x00A00001.
const HANDLE window_base = 0x00A00000;
const HANDLE cursor_base = 0x00C00000;

HostWindow *window_of(HWND window)
{
    // Since handles count from one, a difference equal to windows.size() is the last window and
    // still valid. A failed lookup overwrites the last-error code, even where the caller merely
    // probes for a window.
    if (window <= window_base || window - window_base > windows.size()
        || !windows[window - window_base - 1].alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return &windows[window - window_base - 1];
}

LONG mul_div(LONG value, LONG numerator, LONG denominator)
{
    // The product is taken in 64 bits, and half the divisor is added away from zero, so the result
    // is rounded to the nearest and not cut off. With a divisor of 4, 5 * 7 = 35 gives 37 / 4 = 9,
    // and -35 gives -9. The divisor must be positive.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    long long q = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<LONG>(q);
}

void base_units(WORD points, LONG &x, LONG &y)
{
    // Average character width and height in pixels for a font size, rounded to the nearest. For 9
    // points they are 58 / 8 = 7 and 121 / 8 = 15. The lower limit of 1 keeps a size of 0 from
    // collapsing the dialog.
    x = (6 * static_cast<LONG>(points) + 4) / 8;
    y = (13 * static_cast<LONG>(points) + 4) / 8;
    if (x < 1)
        x = 1;
    if (y < 1)
        y = 1;
}

LONG frame_of(DWORD style)
{
    if ((style & (DS_MODALFRAME | WS_DLGFRAME | WS_THICKFRAME)) != 0)
        return HOST_DIALOG_FRAME;
    return (style & WS_BORDER) ? 1 : 0;
}

LONG caption_of(DWORD style)
{
    // All bits of WS_CAPTION must be set; a style with just some of them has no caption.
    return (style & WS_CAPTION) == WS_CAPTION ? HOST_CAPTION_HEIGHT : 0;
}

// The screen position of a window's client area.
void client_origin(const HostWindow &w, LONG &x, LONG &y)
{
    x = w.rect.left;
    y = w.rect.top;
    // Only dialogs have a frame and caption here; a control's client area is its whole rectangle.
    // GetClientRect makes the same distinction, and the two must stay in step.
    if (w.is_dialog) {
        LONG frame = frame_of(w.style);
        x += frame;
        y += frame + caption_of(w.style);
    }
    if (w.parent != 0) {
        HostWindow *p = window_of(w.parent);
        if (p != nullptr) {
            LONG px = 0, py = 0;
            // Recursion adds up the origins of the parents until a window without a parent is
            // reached, whose `rect` is in screen coordinates.
            client_origin(*p, px, py);
            x += px;
            y += py;
        }
    }
}

RECT screen_rect(const HostWindow &w)
{
    // The window's own frame is not added, unlike in client_origin: only the parent's client
    // origin turns `rect` into screen coordinates.
    RECT r = w.rect;
    if (w.parent != 0) {
        HostWindow *p = window_of(w.parent);
        if (p != nullptr) {
            LONG px = 0, py = 0;
            client_origin(*p, px, py);
            r.left += px;
            r.right += px;
            r.top += py;
            r.bottom += py;
        }
    }
    return r;
}

HWND new_window(const HostWindow &w)
{
    // The push may reallocate `windows`, which makes every HostWindow pointer and reference held
    // by callers stale.
    windows.push_back(w);
    return window_base + static_cast<HANDLE>(windows.size());
}

void destroy_dialog(HWND dialog)
{
    HostWindow *d = window_of(dialog);
    if (d == nullptr)
        return;
    std::vector<HWND> children = d->children;
    // Children are marked dead before their dialog, and the focus is cleared whenever its holder
    // goes, so `focused` does not keep the handle of a window destroyed here.
    for (HWND child : children) {
        HostWindow *c = window_of(child);
        if (c != nullptr)
            c->alive = false;
        if (focused == child)
            focused = 0;
    }
    d = window_of(dialog);
    d->alive = false;
    if (focused == dialog)
        focused = 0;
    // Messages posted to windows that are gone are dropped.
    std::deque<PostedMessage> kept;
    // Runs after the windows are marked dead, because window_of is what tells which messages to
    // drop. Messages for other dialogs keep their order.
    for (const PostedMessage &m : posted) {
        if (window_of(m.window) != nullptr)
            kept.push_back(m);
    }
    posted.swap(kept);
}

size_t clamp_position(intptr_t value, size_t length)
{
    // A negative position means the end of the text, as does one beyond it. EM_SETSEL with 0 and
    // -1 thus selects everything.
    if (value < 0 || static_cast<size_t>(value) > length)
        return length;
    return static_cast<size_t>(value);
}

LRESULT copy_text_out(const std::u16string &text, WPARAM room, LPARAM buffer)
{
    LPWSTR out = reinterpret_cast<LPWSTR>(buffer);
    if (out == nullptr || room == 0)
        return 0;
    // `room` counts units including the terminator: "hello" with room for 4 is cut to "hel", and 3
    // is returned.
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

std::u16string text_in(LPARAM text)
{
    LPCWSTR p = reinterpret_cast<LPCWSTR>(text);
    return p ? std::u16string(p, host_wcslen(p)) : std::u16string();
}

// What the system classes do with a message.
LRESULT control_message(HWND window, HostWindow &w, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SETTEXT:
        w.text = text_in(lparam);
        // The old offsets might lie beyond the new text, so the selection goes back to the start.
        w.sel_start = w.sel_end = 0;
        return TRUE;
    case WM_GETTEXT:
        return copy_text_out(w.text, wparam, lparam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w.text.size());
    default:
        break;
    }
    if (w.atom == ATOM_EDIT) {
        switch (message) {
        case EM_SETSEL: {
            intptr_t start = static_cast<intptr_t>(wparam);
            if (start == -1) {
                w.sel_start = w.sel_end;  // deselect, the caret stays
                return 0;
            }
            // Start and end are stored as given, without sorting. A start of 5 and an end of 2 are
            // kept, and EM_GETSEL reports them as 2 and 5.
            w.sel_start = clamp_position(start, w.text.size());
            w.sel_end = clamp_position(lparam, w.text.size());
            return 0;
        }
        case EM_GETSEL: {
            size_t lo = w.sel_start < w.sel_end ? w.sel_start : w.sel_end;
            size_t hi = w.sel_start < w.sel_end ? w.sel_end : w.sel_start;
            if (wparam != 0)
                *reinterpret_cast<DWORD *>(wparam) = static_cast<DWORD>(lo);
            if (lparam != 0)
                *reinterpret_cast<DWORD *>(lparam) = static_cast<DWORD>(hi);
            // The result holds 16 bits of each position, so 2 and 5 give 0x00050002. The DWORDs
            // written through the pointers hold 32 bits.
            return static_cast<LRESULT>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
        }
        case EM_REPLACESEL: {
            size_t lo = w.sel_start < w.sel_end ? w.sel_start : w.sel_end;
            size_t hi = w.sel_start < w.sel_end ? w.sel_end : w.sel_start;
            std::u16string insert = text_in(lparam);
            // Replaces the selected range, or inserts at the caret when it is empty. In "abcdef"
            // with 2 to 4 selected, inserting "X" gives "abXef" with the caret at 3.
            w.text.replace(lo, hi - lo, insert);
            w.sel_start = w.sel_end = lo + insert.size();
            return 0;
        }
        case EM_SETREADONLY:
            if (wparam)
                w.style |= ES_READONLY;
            else
                w.style &= ~static_cast<DWORD>(ES_READONLY);
            return TRUE;
        default:
            return 0;
        }
    }
    if (w.atom == ATOM_BUTTON && message == BM_CLICK) {
        // The click runs the parent's procedure before it returns. That may open a dialog and move
        // the records, so what is needed from `w` is read first and `w` is not used afterwards.
        HWND parent = w.parent;
        WPARAM command = MAKEWPARAM(w.id, BN_CLICKED);
        return SendMessageW(parent, WM_COMMAND, command, static_cast<LPARAM>(window));
    }
    return 0;
}

LRESULT dialog_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // SendMessageW has just checked the handle, so this lookup succeeds.
    HostWindow *d = window_of(window);
    DLGPROC procedure = d->procedure;
    // The dialog's procedure sees every message first. A result other than 0 is returned as the
    // answer, and the default handling below is skipped.
    INT_PTR handled = procedure ? procedure(window, message, wparam, lparam) : FALSE;
    if (handled)
        return handled;
    // The procedure may have opened another dialog and so moved the records; the earlier pointer
    // must not be used.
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
        // The first button with the default style wins. Its id goes into the low word and
        // DC_HASDEFID into the high word.
        for (HWND child : d->children) {
            HostWindow *c = window_of(child);
            if (c != nullptr && c->atom == ATOM_BUTTON && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                return static_cast<LRESULT>(static_cast<DWORD>(c->id & 0xFFFF) | (DC_HASDEFID << 16));
        }
        // Without a default button the answer is IDOK, so the Enter key still leads to a command.
        return static_cast<LRESULT>(IDOK | (DC_HASDEFID << 16));
    case WM_CLOSE:
        // Closing is offered to the procedure as a cancel command; the dialog stays open unless
        // the procedure calls EndDialog.
        return SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    default:
        return 0;
    }
}

// The dialog manager gives the focus: an edit control gets its whole text
// selected, as the platform does when focus moves by the dialog manager.
void dialog_set_focus(HWND control)
{
    HostWindow *c = window_of(control);
    if (c == nullptr)
        return;
    if (c->atom == ATOM_EDIT) {
        c->sel_start = 0;
        c->sel_end = c->text.size();
    }
    // The selection is made here because SetFocus moves the focus alone. A program calling
    // SetFocus itself keeps the selection it had.
    SetFocus(control);
}

HWND first_tab_stop(const HostWindow &d)
{
    // Children stand in template order, which is therefore the tab order. Hidden and disabled
    // controls are passed over, and 0 means that no control can take the focus.
    for (HWND child : d.children) {
        HostWindow *c = window_of(child);
        if (c != nullptr && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE)
            && !(c->style & WS_DISABLED))
            return child;
    }
    return 0;
}

void deliver_posted(void)
{
    while (!posted.empty()) {
        // The message is copied and removed before it is sent, since its handler may post more or
        // run a nested loop on the same queue. Messages posted meanwhile are delivered before this
        // returns.
        PostedMessage m = posted.front();
        posted.pop_front();
        if (window_of(m.window) != nullptr)
            SendMessageW(m.window, m.message, m.wparam, m.lparam);
    }
}

const char *class_text(const HostWindow &w)
{
    switch (w.atom) {
    case ATOM_BUTTON: return "button";
    case ATOM_EDIT: return "edit";
    case ATOM_STATIC: return "static";
    case ATOM_LISTBOX: return "listbox";
    case ATOM_SCROLLBAR: return "scrollbar";
    case ATOM_COMBOBOX: return "combobox";
    default: return nullptr;
    }
}

void json_rect(std::string &out, const RECT &r)
{
    out += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right)
           + "," + std::to_string(r.bottom) + "]";
}

std::string snapshot(HWND dialog)
{
    HostWindow *d = window_of(dialog);
    std::string out = "{\"caption\":";
    // A dialog that is gone becomes the JSON value null, which keeps the record around it well
    // formed.
    if (d == nullptr)
        return "null";
    host_json_string(out, host_utf8_from_wide(d->text.c_str()));
    out += ",\"style\":" + std::to_string(d->style) + ",\"rect\":";
    json_rect(out, d->rect);
    RECT client{};
    GetClientRect(dialog, &client);
    LONG cx = 0, cy = 0;
    client_origin(*d, cx, cy);
    out += ",\"client\":";
    // The client rectangle starts at 0,0, so its right and bottom are the width and height to add
    // to the screen origin.
    json_rect(out, RECT{cx, cy, cx + client.right, cy + client.bottom});
    HostWindow *f = window_of(focused);
    out += ",\"focus\":";
    // The focus is named by control id, and only if the focused window belongs to this dialog;
    // otherwise it is null.
    out += (f != nullptr && f->parent == dialog) ? std::to_string(f->id) : std::string("null");
    out += ",\"controls\":[";
    bool first = true;
    for (HWND child : d->children) {
        HostWindow *c = window_of(child);
        if (c == nullptr)
            continue;
        if (!first)
            out += ",";
        first = false;
        out += "{\"id\":" + std::to_string(c->id) + ",\"class\":";
        const char *name = class_text(*c);
        // A system class has a fixed name; a control of a named class is written with the name
        // from its template.
        host_json_string(out, name ? std::string(name) : host_utf8_from_wide(c->class_name.c_str()));
        out += ",\"style\":" + std::to_string(c->style) + ",\"rect\":";
        json_rect(out, screen_rect(*c));
        out += ",\"text\":";
        host_json_string(out, host_utf8_from_wide(c->text.c_str()));
        // The offsets are written as stored, so the first may be greater than the second.
        if (c->atom == ATOM_EDIT)
            out += ",\"sel\":[" + std::to_string(c->sel_start) + "," + std::to_string(c->sel_end) + "]";
        out += "}";
    }
    out += "]}";
    return out;
}

// A button's label without its mnemonic marks, and the mnemonic letter.
std::string button_label(const std::u16string &text, char &mnemonic)
{
    std::u16string plain;
    mnemonic = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // A mark is dropped and the character after it kept. "Save && &Quit" becomes "Save & Quit"
        // with the letter q, because a doubled mark stands for itself. A mark at the very end has
        // nothing to point at and stays in the label.
        if (text[i] == '&' && i + 1 < text.size()) {
            i++;
            if (text[i] != '&' && mnemonic == 0 && text[i] < 0x80)
                mnemonic = static_cast<char>(text[i]);
        }
        plain += text[i];
    }
    // Without a marked letter the first character serves, so "Cancel" answers to c.
    if (mnemonic == 0 && !plain.empty() && plain[0] < 0x80)
        mnemonic = static_cast<char>(plain[0]);
    // Letters are lowered here as command_for_key lowers the key, so the two can be compared
    // directly.
    if (mnemonic >= 'A' && mnemonic <= 'Z')
        mnemonic = static_cast<char>(mnemonic + 32);
    return host_utf8_from_wide(plain.c_str());
}

// The dialog as text: caption, then each visible control in tab order.
std::string drawing(HWND dialog, bool interactive)
{
    HostWindow *d = window_of(dialog);
    std::string caption = host_terminal_safe(host_utf8_from_wide(d->text.c_str()));
    std::string out = "\n=== " + caption + " ===\n";
    // Buttons are gathered apart and written on one line below the rule, wherever they stand among
    // the other controls. The default one appears as [<OK>], the others as [ OK ].
    std::string buttons, hint;
    std::string default_label;
    for (HWND child : d->children) {
        HostWindow *c = window_of(child);
        if (c == nullptr || !(c->style & WS_VISIBLE))
            continue;
        std::string text = host_terminal_safe(host_utf8_from_wide(c->text.c_str()));
        if (c->atom == ATOM_BUTTON) {
            char mnemonic = 0;
            std::string label = host_terminal_safe(button_label(c->text, mnemonic));
            bool is_default = (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            buttons += is_default ? "[<" + label + ">] " : "[ " + label + " ] ";
            if (is_default)
                default_label = label;
        } else if (c->atom == ATOM_EDIT) {
            out += text;
            if (text.empty() || text.back() != '\n')
                out += "\n";
        } else if (!text.empty()) {
            out += text + "\n";
        }
    }
    out += "---\n";
    if (!buttons.empty())
        out += buttons + "\n";
    if (interactive) {
        out += default_label.empty() ? "(Escape: cancel)" : "(Enter: " + default_label + ", Escape: cancel)";
        out += "\n";
    } else {
        out += "(no terminal: ended as by the Escape key)\n";
    }
    return out;
}

// Turns one key into the command it gives; 0 when there is none.
WPARAM command_for_key(HWND dialog, int key)
{
    if (key == HOST_KEY_ENTER) {
        // Asking by message lets the dialog's procedure name its own default; without an answer
        // from it, dialog_message looks for the default button.
        LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        return MAKEWPARAM(LOWORD(def), BN_CLICKED);
    }
    if (key >= 'A' && key <= 'Z')
        key += 32;
    HostWindow *d = window_of(dialog);
    // The lower limit matters: button_label gives 0 for a button without a letter, and a key of 0
    // must not match it.
    if (key > 0 && key < 0x80 && d != nullptr) {
        for (HWND child : d->children) {
            HostWindow *c = window_of(child);
            if (c == nullptr || c->atom != ATOM_BUTTON || !(c->style & WS_VISIBLE))
                continue;
            char mnemonic = 0;
            button_label(c->text, mnemonic);
            // When several buttons share a letter, the first visible one in template order is
            // pressed.
            if (mnemonic == key)
                return MAKEWPARAM(c->id, BN_CLICKED);
        }
    }
    // A key matching no button's letter counts as cancel, so every key yields a command.
    return MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

// The id of the visible button whose label (its mnemonic mark removed) is
// `word`, in any case; -1 when there is none.
int button_named(HWND dialog, const char *word)
{
    HostWindow *d = window_of(dialog);
    for (size_t i = 0; d != nullptr && i < d->children.size(); i++) {
        HostWindow *c = window_of(d->children[i]);
        if (c == nullptr || c->atom != ATOM_BUTTON || !(c->style & WS_VISIBLE))
            continue;
        char mnemonic = 0;
        // The id is cut to 16 bits so that a control whose id is -1 returns 65535 and is not
        // mistaken for "none".
        if (strcasecmp(button_label(c->text, mnemonic).c_str(), word) == 0)
            return c->id & 0xFFFF;
    }
    return -1;
}

// One answer: from the scripted answers, the terminal, or the Escape key of
// an unattended run. `last` is set when no further input can come.
WPARAM next_command(HWND dialog, bool &shown_on_terminal, std::string &input, bool &last)
{
    last = false;
    // Scripted answers come before the terminal, so a terminal key is read only when no answer is
    // left. `input` receives the form of the answer that goes into the record.
    const char *answer = host_display_next_answer();
    if (answer != nullptr) {
        int id = 0;
        switch (host_answer_kind(answer, id)) {
        case HOST_ANSWER_ENTER:
            input = "enter";
            return command_for_key(dialog, HOST_KEY_ENTER);
        case HOST_ANSWER_ESCAPE:
            break;
        case HOST_ANSWER_ID:
            input = std::to_string(id);
            // The id is used as given, whether or not the dialog has such a control; the command
            // is sent to the procedure either way.
            return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
        default:
            // A word presses the button with that label; any other counts
            // as a key the dialog does not take, which is Escape.
            id = button_named(dialog, answer);
            if (id >= 0) {
                input = std::to_string(id);
                return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
            }
            // A word that host_messagebox_word accepts is taken as Escape without a report.
            if (!host_messagebox_word(answer))
                host_display_bad_answer(answer, "the dialog takes it as Escape");
            break;
        }
        input = "escape";
        return MAKEWPARAM(IDCANCEL, BN_CLICKED);
    }
    int fd = host_display_terminal();
    if (fd >= 0) {
        // The dialog is drawn once, before the first key. The flag belongs to the caller, so later
        // keys for the same dialog do not draw it again.
        if (!shown_on_terminal) {
            host_terminal_write(fd, drawing(dialog, true));
            shown_on_terminal = true;
        }
        int key = host_terminal_read_key(fd);
        // No key can be read any more, so this cancel is the last command the dialog gets.
        if (key == HOST_KEY_NONE) {
            last = true;
            input = "escape";
            return MAKEWPARAM(IDCANCEL, BN_CLICKED);
        }
        WPARAM command = command_for_key(dialog, key);
        if (key == HOST_KEY_ENTER)
            input = "enter";
        else if (key == HOST_KEY_ESCAPE || LOWORD(command) == IDCANCEL)
            input = "escape";
        else
            input = std::to_string(LOWORD(command));
        return command;
    }
    host_write_all(2, drawing(dialog, false));
    // Without answers or a terminal a further call would give the same cancel again, so the loop
    // must stop after this one.
    last = true;
    input = "escape";
    return MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

}  // namespace

bool host_read_dialog_template(const BYTE *data, size_t size, HostDialogTemplate &out)
{
    // Null data starts the reader as not ok, which the final return passes on.
    HostReader r{data, size, 0, data != nullptr};
    WORD count = 0, x = 0, y = 0, cx = 0, cy = 0;
    // Cleared so that a reused `out` does not keep items or a font from an earlier template. After
    // a failure it may be partly filled and must not be used.
    out.items.clear();
    out.point_size = 0;
    out.face.clear();
    if (!host_read_dword(r, out.style) || !host_read_dword(r, out.ex_style))
        return false;
    // The extended form starts with the version 1 and the signature 0xFFFF.
    if ((out.style & 0xFFFF0000) == 0xFFFF0000 && (out.style & 0xFFFF) == 1)
        return false;
    // The order of the reads is the order of the fields in the template; a read moved or left out
    // would shift everything after it.
    if (!host_read_word(r, count) || !host_read_word(r, x) || !host_read_word(r, y)
        || !host_read_word(r, cx) || !host_read_word(r, cy) || !host_read_id(r, out.menu)
        || !host_read_id(r, out.window_class) || !host_read_text(r, out.caption))
        return false;
    // Coordinates are stored as 16-bit words but are signed: 0xFFFB is -5.
    out.x = static_cast<short>(x);
    out.y = static_cast<short>(y);
    out.cx = static_cast<short>(cx);
    out.cy = static_cast<short>(cy);
    // The font fields are present in the data only when DS_SETFONT is set; reading them regardless
    // would swallow the start of the first item.
    if ((out.style & DS_SETFONT) && (!host_read_word(r, out.point_size) || !host_read_text(r, out.face)))
        return false;
    for (WORD i = 0; i < count; i++) {
        HostDialogItem item{};
        WORD extra = 0;
        // Each item starts on an aligned offset, so the padding after the text or data before it
        // is skipped first.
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
        // Checked against the bytes that are left before any pointer is formed, so a false length
        // cannot make the copy run past the data.
        if (extra > r.size - r.at)
            return false;
        item.creation_data.assign(r.data + r.at, r.data + r.at + extra);
        r.at += extra;
        out.items.push_back(std::move(item));
    }
    return r.ok;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE, const void *dialog_template, HWND owner,
                                DLGPROC procedure, LPARAM param)
{
    HostDialogTemplate t;
    // The template comes without a size. 65536 bytes is the bound unless host_resource_room gives
    // another.
    size_t room = 0x10000;
    host_resource_room(dialog_template, room);
    if (!host_read_dialog_template(static_cast<const BYTE *>(dialog_template), room, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    LONG bx = 0, by = 0;
    // Template units are a quarter of the character width and an eighth of its height. Without a
    // font of its own the dialog is measured for 9 points, 7 by 15 pixels.
    base_units((t.style & DS_SETFONT) ? t.point_size : 9, bx, by);
    LONG frame = frame_of(t.style), caption = caption_of(t.style);
    // The template gives the size of the client area, so frame and caption are added around it. At
    // 9 points a cx of 100 becomes 175 pixels plus two frames.
    LONG width = mul_div(t.cx, bx, 4) + 2 * frame;
    LONG height = mul_div(t.cy, by, 8) + 2 * frame + caption;
    LONG left = mul_div(t.x, bx, 4), top = mul_div(t.y, by, 8);
    HostWindow *o = window_of(owner);
    // The position is relative to the owner's client area, unless DS_ABSALIGN makes it a screen
    // position or there is no owner.
    if (o != nullptr && !(t.style & DS_ABSALIGN)) {
        LONG ox = 0, oy = 0;
        client_origin(*o, ox, oy);
        left += ox;
        top += oy;
    }
    // Centring comes last and replaces the position worked out above, whatever the owner.
    if (t.style & DS_CENTER) {
        RECT area{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        left = area.left + (area.right - area.left - width) / 2;
        top = area.top + (area.bottom - area.top - height) / 2;
    }
    HostWindow d{};
    d.alive = true;
    d.is_dialog = true;
    d.parent = 0;
    d.style = t.style;
    d.rect = RECT{left, top, left + width, top + height};
    d.text = t.caption;
    d.procedure = procedure;
    // The dialog is created before its controls because each of them stores its handle as parent.
    HWND dialog = new_window(d);
    for (const HostDialogItem &item : t.items) {
        HostWindow c{};
        c.alive = true;
        c.parent = dialog;
        c.atom = item.window_class.is_ordinal ? item.window_class.ordinal : 0;
        c.class_name = item.window_class.text;
        c.style = item.style;
        // The id is taken as signed, so 0xFFFF in the template becomes -1.
        c.id = static_cast<short>(item.id);
        LONG cl = mul_div(item.x, bx, 4), ct = mul_div(item.y, by, 8);
        c.rect = RECT{cl, ct, cl + mul_div(item.cx, bx, 4), ct + mul_div(item.cy, by, 8)};
        if (!item.title.is_ordinal)
            c.text = item.title.text;
        HWND control = new_window(c);
        // Looked up afresh for each item, because new_window may just have moved the dialog's
        // record.
        window_of(dialog)->children.push_back(control);
    }
    // Taken before the procedure has seen any message, so the record shows the template's state
    // beside the one after initialization.
    std::string created = snapshot(dialog);
    // Saved before WM_INITDIALOG, whose handler may already move the focus.
    HWND previous_focus = focused;
    HWND first = first_tab_stop(*window_of(dialog));
    LRESULT init = SendMessageW(dialog, WM_INITDIALOG, static_cast<WPARAM>(first), param);
    // A result other than 0 leaves the focus to the dialog manager; 0 means the procedure has
    // placed it itself. Nothing is focused if the procedure has already ended the dialog.
    if (init && first != 0 && window_of(dialog) != nullptr && !window_of(dialog)->ended)
        dialog_set_focus(first);
    // Delivered before the second snapshot, so the effects of messages posted during
    // initialization are in it.
    deliver_posted();
    std::string shown = snapshot(dialog);
    std::vector<std::string> inputs;
    bool on_terminal = false;
    INT_PTR result = -1;
    bool unanswered = false;
    for (;;) {
        HostWindow *w = window_of(dialog);
        if (w == nullptr)
            break;
        // Checked before any input is asked for, so a dialog ended during WM_INITDIALOG returns
        // without using up an answer.
        if (w->ended) {
            result = w->result;
            break;
        }
        std::string input;
        bool last = false;
        WPARAM command = next_command(dialog, on_terminal, input, last);
        inputs.push_back(input);
        // The command carries the control's handle as a real click does, or 0 when no control has
        // that id.
        HWND button = GetDlgItem(dialog, LOWORD(command));
        SendMessageW(dialog, WM_COMMAND, command, static_cast<LPARAM>(button));
        deliver_posted();
        w = window_of(dialog);
        // The final input was sent and the procedure did not end the dialog. Going on would repeat
        // the same cancel for ever, so the dialog is given up with the result -1.
        if (w != nullptr && !w->ended && last) {
            unanswered = true;
            break;
        }
    }
    std::string record = "{\"kind\":\"dialog\",\"created\":" + created + ",\"shown\":" + shown
                         + ",\"input\":[";
    for (size_t i = 0; i < inputs.size(); i++) {
        if (i)
            record += ",";
        host_json_string(record, inputs[i]);
    }
    record += "],\"result\":" + std::to_string(result) + "}";
    host_display_record(record);
    destroy_dialog(dialog);
    // The focus goes back to where it was before the dialog, if that window still exists.
    if (previous_focus != 0 && window_of(previous_focus) != nullptr)
        focused = previous_focus;
    // Set last, because the lookups in destroy_dialog and above can overwrite the code. It tells
    // an unanswered dialog from one that ended with -1.
    if (unanswered)
        SetLastError(ERROR_CANCELLED);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    HostWindow *d = window_of(dialog);
    if (d == nullptr || !d->is_dialog)
        return FALSE;
    // The windows stay alive until the modal loop sees the flag, so the procedure can still read
    // its controls after this call. A second call replaces the result.
    d->ended = true;
    d->result = result;
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    HostWindow *d = window_of(dialog);
    if (d == nullptr)
        return 0;
    // If ids repeat, the first control in template order is returned.
    for (HWND child : d->children) {
        HostWindow *c = window_of(child);
        if (c != nullptr && c->id == id)
            return child;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

int GetDlgCtrlID(HWND control)
{
    HostWindow *c = window_of(control);
    return c ? c->id : 0;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The call is direct: the handler has finished when this returns, and it may send further
    // messages or open a dialog in between.
    HostWindow *w = window_of(window);
    if (w == nullptr)
        return 0;
    if (w->is_dialog)
        return dialog_message(window, message, wparam, lparam);
    return control_message(window, *w, message, wparam, lparam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window_of(window) == nullptr)
        return FALSE;
    // Only queued here; the message is delivered by a modal loop after initialization or after a
    // command.
    posted.push_back(PostedMessage{window, message, wparam, lparam});
    return TRUE;
}

HWND GetFocus(void)
{
    return window_of(focused) ? focused : 0;
}

HWND SetFocus(HWND window)
{
    HWND previous = GetFocus();
    // 0 is allowed and clears the focus. An invalid handle leaves it unchanged, and both that and
    // "no previous focus" return 0.
    if (window != 0 && window_of(window) == nullptr)
        return 0;
    focused = window;
    return previous;
}

BOOL GetWindowRect(HWND window, RECT *rect)
{
    HostWindow *w = window_of(window);
    if (w == nullptr || rect == nullptr)
        return FALSE;
    *rect = screen_rect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT *rect)
{
    HostWindow *w = window_of(window);
    if (w == nullptr || rect == nullptr)
        return FALSE;
    // The origin of a client area is 0,0 by definition, so only the size is worked out. A dialog
    // smaller than its frame and caption reads 0, not a negative size.
    LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (w->is_dialog) {
        LONG frame = frame_of(w->style);
        width -= 2 * frame;
        height -= 2 * frame + caption_of(w->style);
    }
    *rect = RECT{0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count)
{
    LONG fx = 0, fy = 0, tx = 0, ty = 0;
    if (from != HWND_DESKTOP) {
        HostWindow *f = window_of(from);
        if (f == nullptr)
            return 0;
        client_origin(*f, fx, fy);
    }
    if (to != HWND_DESKTOP) {
        HostWindow *t = window_of(to);
        if (t == nullptr)
            return 0;
        client_origin(*t, tx, ty);
    }
    // Every point moves by the distance between the two client origins; the desktop's is 0,0. From
    // a client area at 10,30 to the desktop, 10 and 30 are added.
    LONG dx = fx - tx, dy = fy - ty;
    for (UINT i = 0; points != nullptr && i < count; i++) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // 0 is also a proper result, when the origins coincide. Clearing the code lets a caller tell
    // that from a failed lookup.
    SetLastError(ERROR_SUCCESS);
    // Each offset is cut to 16 bits, so 10 and 30 give 0x001E000A and a negative offset stays in
    // its own half.
    return static_cast<int>((static_cast<DWORD>(dx) & 0xFFFF) | ((static_cast<DWORD>(dy) & 0xFFFF) << 16));
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    HostWindow *w = window_of(window);
    if (w == nullptr)
        return FALSE;
    // Coordinates have the same meaning as in `rect`: the parent's client area for a control, the
    // screen for a dialog. No message is sent to the window.
    w->rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, void *value, UINT)
{
    if (action != SPI_GETWORKAREA || value == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *static_cast<RECT *>(value) = RECT{0, HOST_BAR_HEIGHT, HOST_SCREEN_WIDTH, HOST_SCREEN_HEIGHT};
    return TRUE;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return HOST_SCREEN_WIDTH;
    case SM_CYSCREEN: return HOST_SCREEN_HEIGHT;
    default: return 0;
    }
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Only the system cursors exist on the host.
    if (instance != 0 || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // For an integer resource the pointer's value is the id itself and must not be read as text.
    WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32651) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // The handle keeps the id in its low part: 32512 gives 0x00C07F00.
    return cursor_base + id;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // The handle is stored unchecked; 0 means no cursor. The caller gets the previous one so that
    // it can put it back.
    HCURSOR previous = current_cursor;
    current_cursor = cursor;
    return previous;
}

HCURSOR host_current_cursor(void)
{
    return current_cursor;
}
