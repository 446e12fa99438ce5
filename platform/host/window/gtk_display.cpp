// The GTK window library's display set-up and its entry: opening the
// desktop's display, the scale and the look of the device's controls at it,
// the desktop's bell, and the table of entries the host layer calls.
#include "host/window/gtk_shared.h"

int scale = 1;

namespace {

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
        fits = area.height * 3 / 4 / (HOST_SCREEN_HEIGHT + 2 * KESTWINDOW_BORDER);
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
    } else {
        g_snprintf(reason, room, "GTK cannot open the desktop's display");
    }
    return opened;
}

void beep(void)
{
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
    set_interrupt_check,
};

}  // namespace

const kestwindow_api *kestwindow_entry(void)
{
    return &entries;
}
