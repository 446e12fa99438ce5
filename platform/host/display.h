// The display: where a message box, a dialog's next input and the beep
// go on Linux, chosen in one place. The display chooses; the caller
// shows: MessageBoxW and the dialog manager switch on the choice and call
// the window library's loader (windowdisplay.h) or the terminal
// (terminal.h) themselves.
//
// The order, the settings that steer it (KESTRUNE_DISPLAY, KESTRUNE_ANSWERS,
// KESTRUNE_TRANSCRIPT, ...) and what each place does are documented in
// docs/kestrune.md#host-settings and #where-boxes-and-dialogs-appear; the
// records of the transcript in #the-transcript.
#ifndef KESTRUNE_PLATFORM_DISPLAY_H
#define KESTRUNE_PLATFORM_DISPLAY_H

#include "base/wintypes.h"

// Hidden: the library's own, and no program's to interpose.
#pragma GCC visibility push(hidden)

// Where one box or dialog input goes.
enum host_display_place {
    HOST_PLACE_SCRIPT,    // answered by the next scripted answer (answers.h)
    HOST_PLACE_WINDOW,    // a window on the desktop (windowdisplay.h)
    HOST_PLACE_TERMINAL,  // drawn on the controlling terminal, answered with its keys
    HOST_PLACE_STDERR,    // unattended: written to stderr, nobody to answer it
};

struct host_display_choice {
    host_display_place place;
    const char *answer;  // HOST_PLACE_SCRIPT: the answer, which lives until the process ends
    int terminal;        // HOST_PLACE_TERMINAL: the terminal's descriptor
};

// Where the box about to be shown goes, in this order: the next scripted
// answer (taken), a window, the terminal, stderr. Made for each box: a job
// moves between the terminal's foreground and background.
host_display_choice host_display_choose(void);
// The place's name as the transcript records it: "script", "window",
// "terminal", "stderr".
const char *host_display_place_name(host_display_place place);

#pragma GCC visibility pop

// The beep: the desktop's bell when boxes go to windows, else the terminal's
// when a box would use it, else nothing.
void host_display_beep(void);
// The terminal that the next box would be drawn on (as host_display_choose
// chooses: no scripted answer left, no window), or -1.
int host_display_next_terminal(void);

#endif
