// The host layer's side of the window library (window.h): loading it at the
// first window, and one call at a time into it. The display (display.h) asks
// whether windows can be had; a message box or dialog the display sent to a
// window calls the library's entries here.
#ifndef KESTRUNE_PLATFORM_WINDOWDISPLAY_H
#define KESTRUNE_PLATFORM_WINDOWDISPLAY_H

#include "host/window/window.h"

// Whether boxes and dialogs can be shown as windows: a desktop session is
// there (DISPLAY or WAYLAND_DISPLAY set) and the library opens its display.
// Tried once per process; `asked` (KESTRUNE_DISPLAY=window) warns once when
// it cannot be done.
bool host_window_open(bool asked);
// Entries of the library, once host_window_open said yes. A display the
// library lost during a call is given up for the run, with one warning:
// host_window_open says no from then on.
int host_window_message_box(const kestwindow_box &box);
int host_window_dialog_input(long key, const kestwindow_dialog &dialog, int &id);
void host_window_dialog_close(long key);
void host_window_beep(void);

#endif
