// The dialog's host display: its snapshot for the transcript, its drawing on
// the terminal or stderr, and its answers as commands.
#include "user/wintable.h"

#include "host/display.h"
#include "user/messagebox.h"
#include "host/window/presentation.h"
#include "base/text.h"

#include <strings.h>

namespace {

// Null means the class is not one of these; dialog_snapshot then writes the window's own class
// name.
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

// Writes the four edges, not a position and a size.
void json_rect(std::string &out, const RECT &r)
{
    out += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right)
           + "," + std::to_string(r.bottom) + "]";
}

// A button's label without its mnemonic marks, and the mnemonic letter.
std::string button_label(const std::u16string &text, char &mnemonic)
{
    std::u16string plain;
    mnemonic = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // A mark needs a character after it, so a final '&' stays as text. "&&" gives one '&' and
        // no mnemonic: "Save && E&xit" becomes "Save & Exit" with 'x'.
        if (text[i] == '&' && i + 1 < text.size()) {
            i++;
            // Only the first marked ASCII character counts, as the mnemonic is held in a single
            // char.
            if (text[i] != '&' && mnemonic == 0 && text[i] < 0x80)
                mnemonic = static_cast<char>(text[i]);
        }
        plain += text[i];
    }
    // A label without a usable mark answers to its first character, so "OK" gives 'o'.
    if (mnemonic == 0 && !plain.empty() && plain[0] < 0x80)
        mnemonic = static_cast<char>(plain[0]);
    // Lower case here matches command_for_key, which folds the typed key the same way before
    // comparing.
    if (mnemonic >= 'A' && mnemonic <= 'Z')
        mnemonic = static_cast<char>(mnemonic + 32);
    return host_utf8_from_wide(plain.c_str());
}

// The dialog as text: caption, then each visible control in tab order.
std::string drawing(HWND dialog, bool interactive)
{
    // The dialog must still exist; run_dialog checks that before it asks for each command.
    HostWindow *d = window_of(dialog);
    std::string caption = host_terminal_safe(host_utf8_from_wide(d->text.c_str()));
    std::string out = "\n=== " + caption + " ===\n";
    // Buttons are collected apart from the other controls, so they form one row below the line
    // wherever they stand in the tab order.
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
            // The default button appears as "[<OK>]", another one as "[ Cancel ]".
            buttons += is_default ? "[<" + label + ">] " : "[ " + label + " ] ";
            if (is_default)
                default_label = label;
        } else if (c->atom == ATOM_EDIT) {
            out += text;
            // An edit control takes a line even when empty, unlike the other controls below, and
            // gets a line end only when its text lacks one.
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
        // The hint names Enter only when a visible default button was found. Enter still gives a
        // command without one, because dialog_message answers DM_GETDEFID with IDOK.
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
    // The default is asked for by message, so the dialog's own procedure can name it. The id is
    // the low word of the answer; the high word carries DC_HASDEFID.
    if (key == HOST_KEY_ENTER) {
        LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        return MAKEWPARAM(LOWORD(def), BN_CLICKED);
    }
    if (key >= 'A' && key <= 'Z')
        key += 32;
    HostWindow *d = window_of(dialog);
    if (key > 0 && key < 0x80 && d != nullptr) {
        for (HWND child : d->children) {
            HostWindow *c = window_of(child);
            if (c == nullptr || c->atom != ATOM_BUTTON || !(c->style & WS_VISIBLE))
                continue;
            char mnemonic = 0;
            button_label(c->text, mnemonic);
            // When two visible buttons share a letter, the first in tab order wins.
            if (mnemonic == key)
                return MAKEWPARAM(c->id, BN_CLICKED);
        }
    }
    // A key that matches no visible button counts as Cancel, and so does any key once the dialog
    // is gone.
    return MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

// The id of the visible button whose label (its mnemonic mark removed) is
// `word`, in any case; -1 when there is none.
int button_named(HWND dialog, const char *word)
{
    HostWindow *d = window_of(dialog);
    // A dialog that no longer exists skips the loop and gives -1.
    for (size_t i = 0; d != nullptr && i < d->children.size(); i++) {
        HostWindow *c = window_of(d->children[i]);
        if (c == nullptr || c->atom != ATOM_BUTTON || !(c->style & WS_VISIBLE))
            continue;
        char mnemonic = 0;
        // create_dialog stores ids sign-extended, so an id of 0xFFFF is held as -1. The mask
        // returns it as 65535, which keeps it apart from the -1 that means no button.
        if (strcasecmp(button_label(c->text, mnemonic).c_str(), word) == 0)
            return c->id & 0xFFFF;
    }
    return -1;
}

}  // namespace

