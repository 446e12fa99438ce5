// The host display: where the message boxes, the dialogs' input and the beep
// of the platform go on a Linux host, chosen in one place, and how tests
// watch and answer them.
//
// Host settings (environment variables of the host layer, as DISPLAY is for
// X; the system itself reads none). KESTRUNE_DISPLAY and KESTRUNE_ANSWERS
// are read when the first box needs them, KESTRUNE_TRANSCRIPT at each record
// (the file stays open while it names the same file).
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
//                        desktop is opened once (window.h).
//   KESTRUNE_SCALE       the whole factor, 1 to 8, by which a dialog window
//                        draws each device pixel; unset or empty: what suits
//                        the desktop's work area.
//   KESTRUNE_DISPLAY_WAIT the seconds, 1 to 3600 (default 5), that opening
//                        the desktop's display may take; a display that has
//                        not answered by then is given up for the run, with
//                        one warning (windowdisplay.cpp).
//   KESTRUNE_TRANSCRIPT  a file; every box or dialog shown appends one line to
//                        it, a JSON object (kind, texts, geometry, result;
//                        transcript.h). The records of message boxes and of
//                        the beep are described in messagebox.h. Opened
//                        once for the run, without blocking: a FIFO that
//                        nobody reads is skipped (tried again at the next
//                        record), one whose reader takes nothing for 5
//                        seconds is given up for the run; a write that fails
//                        warns once. Each record is one line written whole
//                        under an exclusive flock that every writer takes,
//                        so concurrent runs never interleave records, and a
//                        record a file takes only in part is cut off again
//                        (transcript.cpp).
//   KESTRUNE_ANSWERS     scripted answers, separated by commas, taken one per
//                        box or dialog in the order they are shown: a button
//                        id ("1", "6"), a key ("escape", "enter") or a
//                        button word, the label the box shows on a button
//                        ("yes", "Retry", "close"), any case (answers.h).
//                        A box answered from the script uses no window or
//                        terminal. A word naming no button of the box counts
//                        as a key the box does not take (see messagebox.h
//                        and dialogs.h).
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
//
// A display lost while a window waits (its connection gone, or the window
// destroyed by another program) ends that box or dialog as by Escape, with
// one warning, and later boxes go to the terminal or stderr; the run goes on
// (windowdisplay.h, window.h).
#ifndef KESTRUNE_PLATFORM_DISPLAY_H
#define KESTRUNE_PLATFORM_DISPLAY_H

#include "base/wintypes.h"
#include "host/answers.h"
#include "host/fileio.h"
#include "host/safetext.h"
#include "host/terminal.h"

struct kestwindow_box;
struct kestwindow_dialog;

// How one kind of box (a message box, a dialog's next input) is shown in
// each of the places it can go. `request` is the caller's, passed on as
// given; each function leaves its outcome there.
struct host_display_handlers {
    // Answered by the scripted answer `answer`.
    void (*script)(void *request, const char *answer);
    // Shown as a window, through host_display_window_box or
    // host_display_window_dialog.
    void (*window)(void *request);
    // Drawn on the terminal `fd` and answered with its keys (terminal.h).
    void (*terminal)(void *request, int fd);
    // Written to stderr with nobody to answer it.
    void (*unattended)(void *request);
};

// Shows the box of `request` in the first place that takes it, in this
// order: the next scripted answer, a window, the terminal, stderr; returns
// that place's name as the transcript records it ("script", "window",
// "terminal", "stderr").
const char *host_display_show(const host_display_handlers &handlers, void *request);
// The terminal that the next box would be drawn on (as host_display_show
// chooses: no scripted answer left, no window), or -1.
int host_display_next_terminal(void);
// The beep: the desktop's bell when boxes go to windows, else the terminal's
// when a box would use it, else nothing.
void host_display_beep(void);

// The window library's entries (window.h), for a box being shown as a
// window: a message box's button id (0 when the wait was interrupted), a
// dialog's next input (KESTWINDOW_INPUT_...; `id` set for a command), and the
// dialog's window closed when the dialog ends (nothing when it had none).
int host_display_window_box(const kestwindow_box &box);
int host_display_window_dialog(long key, const kestwindow_dialog &dialog, int &id);
void host_display_window_close(long key);

#endif
