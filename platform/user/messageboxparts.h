// What the message box files share: a box's buttons, and the box shown as
// text (terminal, stderr) and as a window. Not part of the platform's
// interface.
#ifndef KESTRUNE_PLATFORM_MESSAGEBOXPARTS_H
#define KESTRUNE_PLATFORM_MESSAGEBOXPARTS_H

#include "user/messagebox.h"

#include <cstddef>
#include <string>

// Hidden: the library's own, and no program's to interpose.
#pragma GCC visibility push(hidden)

struct button {
    int id;
    const char *label;
};

// The buttons of one MB_TYPEMASK style, in the order the box shows them.
struct button_set {
    const button *buttons;
    size_t count;
};

// messagebox.cpp: what the Escape key gives: Cancel where the box has it, OK
// on an OK box, nothing otherwise (0).
int escape_result(const button_set &set);

// messageboxtext.cpp: the box on the terminal `fd`, drawn in a frame again to
// fit it whenever it is resized or the job comes back to the foreground; the
// id of the button chosen, or 0. Text lines are at most 72 characters, and on
// the terminal the frame and every line fit its width.
int terminal_choice(int fd, const std::string &caption, const std::string &text, UINT style,
                    const button_set &set, int default_id);
// The box written to stderr in its frame, with nobody to answer it.
void stderr_box(const std::string &caption, const std::string &text, UINT style,
                const button_set &set, int default_id);

// messageboxwindow.cpp: the box as a window on the desktop; the id of the
// button that answered, 0 when the wait was interrupted.
int window_choice(const std::string &caption, const std::string &text, UINT style,
                  const button_set &set, int default_id);

#pragma GCC visibility pop

#endif