std::string dialog_snapshot(HWND dialog)
{
    HostWindow *d = window_of(dialog);
    std::string out = "{\"caption\":";
    // A dialog that is gone becomes the JSON value null, and the text begun above is dropped.
    if (d == nullptr)
        return "null";
    host_json_string(out, host_utf8_from_wide(d->text.c_str()));
    out += ",\"style\":" + std::to_string(d->style) + ",\"rect\":";
    json_rect(out, d->rect);
    RECT client{};
    GetClientRect(dialog, &client);
    LONG cx = 0, cy = 0;
    // GetClientRect measures from 0,0, so the client origin is added to get screen coordinates. An
    // origin of 10,30 and a client area of 200 by 100 give [10,30,210,130].
    client_origin(*d, cx, cy);
    out += ",\"client\":";
    json_rect(out, RECT{cx, cy, cx + client.right, cy + client.bottom});
    HostWindow *f = window_of(focus_window());
    out += ",\"focus\":";
    // The focus counts only when it is on a direct child of this dialog; a focus anywhere else is
    // written as null.
    out += (f != nullptr && f->parent == dialog) ? std::to_string(f->id) : std::string("null");
    out += ",\"controls\":[";
    bool first = true;
    for (HWND child : d->children) {
        HostWindow *c = window_of(child);
        if (c == nullptr)
            continue;
        // The comma depends on a flag rather than on the position in the list, because children
        // that no longer exist are skipped and the first one may be among them.
        if (!first)
            out += ",";
        first = false;
        out += "{\"id\":" + std::to_string(c->id) + ",\"class\":";
        const char *name = class_text(*c);
        host_json_string(out, name ? std::string(name) : host_utf8_from_wide(c->class_name.c_str()));
        out += ",\"style\":" + std::to_string(c->style) + ",\"rect\":";
        // Control rectangles are stored relative to the dialog's client area and written here in
        // screen coordinates, like the dialog's own.
        json_rect(out, screen_rect(*c));
        out += ",\"text\":";
        host_json_string(out, host_utf8_from_wide(c->text.c_str()));
        // The two ends are written as stored, so the first may be the larger.
        if (c->atom == ATOM_EDIT)
            out += ",\"sel\":[" + std::to_string(c->sel_start) + "," + std::to_string(c->sel_end) + "]";
        out += "}";
    }
    out += "]}";
    return out;
}

namespace {

// The dialog as the window presentation shows it (window.h), and what the
// user does next in its window, as a command.
WPARAM window_command(HWND dialog, std::string &input, UINT &message)
{
    HostWindow *d = window_of(dialog);
    std::string caption = host_utf8_from_wide(d->text.c_str());
    std::vector<std::string> texts;
    std::vector<kestwindow_control> controls;
    for (HWND child : d->children) {
        HostWindow *c = window_of(child);
        // A skipped child adds to neither list, which keeps `texts` and `controls` in step by
        // index.
        if (c == nullptr)
            continue;
        kestwindow_control k{};
        // For a button, the call also fills in k.mnemonic; for other controls it stays zero.
        texts.push_back(c->atom == ATOM_BUTTON ? button_label(c->text, k.mnemonic)
                                               : host_utf8_from_wide(c->text.c_str()));
        RECT r = screen_rect(*c);
        k.id = c->id;
        k.kind = c->atom == ATOM_BUTTON ? KESTWINDOW_BUTTON
                 : c->atom == ATOM_EDIT ? KESTWINDOW_EDIT
                 : c->atom == ATOM_STATIC ? KESTWINDOW_STATIC
                                          : KESTWINDOW_OTHER;
        k.style = c->style;
        k.rect = kestwindow_rect{r.left, r.top, r.right, r.bottom};
        k.is_default = c->atom == ATOM_BUTTON && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        k.visible = (c->style & WS_VISIBLE) != 0;
        // This style bit is read for every class, but it means multiline only on an edit control;
        // other classes use the same low bits for other things.
        k.multiline = (c->style & ES_MULTILINE) != 0;
        k.vscroll = (c->style & WS_VSCROLL) != 0;
        k.sel_start = c->sel_start;
        k.sel_end = c->sel_end;
        controls.push_back(k);
    }
    // The text pointers are set only after both lists are complete. Adding to `texts` can move its
    // strings, which would leave pointers taken earlier dangling.
    for (size_t i = 0; i < controls.size(); i++)
        controls[i].text = texts[i].c_str();
    RECT client{};
    GetClientRect(dialog, &client);
    LONG cx = 0, cy = 0;
    client_origin(*d, cx, cy);
    HostWindow *f = window_of(focus_window());
    // The view only points at the caption, the control array and its texts, so these locals must
    // outlive the input call below.
    kestwindow_dialog view{caption.c_str(),
                           kestwindow_rect{d->rect.left, d->rect.top, d->rect.right, d->rect.bottom},
                           kestwindow_rect{cx, cy, cx + client.right, cy + client.bottom},
                           caption_of(d->style) != 0,
                           caption_of(d->style) != 0 && (d->style & WS_SYSMENU) != 0,
                           frame_of(d->style),
                           f != nullptr && f->parent == dialog ? f->id : -1,
                           controls.size(),
                           controls.data()};
    int id = 0;
    switch (host_window_dialog_input(static_cast<long>(dialog), view, id)) {
    // The caller's `last` is not available here. run_dialog recognises an interruption by the word
    // "interrupt" and sends no command, so the 0 is never used.
    case KESTWINDOW_INPUT_INTERRUPTED:
        input = "interrupt";
        return 0;
    case KESTWINDOW_INPUT_ENTER:
        input = "enter";
        return command_for_key(dialog, HOST_KEY_ENTER);
    case KESTWINDOW_INPUT_COMMAND:
        input = std::to_string(id);
        return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
    // Closing the window sends WM_CLOSE rather than a command, so the dialog's procedure can
    // handle it first. If it does not, dialog_message turns it into IDCANCEL.
    case KESTWINDOW_INPUT_CLOSE:
        input = "close";
        message = WM_CLOSE;
        return 0;
    default:
        input = "escape";
        return MAKEWPARAM(IDCANCEL, BN_CLICKED);
    }
}

}  // namespace

