// The dialog's input: its next command from the place the host display
// chooses (a scripted answer, a window, the terminal's keys, or the Escape
// key of an unattended run), and its drawing on the terminal or stderr
// (wintable.h).
#include "user/wintable.h"

#include "base/text.h"
#include "host/display.h"
#include "user/messagebox.h"

#include <strings.h>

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

// The id of the visible button whose label (its mnemonic mark removed) is
// `word`, in any case; -1 when there is none.
int button_named(HWND dialog, const char *word)
{
    host_window *d = window_of(dialog);
    for (size_t i = 0; d != nullptr && i < d->children.size(); i++) {
        host_window *c = window_of(d->children[i]);
        if (c == nullptr || c->atom != ATOM_BUTTON || !(c->style & WS_VISIBLE))
            continue;
        char mnemonic = 0;
        if (strcasecmp(button_label(c->text, mnemonic).c_str(), word) == 0)
            return c->id & 0xFFFF;
    }
    return -1;
}

// One input of a dialog on its way to the host display: what next_command
// reports, and the command.
struct dialog_request {
    HWND dialog;
    bool &shown_on_terminal;
    std::string &input;
    bool &last;
    UINT &message;
    WPARAM command;
};

// The input where the host display takes it from.
void dialog_by_script(void *request, const char *answer)
{
    dialog_request &r = *static_cast<dialog_request *>(request);
    int id = 0;
    switch (host_answer_kind(answer, id)) {
    case HOST_ANSWER_ENTER:
        r.input = "enter";
        r.command = command_for_key(r.dialog, HOST_KEY_ENTER);
        return;
    case HOST_ANSWER_ESCAPE:
        break;
    case HOST_ANSWER_ID:
        r.input = std::to_string(id);
        r.command = MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
        return;
    default:
        // A word presses the button with that label; any other counts
        // as a key the dialog does not take, which is Escape.
        id = button_named(r.dialog, answer);
        if (id >= 0) {
            r.input = std::to_string(id);
            r.command = MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
            return;
        }
        if (!host_messagebox_word(answer))
            host_display_bad_answer(answer, "the dialog takes it as Escape");
        break;
    }
    r.input = "escape";
    r.command = MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

void dialog_in_window(void *request)
{
    dialog_request &r = *static_cast<dialog_request *>(request);
    r.command = window_command(r.dialog, r.input, r.message);
}

void dialog_on_terminal(void *request, int fd)
{
    dialog_request &r = *static_cast<dialog_request *>(request);
    int key = HOST_KEY_REDRAW;
    while (key == HOST_KEY_REDRAW) {
        if (!r.shown_on_terminal) {
            host_terminal_write(fd, drawing(r.dialog, true));
            r.shown_on_terminal = true;
        }
        key = host_terminal_read_key(fd);
        // Resized, or back in the foreground after a stop: drawn again.
        if (key == HOST_KEY_REDRAW)
            r.shown_on_terminal = false;
    }
    if (key == HOST_KEY_INTERRUPTED) {
        r.last = true;
        r.input = "interrupt";
        r.command = 0;
        return;
    }
    if (key == HOST_KEY_NONE) {
        r.last = true;
        r.input = "escape";
        r.command = MAKEWPARAM(IDCANCEL, BN_CLICKED);
        return;
    }
    r.command = command_for_key(r.dialog, key);
    if (key == HOST_KEY_ENTER)
        r.input = "enter";
    else if (key == HOST_KEY_ESCAPE || LOWORD(r.command) == IDCANCEL)
        r.input = "escape";
    else
        r.input = std::to_string(LOWORD(r.command));
}

void dialog_unattended(void *request)
{
    dialog_request &r = *static_cast<dialog_request *>(request);
    host_write_all(2, drawing(r.dialog, false));
    r.last = true;
    r.input = "escape";
    r.command = MAKEWPARAM(IDCANCEL, BN_CLICKED);
}

const host_display_handlers dialog_handlers = {dialog_by_script, dialog_in_window,
                                               dialog_on_terminal, dialog_unattended};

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
    dialog_request request{dialog, shown_on_terminal, input, last, message, 0};
    host_display_show(dialog_handlers, &request);
    return request.command;
}
