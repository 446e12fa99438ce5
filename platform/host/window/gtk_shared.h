// What the files of libkestwindow.so, message boxes and dialogs as GTK 3
// windows (window.h), share: the application's name, the scale, the modal
// windows and their event loop, and the view of a dialog that its window
// and its drawing both read. Not part of the library's interface.
//
// Every window is modal, titled with its caption, and belongs to the
// application "Kestrune" (its X class and Wayland application id); the
// window manager's close button counts as Escape. Each box or dialog runs
// the window's events in a loop of its own until the user answers, as the
// device's modal loops do; the last window opened is the parent of the next.
#ifndef KESTRUNE_PLATFORM_HOST_WINDOW_GTK_SHARED_H
#define KESTRUNE_PLATFORM_HOST_WINDOW_GTK_SHARED_H

#include "host/window/geometry.h"
#include "host/window/window.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The application every window belongs to (its X class and Wayland
// application id), and the title of a window whose caption is empty.
const char application[] = "Kestrune";

// gtk_display.cpp: desktop pixels per device pixel, set when the display
// opens.
extern int scale;

// gtk_modal.cpp
// A new modal window titled `title` (or the application's name), on top of
// the stack of windows shown.
GtkWidget *open_modal_window(const char *title);
// Destroys a window shown by open_modal_window and lets the display see it go;
// once the display is lost, only takes it off the stack (GTK is called no
// more, and a window destroyed from outside is gone already).
void close_window(GtkWidget *window);
// What ended a wait.
enum wait_end { WAIT_DONE, WAIT_INTERRUPTED, WAIT_LOST };
// Runs the events until `done` is set, the interrupt check ends the wait or
// the display is lost.
wait_end run_until(const bool &done);
// The display lost for the run, for `why` (the first reason is kept): no
// event is run and no window drawn from then on (window.h).
void lose_display(const std::string &why);
bool display_lost(void);
const std::string &lost_reason(void);
// The reason for a window of `caption` destroyed by another program.
std::string destroyed_reason(const char *caption);
void set_interrupt_check(int (*check)(void));
bool is_enter(guint key);
// A label with its first letter as the mnemonic ("_OK"), underscores of the
// text itself kept.
std::string mnemonic_label(const char *text, char mnemonic);

// gtk_display.cpp
// Watches a window just shown for its destruction by another program, which
// loses the display (window.h). The window's own "destroy-event" handler
// does the same where the backend gives no earlier word.
void watch_window(GtkWidget *window);

// gtk_boxes.cpp
int message_box(const kestwindow_box *box);

// gtk_dialogs.cpp
int dialog_input(long key, const kestwindow_dialog *from, int *id);
void dialog_close(long key);

// A dialog's control as shown.
struct control_view {
    int id;
    int kind;
    GtkWidget *outer;   // what the canvas holds (a scrolled window for a text view)
    GtkWidget *inner;   // the button, text view, entry or label
    std::string text;
    kestwindow_rect rect;
    bool visible;
};

// The canvas draws the device behind everything; on it, the screen's clip
// (a widget with a window of its own, which clips what it holds to the
// screen) holds the caption's close button and the client's clip, which
// clips the controls to the part of the client area on the screen.
struct dialog_view {
    long key;
    GtkWidget *window;
    GtkWidget *canvas;
    GtkWidget *screen_clip;
    GtkWidget *client_clip;
    GtkWidget *close;  // the caption's close button, or null
    std::string caption;
    kestwindow_rect rect, client;
    bool has_caption;
    bool has_close;
    int frame;
    kestwindow_rect clip;  // the client area on the screen, in device pixels
    std::vector<control_view> controls;
    bool has_input;
    int input_kind;
    int input_id;
};

// gtk_canvas.cpp: the device drawn behind a dialog's controls.
// Desktop pixels of a device coordinate on the canvas.
int canvas_x(const dialog_view &d, int x);
int canvas_y(const dialog_view &d, int y);
// The caption bar's close button: a square at the bar's right end, inset by
// 2 pixels.
kestwindow_rect close_rect(const dialog_view &d);
// The canvas's "draw" handler (`data`: the dialog_view).
gboolean on_canvas_draw(GtkWidget *widget, cairo_t *cr, gpointer data);

#endif