// Sources are tried in a fixed order: a scripted answer, the host window, the terminal, then an
// Escape for a run with none of them. `input` gets the word for the transcript. `last` tells
// run_dialog that no further input can come, so it must not ask again.
WPARAM next_command(HWND dialog, bool &shown_on_terminal, std::string &input, bool &last,
                    UINT &message)
{
    last = false;
    // Only a closed host window changes this; every other path leaves a command.
    message = WM_COMMAND;
    const char *answer = host_display_next_answer();
    if (answer != nullptr) {
        int id = 0;
        switch (host_answer_kind(answer, id)) {
        case HOST_ANSWER_ENTER:
            input = "enter";
            return command_for_key(dialog, HOST_KEY_ENTER);
        // Leaves the switch for the Escape result that the unmatched words below also use.
        case HOST_ANSWER_ESCAPE:
            break;
        case HOST_ANSWER_ID:
            input = std::to_string(id);
            return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
        default:
            // A word presses the button with that label; any other counts
            // as a key the dialog does not take, which is Escape.
            id = button_named(dialog, answer);
            if (id >= 0) {
                input = std::to_string(id);
                return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
            }
            // A word that host_messagebox_word accepts is still taken as Escape here, but without
            // being reported as a bad answer.
            if (!host_messagebox_word(answer))
                host_display_bad_answer(answer, "the dialog takes it as Escape");
            break;
        }
        input = "escape";
        return MAKEWPARAM(IDCANCEL, BN_CLICKED);
    }
    if (host_display_window())
        return window_command(dialog, input, message);
    int fd = host_display_terminal();
    if (fd >= 0) {
        int key = HOST_KEY_REDRAW;
        while (key == HOST_KEY_REDRAW) {
            // The caller keeps this flag between calls, so the dialog is drawn once and not again
            // for each key. Only a redraw request clears it.
            if (!shown_on_terminal) {
                host_terminal_write(fd, drawing(dialog, true));
                shown_on_terminal = true;
            }
            key = host_terminal_read_key(fd);
            // Resized, or back in the foreground after a stop: drawn again.
            if (key == HOST_KEY_REDRAW)
                shown_on_terminal = false;
        }
        if (key == HOST_KEY_INTERRUPTED) {
            last = true;
            input = "interrupt";
            return 0;
        }
        // No key can be had any more. Marking this Escape as the last input keeps a dialog that
        // ignores Cancel from being asked forever.
        if (key == HOST_KEY_NONE) {
            last = true;
            input = "escape";
            return MAKEWPARAM(IDCANCEL, BN_CLICKED);
        }
        WPARAM command = command_for_key(dialog, key);
        // The transcript gets "enter" rather than the id Enter stood for. A key that matched no
        // button is recorded as "escape", since its command is Cancel, while 'y' on a "&Yes"
        // button with id 6 is recorded as "6".
        if (key == HOST_KEY_ENTER)
            input = "enter";
        else if (key == HOST_KEY_ESCAPE || LOWORD(command) == IDCANCEL)
            input = "escape";
        else
            input = std::to_string(LOWORD(command));
        return command;
    }
    // With nowhere to take input from, the dialog is written to stderr, and `last` makes this its
    // only round.
    host_write_all(2, drawing(dialog, false));
    last = true;
    input = "escape";
    return MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

// The handle is the same key that window_command passes to host_window_dialog_input.
// DialogBoxIndirectParamW calls this however the dialog ended, including when its input came from
// elsewhere.
void end_display(HWND dialog)
{
    host_window_dialog_close(static_cast<long>(dialog));
}
