// The message box as a window on the desktop, through the window library's
// loader (messageboxparts.h, host/windowdisplay.h).
#include "user/messageboxparts.h"

#include "host/window/window.h"
#include "host/windowdisplay.h"

namespace {

// Turns a message box into the window library's description of one: the icon bits become the
// library's icon constant, and the button set becomes parallel arrays of ids and labels. The
// arrays are locals that the description only points to, so they must last until the call returns.
// They have three slots, which limits a set to three buttons.
int window_icon(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return KESTWINDOW_ICON_ERROR;
    case MB_ICONQUESTION: return KESTWINDOW_ICON_QUESTION;
    case MB_ICONEXCLAMATION: return KESTWINDOW_ICON_WARNING;
    case MB_ICONASTERISK: return KESTWINDOW_ICON_INFORMATION;
    default: return KESTWINDOW_ICON_NONE;
    }
}

}  // namespace

int window_choice(const std::string &caption, const std::string &text, UINT style,
                  const button_set &set, int default_id)
{
    int ids[3] = {0, 0, 0};
    const char *labels[3] = {nullptr, nullptr, nullptr};
    for (size_t i = 0; i < set.count && i < 3; i++) {
        ids[i] = set.buttons[i].id;
        labels[i] = set.buttons[i].label;
    }
    kestwindow_box box{caption.c_str(), text.c_str(), window_icon(style), set.count, ids, labels,
                       default_id, escape_result(set)};
    return host_window_message_box(box);
}

