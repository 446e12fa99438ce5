// The GTK window library's message boxes: a modal window with the box's
// icon, text and buttons, answered by a button, its first letter, Enter or
// Escape.
#include "host/window/gtk_shared.h"

namespace {

// Each box keeps one of these on message_box's stack and hands its address to the signal handlers
// as their data. The handlers turn a click, a key or a close request into an id and store it
// through box_answer, while message_box waits on answered and then tears the window down and
// returns result. The handlers read box and window as well, so both must be set before events run.
struct box_state {
    const kestwindow_box *box;
    GtkWidget *window;
    bool answered;
    int result;
};

// Only records the answer; the window stays up until message_box comes back from run_until and
// closes it.
void box_answer(box_state *s, int id)
{
    s->answered = true;
    s->result = id;
}

void on_box_button(GtkButton *button, gpointer data)
{
    // The id is stored in the pointer value itself under the key message_box used, so there is
    // nothing to free.
    box_answer(static_cast<box_state *>(data),
               GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kestrune-id")));
}

gboolean on_box_key(GtkWidget *, GdkEventKey *event, gpointer data)
{
    box_state *s = static_cast<box_state *>(data);
    // The mask drops lock states such as Caps Lock, which would otherwise count as modifiers and
    // block the letters below.
    guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    gboolean handled = TRUE;
    if (event->keyval == GDK_KEY_Escape) {
        // With no escape id the key is still swallowed and the box stays open.
        if (s->box->escape_id != 0)
            box_answer(s, s->box->escape_id);
    } else if (is_enter(event->keyval)) {
        // A focused button takes Enter itself; otherwise the default one.
        if (GTK_IS_BUTTON(gtk_window_get_focus(GTK_WINDOW(s->window))))
            handled = FALSE;
        else
            box_answer(s, s->box->default_id);
    } else {
        // A button's first letter, with or without Alt, as on the device.
        gunichar c = g_unichar_tolower(gdk_keyval_to_unicode(event->keyval));
        handled = FALSE;
        // When two labels share a first letter, the earlier button wins.
        for (size_t i = 0; i < s->box->count && !handled; i++) {
            // For a label "OK", o and Alt+o match, but Ctrl+o and Shift+o do not. Keys without a
            // character give 0, which would otherwise match an empty label; the 0x80 limit keeps
            // the cast to char within ASCII.
            if ((modifiers & ~static_cast<guint>(GDK_MOD1_MASK)) == 0 && c != 0 && c < 0x80
                && g_ascii_tolower(s->box->labels[i][0]) == static_cast<char>(c)) {
                box_answer(s, s->box->ids[i]);
                handled = TRUE;
            }
        }
    }
    return handled;
}

// Its window destroyed by another program: handled here, so GTK does not
// take the widget down under the box.
gboolean on_box_destroyed(GtkWidget *, GdkEvent *, gpointer data)
{
    lose_display(destroyed_reason(static_cast<box_state *>(data)->box->caption));
    return TRUE;
}

gboolean on_box_delete(GtkWidget *, GdkEvent *, gpointer data)
{
    box_state *s = static_cast<box_state *>(data);
    // An escape id of 0 means the box must be answered by a button, so the close request is
    // ignored.
    if (s->box->escape_id != 0)
        box_answer(s, s->box->escape_id);
    return TRUE;  // the box closes the window itself
}

// The icon theme's name of a box's icon; null for none.
const char *themed_icon_name(int icon)
{
    const char *name = nullptr;
    switch (icon) {
    case KESTWINDOW_ICON_ERROR: name = "dialog-error"; break;
    case KESTWINDOW_ICON_QUESTION: name = "dialog-question"; break;
    case KESTWINDOW_ICON_WARNING: name = "dialog-warning"; break;
    case KESTWINDOW_ICON_INFORMATION: name = "dialog-information"; break;
    default: break;
    }
    return name;
}

}  // namespace

// Returns the chosen id, 0 when the wait is interrupted, or the escape id when the display is
// lost; the last is also 0 for a box without one.
int message_box(const kestwindow_box *box)
{
    if (display_lost())
        return box->escape_id;
    box_state s{box, nullptr, false, 0};
    s.window = open_modal_window(box->caption);
    gtk_window_set_deletable(GTK_WINDOW(s.window), box->escape_id != 0);
    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 18);
    GtkWidget *body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    const char *icon = themed_icon_name(box->icon);
    if (icon != nullptr) {
        GtkWidget *image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(body), image, FALSE, FALSE, 0);
    }
    GtkWidget *text = gtk_label_new(box->text);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(body), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(outer), body, TRUE, TRUE, 0);
    GtkWidget *buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    GtkWidget *default_button = nullptr;
    for (size_t i = 0; i < box->count; i++) {
        // "OK" gives the letter o and the label "_OK", so the underlined letter is the one
        // on_box_key accepts.
        std::string label = mnemonic_label(box->labels[i], g_ascii_tolower(box->labels[i][0]));
        GtkWidget *button = gtk_button_new_with_mnemonic(label.c_str());
        g_object_set_data(G_OBJECT(button), "kestrune-id", GINT_TO_POINTER(box->ids[i]));
        g_signal_connect(button, "clicked", G_CALLBACK(on_box_button), &s);
        gtk_container_add(GTK_CONTAINER(buttons), button);
        // If no id equals default_id, no button is marked or focused here.
        if (box->ids[i] == box->default_id) {
            default_button = button;
            gtk_widget_set_can_default(button, TRUE);
            gtk_style_context_add_class(gtk_widget_get_style_context(button), "suggested-action");
        }
    }
    gtk_box_pack_start(GTK_BOX(outer), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(s.window), outer);
    g_signal_connect(s.window, "key-press-event", G_CALLBACK(on_box_key), &s);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(on_box_delete), &s);
    g_signal_connect(s.window, "destroy-event", G_CALLBACK(on_box_destroyed), &s);
    gtk_widget_show_all(s.window);
    watch_window(s.window);
    if (default_button != nullptr) {
        gtk_window_set_default(GTK_WINDOW(s.window), default_button);
        gtk_widget_grab_focus(default_button);
    }
    gtk_window_present(GTK_WINDOW(s.window));
    wait_end end = run_until(s.answered);
    if (end == WAIT_INTERRUPTED)
        s.result = 0;
    else if (end == WAIT_LOST)
        s.result = box->escape_id;
    // Matches on the data pointer, so one call drops all three window handlers before the teardown
    // can call them with s.
    g_signal_handlers_disconnect_by_data(s.window, &s);
    close_window(s.window);
    return s.result;
}
