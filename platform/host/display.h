// The host display: where the message boxes and dialogs of the platform
// appear on a Linux host, and how tests watch and answer them.
//
// Host settings (environment variables of the host layer, as DISPLAY is for
// X; the system itself reads none). KESTRUNE_DISPLAY and KESTRUNE_ANSWERS
// are read when the first box needs them, KESTRUNE_TRANSCRIPT at each record.
//   KESTRUNE_DISPLAY     where boxes go: "auto" (the default, also when unset
//                        or empty) shows them as windows on the desktop when
//                        a desktop session is there (DISPLAY or
//                        WAYLAND_DISPLAY set, and GTK opens it), else uses
//                        the controlling terminal (/dev/tty) when the
//                        process is in the terminal's foreground process
//                        group and its standard input or standard error is
//                        that terminal; "window" asks for windows, and when
//                        none can be opened says why once and goes on as
//                        "auto" without them; "terminal" uses the terminal
//                        whenever the process is in its foreground group,
//                        whatever its streams; "none" uses neither. The
//                        terminal check is made for each box, as a job moves
//                        between the foreground and the background; the
//                        desktop is opened once (host/window/window.h).
//   KESTRUNE_SCALE       the whole factor, 1 to 8, by which a dialog window
//                        draws each device pixel; unset or empty: what suits
//                        the desktop's work area.
//   KESTRUNE_DISPLAY_WAIT the seconds, 1 to 3600 (default 5), that opening
//                        the desktop's display may take; a display that has
//                        not answered by then is given up for the run, with
//                        one warning (host/window/presentation.cpp).
//   KESTRUNE_TRANSCRIPT  a file; every box or dialog shown appends one line to
//                        it, a JSON object (kind, texts, geometry, result).
//                        The records of message boxes and of the beep are
//                        described in messagebox.h. Opened without blocking
//                        for each record: a FIFO that nobody reads is
//                        skipped, one whose reader takes nothing for 5
//                        seconds is given up for the run; a write that
//                        fails warns once.
//   KESTRUNE_ANSWERS     scripted answers, separated by commas, taken one per
//                        box or dialog in the order they are shown: a button
//                        id ("1", "6"), a key ("escape", "enter") or a
//                        button word, the label the box shows on a button
//                        ("yes", "Retry", "close"), any case. A box answered
//                        from the script uses no window or terminal. A word
//                        naming no button of the box counts as a key the box
//                        does not take (see messagebox.h and dialogs.h).
//
// A setting that does not parse gives one warning line on stderr, once per
// process, and the run goes on: a KESTRUNE_DISPLAY value not listed above
// (taken as "auto"), a KESTRUNE_SCALE that is no factor from 1 to 8 (taken
// as unset; read when the first window opens), a KESTRUNE_DISPLAY_WAIT that
// is no number of seconds from 1 to 3600 (taken as 5), a KESTRUNE_TRANSCRIPT
// file that cannot be opened (with the reason; nothing is recorded) or
// written (with the reason, once), an answer that is no id, key or button
// word (neither a message box's nor one of the box at hand), when a box takes
// it. For example:
//   kestrune: KESTRUNE_DISPLAY='windw' is not one of auto, window, terminal, none; using auto
//
// Dialogs write the record documented in dialogs.h.
//
// Without a window, a terminal or an answer, a box is written to stderr and
// ends at once as documented by its kind (a message box reports 0, a dialog
// ends as the Escape key ends it), so an unattended run never waits. The
// terminal is read and written with SIGTTIN and SIGTTOU blocked, so a job put
// in the background while a box waits for a key is not stopped: its read
// fails, and the box ends as at the end of the terminal's input. A job
// stopped (Ctrl-Z) and brought back to the foreground sets its key modes
// again, draws the box again and goes on waiting; so does a box whose
// terminal is resized, drawn to fit its new width (terminal.h).
#ifndef KESTRUNE_PLATFORM_DISPLAY_H
#define KESTRUNE_PLATFORM_DISPLAY_H

#include "host/fileio.h"
#include "host/terminal.h"
#include "base/wintypes.h"

#include <string>

// The next scripted answer, or null when there is none left. The text lives
// until the process ends.
KESTRUNE_API const char *host_display_next_answer(void);
// Test support: replaces the scripted answers still to come with those in
// `answers` (the KESTRUNE_ANSWERS form; null or "" for none).
KESTRUNE_API void host_display_set_answers(const char *answers);
// Whether the box about to be shown is to be a window, as KESTRUNE_DISPLAY
// and the desktop say (loads the window presentation the first time).
bool host_display_window(void);
// A file descriptor of the controlling terminal (opened once) when the box
// about to be shown is to use it, as KESTRUNE_DISPLAY says, or -1.
KESTRUNE_API int host_display_terminal(void);
// Keys are read from it and boxes written to it as terminal.h says.

// What a scripted answer says, as host_answer_kind reads it.
#define HOST_ANSWER_ID 0
#define HOST_ANSWER_ENTER 1
#define HOST_ANSWER_ESCAPE 2
#define HOST_ANSWER_WORD 3

// The kind of `answer`: a button id (decimal digits, at most 65535; `id` is
// set), a key (any case), or otherwise a word for the box to look up among
// its button labels.
int host_answer_kind(const char *answer, int &id);
// Reports a word answer that no box shows, once per answer text; `outcome`
// says what the box takes it for.
void host_display_bad_answer(const char *answer, const char *outcome);
// Writes "kestrune: TEXT" as one line to stderr, control characters (line
// ends included) in caret form.
void host_warning(const std::string &text);
// Milliseconds on the monotonic clock, for the display's time limits.
long long host_monotonic_ms(void);

// Appends one record (a JSON object's text, no line end) to the transcript,
// when one is set.
void host_display_record(const std::string &json_object);
// Appends `utf8` to `out` as a JSON string, quotes included.
void host_json_string(std::string &out, const std::string &utf8);
// The text made harmless for a terminal: CR LF and LF end lines, tabs stay,
// every other control character (escape sequences included) is shown in
// caret form ("^[") or, for C1 controls, as "?".
std::string host_terminal_safe(const std::string &utf8);

#endif
