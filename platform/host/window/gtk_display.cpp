// The GTK window library's display set-up and its entry: opening the
// desktop's display, the scale and the look of the device's controls at it,
// the desktop's bell, and the table of entries the host layer calls.
#include "host/window/gtk_shared.h"

#include <cstring>
#include <dlfcn.h>
#include <gdk/gdkx.h>

int scale = 1;

namespace {

// libX11's handlers of a lost connection, looked up where libX11 has them
// (XSetIOErrorExitHandler is of libX11 1.7 and later).
typedef int (*io_error_handler)(Display *);
typedef io_error_handler (*set_io_error_handler_function)(io_error_handler);
typedef void (*io_exit_handler)(Display *, void *);
typedef void (*set_io_exit_handler_function)(Display *, io_exit_handler, void *);

std::string display_name;

// Takes the place of GDK's handler, which ends the process: the display is
// lost, and what waits on it ends.
int on_io_error(Display *)
{
    lose_display("the connection to the desktop's display '" + display_name + "' was lost");
    return 0;
}

// Called after on_io_error in place of libX11's exit: returning lets the
// program go on, and every later call on the display does nothing.
void on_io_exit(Display *, void *)
{
}

template <typename F> F lookup(const char *name)
{
    F function = nullptr;
    void *symbol = dlsym(RTLD_DEFAULT, name);
    static_assert(sizeof symbol == sizeof function, "function and object pointers differ");
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// Sees the X event of a shown window destroyed by another program before
// GDK does: GDK would take the widget down under the box (with warnings of
// its own), where the display is lost instead and the host layer says so.
GdkFilterReturn on_window_event(GdkXEvent *xevent, GdkEvent *, gpointer data)
{
    XEvent *event = static_cast<XEvent *>(xevent);
    GtkWidget *window = static_cast<GtkWidget *>(data);
    GdkFilterReturn outcome = GDK_FILTER_CONTINUE;
    if (event->type == DestroyNotify && gtk_widget_get_window(window) != nullptr
        && event->xdestroywindow.window == GDK_WINDOW_XID(gtk_widget_get_window(window))) {
        lose_display(destroyed_reason(gtk_window_get_title(GTK_WINDOW(window))));
        outcome = GDK_FILTER_REMOVE;
    }
    return outcome;
}

// Keeps the process alive when the X connection goes, where libX11 lets it.
void watch_connection(void)
{
    GdkDisplay *display = gdk_display_get_default();
    display_name = gdk_display_get_name(display);
    if (!GDK_IS_X11_DISPLAY(display))
        return;
    auto set_exit_handler = lookup<set_io_exit_handler_function>("XSetIOErrorExitHandler");
    auto set_error_handler = lookup<set_io_error_handler_function>("XSetIOErrorHandler");
    if (set_exit_handler != nullptr && set_error_handler != nullptr) {
        set_exit_handler(gdk_x11_display_get_xdisplay(display), on_io_exit, nullptr);
        set_error_handler(on_io_error);
    }
}

}  // namespace

void watch_window(GtkWidget *window)
{
    GdkWindow *shown = gtk_widget_get_window(window);
    if (shown != nullptr && GDK_IS_X11_WINDOW(shown))
        gdk_window_add_filter(shown, on_window_event, window);
}

namespace {

// The entry: whether the display is lost, and why.
int display_lost_entry(char *reason, size_t room)
{
    if (display_lost())
        g_strlcpy(reason, lost_reason().c_str(), room);
    return display_lost() ? 1 : 0;
}

// The largest whole scale at which the device's screen and its bezel take
// at most three quarters of the work area's height (at least 1).
int desktop_scale(void)
{
    GdkDisplay *display = gdk_display_get_default();
    GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    int fits = 1;
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        fits = area.height * 3 / 4 / (DEVICE_SCREEN_HEIGHT + 2 * KESTWINDOW_BORDER);
    }
    return fits < 1 ? 1 : fits > 8 ? 8 : fits;
}

// The look of the device's controls at the scale: its font size, square
// buttons with a black edge (thicker on the default one), bordered white
// edit controls.
void style_device(void)
{
    int font = 10 * scale;
    std::string css =
        ".kestrune-device { font-size: " + std::to_string(font) + "px; }\n"
        ".kestrune-device button { padding: 0; min-height: 0; min-width: 0; border-radius: 0;"
        " border: " + std::to_string(scale) + "px solid black; background: #d4d0c8;"
        " box-shadow: none; color: black; text-shadow: none; -gtk-icon-shadow: none; }\n"
        ".kestrune-device button:hover { background: #e2dfd8; }\n"
        ".kestrune-device button:active { background: #b4b0a8; }\n"
        ".kestrune-device button.default { border-width: " + std::to_string(2 * scale) + "px; }\n"
        ".kestrune-device button.caption-close { font-weight: bold; }\n"
        ".kestrune-device textview, .kestrune-device textview text, .kestrune-device entry"
        " { background: white; color: black; }\n"
        ".kestrune-device entry { min-height: 0; padding: 0 " + std::to_string(scale) + "px;"
        " border-radius: 0; box-shadow: none; }\n"
        ".kestrune-device .bordered { border: " + std::to_string(scale) + "px solid black; }\n"
        ".kestrune-device label { color: black; }\n";
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

int open_display(int wanted_scale, char *reason, size_t room)
{
    // The process's locale is the program's business, not GTK's.
    gtk_disable_setlocale();
    // The program's name is also its X class ("Kestrune", as GDK makes the
    // class from it) and its Wayland application id.
    g_set_prgname(application);
    g_set_application_name(application);
    int opened = gtk_init_check(nullptr, nullptr);
    if (opened) {
        scale = wanted_scale > 0 ? wanted_scale : desktop_scale();
        style_device();
        watch_connection();
    } else {
        g_snprintf(reason, room, "GTK cannot open the desktop's display");
    }
    return opened;
}

void beep(void)
{
    if (display_lost())
        return;
    GdkDisplay *display = gdk_display_get_default();
    gdk_display_beep(display);
    gdk_display_flush(display);
}

int current_scale(void)
{
    return scale;
}

const kestwindow_api entries = {
    KESTWINDOW_VERSION, open_display, message_box, dialog_input, dialog_close, beep, current_scale,
    set_interrupt_check, display_lost_entry,
};

}  // namespace

const kestwindow_api *kestwindow_entry(void)
{
    return &entries;
}
