// The host display: where the message boxes and dialogs of the platform
// appear on a Linux host, and how tests watch and answer them.
//
// Host settings (environment variables of the host layer, as DISPLAY is for
// X; the system itself reads none):
//   KESTRUNE_DISPLAY     "none": behave as without a terminal. Otherwise the
//                        controlling terminal (/dev/tty) is used when the
//                        process has one.
//   KESTRUNE_TRANSCRIPT  a file; every box or dialog shown appends one line to
//                        it, a JSON object (kind, texts, geometry, result).
//                        The records of message boxes and of the beep are
//                        described in messagebox.h.
//   KESTRUNE_ANSWERS     scripted answers, separated by commas, taken one per
//                        box or dialog in the order they are shown: a button
//                        id ("1", "6") or a key ("escape", "enter"). A box
//                        answered from the script does not use the terminal.
//
// Dialogs write the record documented in dialogs.h.
//
// Without a terminal and without an answer, a box is written to stderr and
// ends at once as documented by its kind (a message box reports 0, a dialog
// ends as the Escape key ends it), so an unattended run never waits.
#ifndef KESTRUNE_PLATFORM_DISPLAY_H
#define KESTRUNE_PLATFORM_DISPLAY_H

#include "wintypes.h"

#include <string>

// Keys as host_terminal_read_key reports them.
#define HOST_KEY_ENTER (-2)
#define HOST_KEY_ESCAPE (-3)
#define HOST_KEY_NONE (-1)

// The next scripted answer, or null when there is none left. The text lives
// until the process ends.
KESTRUNE_API const char *host_display_next_answer(void);
// Test support: replaces the scripted answers still to come with those in
// `answers` (the KESTRUNE_ANSWERS form; null or "" for none).
KESTRUNE_API void host_display_set_answers(const char *answers);
// A file descriptor of the controlling terminal, opened once, or -1 when
// there is none or KESTRUNE_DISPLAY is "none".
KESTRUNE_API int host_display_terminal(void);
// Reads one key from the terminal, without echo: a byte value, HOST_KEY_ENTER,
// HOST_KEY_ESCAPE, or HOST_KEY_NONE at end of input.
KESTRUNE_API int host_terminal_read_key(int fd);

// Appends one record (a JSON object's text, no line end) to the transcript,
// when one is set.
void host_display_record(const std::string &json_object);
// Appends `utf8` to `out` as a JSON string, quotes included.
void host_json_string(std::string &out, const std::string &utf8);
// The text made harmless for a terminal: CR LF and LF end lines, tabs stay,
// every other control character (escape sequences included) is shown in
// caret form ("^[") or, for C1 controls, as "?".
std::string host_terminal_safe(const std::string &utf8);
// Writes all of `text` to a file descriptor, retrying after signals.
// Returns false (errno set) when the descriptor refuses it.
bool host_write_all(int fd, const std::string &text);

#endif
