// The controlling terminal while a box waits on it: keys read in key modes
// (no line editing, no echo), the modes put back on every way out, the
// terminal's width, the signals that ask for a box to be drawn again; the
// interrupt check that ends a wait is interrupt.h's. While the key modes are
// set, a fatal signal with its default action puts them back and ends the
// process as that signal does, so the shell sees the usual status and a sane
// terminal; SIGWINCH and SIGCONT (after "fg") end a key read with
// HOST_KEY_REDRAW, while nobody else handles them. Signals the program
// handles or ignores are left to it.
#ifndef KESTRUNE_PLATFORM_TERMINAL_H
#define KESTRUNE_PLATFORM_TERMINAL_H

#include "base/wintypes.h"

#include <string>

// Keys as host_terminal_read_key reports them.
#define HOST_KEY_ENTER (-2)
#define HOST_KEY_ESCAPE (-3)
#define HOST_KEY_NONE (-1)
#define HOST_KEY_REDRAW (-4)       // resized, or back in the foreground: draw the box again
#define HOST_KEY_INTERRUPTED (-5)  // the interrupt check asked the wait to end

// Reads one key from the terminal, without echo: a byte value, HOST_KEY_ENTER,
// HOST_KEY_ESCAPE, HOST_KEY_NONE at end of input or when the process is no
// longer in the terminal's foreground, HOST_KEY_REDRAW or
// HOST_KEY_INTERRUPTED (above).
KESTRUNE_API int host_terminal_read_key(int fd);
// Writes all of `text` to the terminal; false when it refuses it.
bool host_terminal_write(int fd, const std::string &text);
// The terminal's width in columns, read now; 0 when it does not say.
int host_terminal_columns(int fd);

#endif
