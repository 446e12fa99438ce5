// The dialog as a window on the desktop: its view for the window library,
// shown through its loader (host/windowdisplay.h), and what the user does
// next in it as a command (wintable.h).
#include "user/wintable.h"

#include "base/text.h"
#include "host/terminal.h"
#include "host/window/window.h"
#include "host/windowdisplay.h"

// Builds a picture of the dialog from the window table, hands it to the window library, and turns
// the user's next act into the WPARAM of a command. The view is made afresh on each call, so
// changes to texts, styles, focus or selection show the next time. `input` receives a word or
// control id naming the act. `message` is written only for a close, so the caller must set it
// beforehand. `end_display` closes the window under the same handle number that the view was shown
// with.
WPARAM window_command(HWND dialog, std::string &input, UINT &message)
{
    host_window *d = window_of(dialog);
    std::string caption = host_utf8_from_wide(d->text.c_str());
    std::vector<std::string> texts;
    std::vector<kestwindow_control> controls;
    for (HWND child : d->children) {
        host_window *c = window_of(child);
        if (c == nullptr)
            continue;
        kestwindow_control k{};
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
        // The button type is a number within the mask, not a flag: BS_AUTOCHECKBOX is 3 and shares
        // a bit with BS_DEFPUSHBUTTON, 1, so the whole masked value is compared.
        k.is_default = c->atom == ATOM_BUTTON && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        k.visible = (c->style & WS_VISIBLE) != 0;
        k.multiline = (c->style & ES_MULTILINE) != 0;
        k.vscroll = (c->style & WS_VSCROLL) != 0;
        k.sel_start = c->sel_start;
        k.sel_end = c->sel_end;
        controls.push_back(k);
    }
    // The text pointers are set only once `texts` has stopped growing: a push_back may move the
    // strings and leave earlier c_str() pointers dangling.
    for (size_t i = 0; i < controls.size(); i++)
        controls[i].text = texts[i].c_str();
    RECT client{};
    GetClientRect(dialog, &client);
    LONG cx = 0, cy = 0;
    // The client rectangle starts at 0,0, so its right and bottom are a width and height; adding
    // the origin gives screen coordinates.
    client_origin(*d, cx, cy);
    host_window *f = window_of(focus_window());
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
    case KESTWINDOW_INPUT_INTERRUPTED:
        input = "interrupt";
        return 0;
    case KESTWINDOW_INPUT_ENTER:
        input = "enter";
        return command_for_key(dialog, HOST_KEY_ENTER);
    case KESTWINDOW_INPUT_COMMAND:
        input = std::to_string(id);
        // The WORD cast keeps the id within the low half, below the notification code: -1 becomes
        // 65535.
        return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
    case KESTWINDOW_INPUT_CLOSE:
        input = "close";
        message = WM_CLOSE;
        return 0;
    default:
        input = "escape";
        return MAKEWPARAM(IDCANCEL, BN_CLICKED);
    }
}

void end_display(HWND dialog)
{
    host_window_dialog_close(static_cast<long>(dialog));
}
