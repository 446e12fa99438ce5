// The interface of the display's windows: message boxes and dialogs as
// windows on the user's desktop (GTK 3).
//
// The windows are a library of their own, libkestwindow.so, kept beside
// the host layer's library and opened (dlopen) when the first box or dialog
// is to be shown in a window, so that a run without windows loads no GTK.
// The host layer hands it plain descriptions (texts, ids, rectangles in
// device pixels) and gets back what the user did; the library calls nothing
// of the host layer.
//
// A dialog window draws the device's screen (geometry.h) in a dark bezel
// KESTWINDOW_BORDER device pixels wide, each device pixel a square of
// `scale` x `scale` desktop pixels: the device pixel (x, y) at
// ((x + KESTWINDOW_BORDER) * scale, (y + KESTWINDOW_BORDER) * scale) of the
// window; the dialog and its controls where the dialog manager placed them,
// clipped as the device clips windows (docs/kestrune.md#where-boxes-and-dialogs-appear).
//
// A lost display ends only the windows, never the process: the library
// takes the place of GTK's handling of a lost X connection (which ends the
// process at once) where libX11 lets a program go on (XSetIOErrorExitHandler),
// and watches each window for its destruction by another program.
#ifndef KESTRUNE_PLATFORM_HOST_WINDOW_H
#define KESTRUNE_PLATFORM_HOST_WINDOW_H

#include <stddef.h>

#define KESTWINDOW_VERSION 3
#define KESTWINDOW_BORDER 12

// Icons of a message box.
#define KESTWINDOW_ICON_NONE 0
#define KESTWINDOW_ICON_ERROR 1
#define KESTWINDOW_ICON_QUESTION 2
#define KESTWINDOW_ICON_WARNING 3
#define KESTWINDOW_ICON_INFORMATION 4

struct kestwindow_box {
    const char *caption;  // UTF-8, as the other texts
    const char *text;
    int icon;
    size_t count;  // buttons, in order
    const int *ids;
    const char *const *labels;
    int default_id;  // the button Enter gives, focused at first
    int escape_id;   // what Escape and the close button give; 0: nothing
};

// Kinds of dialog controls.
#define KESTWINDOW_BUTTON 0
#define KESTWINDOW_EDIT 1
#define KESTWINDOW_STATIC 2
#define KESTWINDOW_OTHER 3

struct kestwindow_rect {
    int left, top, right, bottom;  // device pixels, screen coordinates
};

struct kestwindow_control {
    int id;
    int kind;
    unsigned long style;
    kestwindow_rect rect;
    const char *text;  // a button's label without its mnemonic mark
    char mnemonic;     // a button's mnemonic letter (lower case), or 0
    int is_default;    // a default push button
    int visible;
    int multiline;     // an edit control of several lines
    int vscroll;       // with a vertical scroll bar
    size_t sel_start, sel_end;  // an edit control's selection, in characters
};

struct kestwindow_dialog {
    const char *caption;
    kestwindow_rect rect;    // the dialog's window
    kestwindow_rect client;  // its client area
    int has_caption;         // a caption bar (client.top - rect.top - frame high)
    int has_close;           // a close button in the caption bar (the system menu)
    int frame;               // the frame's width
    int focus_id;            // the control that has the focus, or -1
    size_t count;
    const kestwindow_control *controls;
};

// What the user did in a dialog window.
#define KESTWINDOW_INPUT_ENTER 0    // Enter, no push button focused
#define KESTWINDOW_INPUT_ESCAPE 1   // Escape, or the window manager's close
#define KESTWINDOW_INPUT_COMMAND 2  // a button pressed (mouse, mnemonic, Enter on it)
#define KESTWINDOW_INPUT_INTERRUPTED 3  // the interrupt check ended the wait
#define KESTWINDOW_INPUT_CLOSE 4       // the caption bar's close button

struct kestwindow_api {
    int version;
    // Opens the desktop's display; false (with the reason) when there is
    // none. Called once, before any other entry. `scale` 0 picks the scale
    // that suits the desktop.
    int (*open)(int scale, char *reason, size_t room);
    // Shows a message box until it is answered; the id of the button.
    int (*message_box)(const kestwindow_box *box);
    // Shows (the first time) or updates the dialog window numbered `key`,
    // then runs the window's events until the user acts; sets `id` for a
    // command. Returns the KESTWINDOW_INPUT kind.
    int (*dialog_input)(long key, const kestwindow_dialog *dialog, int *id);
    // Closes the dialog window numbered `key`, if it is shown.
    void (*dialog_close)(long key);
    // The desktop's bell.
    void (*beep)(void);
    // The scale used for dialogs.
    int (*scale)(void);
    // Names the check that a waiting box or dialog calls after its events
    // and a few times a second; nonzero ends the wait: message_box then
    // returns 0, dialog_input KESTWINDOW_INPUT_INTERRUPTED. Null: none.
    void (*set_interrupt_check)(int (*check)(void));
    // Whether the display is lost for the run (nonzero, with what happened
    // in `reason`): its connection went (the X server ended, or the
    // program's connection was killed), or a window of a waiting box or
    // dialog was destroyed by another program. The box or dialog that was
    // waiting ends as by Escape (message_box returns escape_id, dialog_input
    // KESTWINDOW_INPUT_ESCAPE), and so does every later call, at once.
    int (*lost)(char *reason, size_t room);
};

// The library's one exported symbol.
extern "C" __attribute__((visibility("default"))) const kestwindow_api *kestwindow_entry(void);
typedef const kestwindow_api *(*kestwindow_entry_function)(void);

#endif
