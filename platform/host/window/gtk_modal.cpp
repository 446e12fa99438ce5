// The GTK window library's modal windows: the stack of windows shown, each
// window's own event loop with the interrupt check, and the keys and
// mnemonic labels that boxes and dialogs share.
#include "host/window/gtk_shared.h"

namespace {

std::vector<GtkWidget *> open_windows;  // the stack of windows shown
int (*interrupt_check)(void) = nullptr;
bool lost = false;
std::string lost_why;

gboolean wake_the_loop(gpointer)
{
    return G_SOURCE_CONTINUE;
}

}  // namespace

GtkWidget *open_modal_window(const char *title)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title != nullptr && *title != 0 ? title : application);
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (!open_windows.empty()) {
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(open_windows.back()));
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    open_windows.push_back(window);
    return window;
}

void close_window(GtkWidget *window)
{
    for (size_t i = open_windows.size(); i-- > 0;) {
        if (open_windows[i] == window) {
            open_windows.erase(open_windows.begin() + static_cast<long>(i));
            break;
        }
    }
    if (lost)
        return;
    gtk_widget_destroy(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    gdk_display_flush(gdk_display_get_default());
}

// A timer wakes the loop a few times a second, since the signal the check is
// for may have gone to another thread.
wait_end run_until(const bool &done)
{
    guint timer = interrupt_check != nullptr ? g_timeout_add(200, wake_the_loop, nullptr) : 0;
    wait_end end = WAIT_DONE;
    while (!done && end == WAIT_DONE) {
        // A lost connection wakes the loop (its socket is closed) and a
        // destroyed window sends its event, so neither is waited on.
        if (!lost)
            gtk_main_iteration();
        if (done)
            break;
        if (lost)
            end = WAIT_LOST;
        else if (interrupt_check != nullptr && interrupt_check() != 0)
            end = WAIT_INTERRUPTED;
    }
    if (timer != 0)
        g_source_remove(timer);
    return end;
}

void lose_display(const std::string &why)
{
    if (!lost)
        lost_why = why;
    lost = true;
}

bool display_lost(void)
{
    return lost;
}

const std::string &lost_reason(void)
{
    return lost_why;
}

std::string destroyed_reason(const char *caption)
{
    return std::string("the window '") + (caption != nullptr && *caption != 0 ? caption : application)
           + "' was destroyed by another program";
}

void set_interrupt_check(int (*check)(void))
{
    interrupt_check = check;
}

bool is_enter(guint key)
{
    return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
}

std::string mnemonic_label(const char *text, char mnemonic)
{
    std::string out;
    bool marked = false;
    for (const char *p = text; *p != 0; p++) {
        if (*p == '_')
            out += '_';
        else if (!marked && mnemonic != 0 && g_ascii_tolower(*p) == mnemonic) {
            out += '_';
            marked = true;
        }
        out += *p;
    }
    return out;
}
