// The dialog's input: its next command from the place the display
// chooses (a scripted answer, a window, the terminal's keys, or the Escape
// key of an unattended run), and its drawing on the terminal or stderr
// (wintable.h).
#include "user/wintable.h"

#include "base/text.h"
#include "host/answers.h"
#include "host/display.h"
#include "host/fileio.h"
#include "host/safetext.h"
#include "host/terminal.h"

#include <unistd.h>

namespace {

// The dialog as text: caption, then each visible control in tab order.
std::string drawing(HWND dialog, bool interactive)
{
    host_window *d = window_of(dialog);
    std::string caption = host_terminal_safe(host_utf8_from_wide(d->text.c_str()));
    std::string out = "\n=== " + caption + " ===\n";
    std::string buttons, hint;
    std::string default_label;
    for (HWND child : d->children) {
        host_window *c = window_of(child);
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

// The dialog's next input as a command, and what the transcript's "input"
// records of it.
struct dialog_input {
    std::string &input;
    bool &last;  // no further input can come
    WPARAM command;
};

void take_escape(dialog_input &r)
{
    r.input = "escape";
    r.command = MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

// A scripted answer (answers.h): a key, a button id sent as a command
// whether or not the dialog has that button, or a visible button's label;
// any other word counts as a key the dialog does not take, which is Escape.
void take_answer(HWND dialog, const char *answer, dialog_input &r)
{
    std::vector<HWND> shown;
    host_window *d = window_of(dialog);
    for (size_t i = 0; d != nullptr && i < d->children.size(); i++) {
        host_window *c = window_of(d->children[i]);
        if (c != nullptr && c->atom == ATOM_BUTTON && (c->style & WS_VISIBLE))
            shown.push_back(d->children[i]);
    }
    std::vector<std::string> labels(shown.size());
    std::vector<host_answer_button> buttons(shown.size());
    for (size_t i = 0; i < shown.size(); i++) {
        host_window *c = window_of(shown[i]);
        char mnemonic = 0;
        labels[i] = button_label(c->text, mnemonic);
        buttons[i] = host_answer_button{labels[i].c_str(), c->id & 0xFFFF};
    }
    int id = 0;
    switch (host_answer_read(answer, buttons.data(), buttons.size(), id,
                             "the dialog takes it as Escape")) {
    case HOST_ANSWER_ENTER:
        r.input = "enter";
        r.command = command_for_key(dialog, HOST_KEY_ENTER);
        break;
    case HOST_ANSWER_ID:
        r.input = std::to_string(id);
        r.command = MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
        break;
    default:
        take_escape(r);
        break;
    }
}

// A key from the terminal `fd`, the dialog drawn on it first (again after a
// resize, or back in the foreground after a stop).
void take_key(HWND dialog, int fd, bool &shown_on_terminal, dialog_input &r)
{
    int key = HOST_KEY_REDRAW;
    while (key == HOST_KEY_REDRAW) {
        if (!shown_on_terminal) {
            host_terminal_write(fd, drawing(dialog, true));
            shown_on_terminal = true;
        }
        key = host_terminal_read_key(fd);
        if (key == HOST_KEY_REDRAW)
            shown_on_terminal = false;
    }
    if (key == HOST_KEY_INTERRUPTED) {
        r.last = true;
        r.input = "interrupt";
        r.command = 0;
    } else if (key == HOST_KEY_NONE) {
        r.last = true;
        take_escape(r);
    } else {
        r.command = command_for_key(dialog, key);
        if (key == HOST_KEY_ENTER)
            r.input = "enter";
        else if (key == HOST_KEY_ESCAPE || LOWORD(r.command) == IDCANCEL)
            r.input = "escape";
        else
            r.input = std::to_string(LOWORD(r.command));
    }
}

}  // namespace

std::string button_label(const std::u16string &text, char &mnemonic)
{
    std::u16string plain;
    mnemonic = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&' && i + 1 < text.size()) {
            i++;
            if (text[i] != '&' && mnemonic == 0 && text[i] < 0x80)
                mnemonic = static_cast<char>(text[i]);
        }
        plain += text[i];
    }
    if (mnemonic == 0 && !plain.empty() && plain[0] < 0x80)
        mnemonic = static_cast<char>(plain[0]);
    if (mnemonic >= 'A' && mnemonic <= 'Z')
        mnemonic = static_cast<char>(mnemonic + 32);
    return host_utf8_from_wide(plain.c_str());
}

WPARAM command_for_key(HWND dialog, int key)
{
    if (key == HOST_KEY_ENTER) {
        LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        return MAKEWPARAM(LOWORD(def), BN_CLICKED);
    }
    if (key >= 'A' && key <= 'Z')
        key += 32;
    host_window *d = window_of(dialog);
    if (key > 0 && key < 0x80 && d != nullptr) {
        for (HWND child : d->children) {
            host_window *c = window_of(child);
            if (c == nullptr || c->atom != ATOM_BUTTON || !(c->style & WS_VISIBLE))
                continue;
            char mnemonic = 0;
            button_label(c->text, mnemonic);
            if (mnemonic == key)
                return MAKEWPARAM(c->id, BN_CLICKED);
        }
    }
    return MAKEWPARAM(IDCANCEL, BN_CLICKED);
}


WPARAM next_command(HWND dialog, bool &shown_on_terminal, std::string &input, bool &last,
                    UINT &message)
{
    last = false;
    message = WM_COMMAND;
    dialog_input r{input, last, 0};
    host_display_choice where = host_display_choose();
    switch (where.place) {
    case HOST_PLACE_SCRIPT:
        take_answer(dialog, where.answer, r);
        break;
    case HOST_PLACE_WINDOW:
        r.command = window_command(dialog, input, message);
        break;
    case HOST_PLACE_TERMINAL:
        take_key(dialog, where.terminal, shown_on_terminal, r);
        break;
    case HOST_PLACE_STDERR:
        // Nobody to answer: written to stderr, ended as by Escape.
        host_write_all(STDERR_FILENO, drawing(dialog, false));
        last = true;
        take_escape(r);
        break;
    }
    return r.command;
}
