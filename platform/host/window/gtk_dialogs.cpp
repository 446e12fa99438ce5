// The GTK window library's dialogs: a dialog's window with its controls as
// GTK widgets at the dialog manager's pixels, clipped as the device clips,
// shown or updated at each wait for input and closed when the dialog ends.
#include "host/window/gtk_shared.h"

namespace {

// Shows each dialog in a GTK window of its own and turns what the user does there into one input
// per call of dialog_input. The first call for a key builds the window and its controls, and later
// calls bring them up to date with the dialog passed in. The call then runs the event loop until a
// handler stores an input in the dialog's view, the wait is interrupted or the display is lost.
// Views are owned by this list, and GTK's handlers hold plain pointers to them, so a view has to
// outlive its widgets. It stays in the list between calls until dialog_close removes it.
std::vector<dialog_view *> dialogs;

bool same_rect(const kestwindow_rect &a, const kestwindow_rect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The part of r inside within; empty (no wider or higher than 0) when none.
kestwindow_rect intersect(const kestwindow_rect &r, const kestwindow_rect &within)
{
    // The larger of the left and top edges and the smaller of the right and bottom ones. With r
    // from 300 to 400 across and within from 0 to 240, this gives left 300 and right 240, which
    // the check below turns into 300 to 300, a width of 0. Callers can therefore cast the size to
    // unsigned.
    kestwindow_rect out{r.left > within.left ? r.left : within.left,
                        r.top > within.top ? r.top : within.top,
                        r.right < within.right ? r.right : within.right,
                        r.bottom < within.bottom ? r.bottom : within.bottom};
    if (out.right < out.left)
        out.right = out.left;
    if (out.bottom < out.top)
        out.bottom = out.top;
    return out;
}

const kestwindow_rect screen_rect{0, 0, DEVICE_SCREEN_WIDTH, DEVICE_SCREEN_HEIGHT};

void record_input(dialog_view *d, int kind, int id)
{
    // This is the flag run_until watches by reference, so setting it from a handler ends the wait
    // in dialog_input. A second input before the wait ends replaces the first.
    d->has_input = true;
    d->input_kind = kind;
    d->input_id = id;
}

void on_dialog_button(GtkButton *button, gpointer data)
{
    // The id was stored on the widget by new_control, so one handler serves all the push buttons.
    record_input(static_cast<dialog_view *>(data), KESTWINDOW_INPUT_COMMAND,
                 GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kestrune-id")));
}

gboolean on_dialog_key(GtkWidget *, GdkEventKey *event, gpointer data)
{
    dialog_view *d = static_cast<dialog_view *>(data);
    gboolean handled = TRUE;
    if (event->keyval == GDK_KEY_Escape) {
        record_input(d, KESTWINDOW_INPUT_ESCAPE, 0);
    } else if (is_enter(event->keyval)) {
        // Enter presses the focused push button, else the default one (the
        // dialog manager asks the dialog which).
        GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(d->window));
        // Only buttons made by new_control can be found here: the caption's close button, which
        // has no id stored, is barred from taking the focus in show_dialog.
        if (focus != nullptr && GTK_IS_BUTTON(focus))
            record_input(d, KESTWINDOW_INPUT_COMMAND,
                         GPOINTER_TO_INT(g_object_get_data(G_OBJECT(focus), "kestrune-id")));
        else
            record_input(d, KESTWINDOW_INPUT_ENTER, 0);
    } else {
        handled = FALSE;  // mnemonics (Alt and the letter), Tab, copying, ...
    }
    return handled;
}

void on_dialog_close(GtkButton *, gpointer data)
{
    record_input(static_cast<dialog_view *>(data), KESTWINDOW_INPUT_CLOSE, 0);
}

// The window manager's request to close counts as Escape, while the close button drawn in the
// caption reports KESTWINDOW_INPUT_CLOSE.
gboolean on_dialog_delete(GtkWidget *, GdkEvent *, gpointer data)
{
    record_input(static_cast<dialog_view *>(data), KESTWINDOW_INPUT_ESCAPE, 0);
    return TRUE;  // the dialog manager ends the dialog, or not
}

// An edit control's text for GTK (CR LF ends a line as LF does), and a
// position in it from one counted in UTF-16 units of the original.
std::string edit_text(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Walks the UTF-8 text, counting UTF-16 units up to the wanted position and the characters GTK
// will hold. A four-byte character is two units but one character, and the CR of a CR LF is a unit
// but no character, since edit_text drops it. For "a", CR, LF, "b" and 3 units, the characters
// counted are "a" and LF, so the result is 2, just before "b". A position past the end gives the
// end.
int edit_offset(const std::string &text, size_t units)
{
    int chars = 0;
    size_t counted = 0;
    for (size_t i = 0; i < text.size() && counted < units;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        counted += length == 4 ? 2 : 1;
        if (!(c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            chars++;
        i += length;
    }
    return chars;
}

void set_control_text(control_view &c, const kestwindow_control &from)
{
    // Kept so that update_dialog can tell when the text changes. Setting it again also resets the
    // selection, so the user's own selection lasts while the text stays the same.
    c.text = from.text;
    if (c.kind == KESTWINDOW_BUTTON) {
        std::string label = mnemonic_label(from.text, from.mnemonic);
        gtk_button_set_label(GTK_BUTTON(c.inner), label.c_str());
        gtk_button_set_use_underline(GTK_BUTTON(c.inner), TRUE);
    } else if (c.kind == KESTWINDOW_EDIT && GTK_IS_TEXT_VIEW(c.inner)) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c.inner));
        gtk_text_buffer_set_text(buffer, edit_text(from.text).c_str(), -1);
        GtkTextIter start, end;
        gtk_text_buffer_get_iter_at_offset(buffer, &start, edit_offset(from.text, from.sel_start));
        gtk_text_buffer_get_iter_at_offset(buffer, &end, edit_offset(from.text, from.sel_end));
        // The insertion point goes to the end of the selection and the bound to its start, so the
        // scroll below brings the end into view.
        gtk_text_buffer_select_range(buffer, &end, &start);
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(c.inner), gtk_text_buffer_get_insert(buffer));
    } else if (c.kind == KESTWINDOW_EDIT) {
        gtk_entry_set_text(GTK_ENTRY(c.inner), edit_text(from.text).c_str());
        gtk_editable_select_region(GTK_EDITABLE(c.inner), edit_offset(from.text, from.sel_start),
                                   edit_offset(from.text, from.sel_end));
    } else {
        gtk_label_set_text(GTK_LABEL(c.inner), from.text);
    }
}

// Puts (or moves) a widget at the device rectangle r, in a clip whose
// top-left corner is the device pixel origin.
void place_in(GtkWidget *clip, GtkWidget *widget, const kestwindow_rect &r,
              const kestwindow_rect &origin, bool put)
{
    int width = (r.right - r.left) * scale;
    int height = (r.bottom - r.top) * scale;
    // GTK reads a requested size of -1 as the widget's natural size, so a negative extent is
    // raised to 0.
    gtk_widget_set_size_request(widget, width > 0 ? width : 0, height > 0 ? height : 0);
    // Children are placed relative to their clip: at scale 2, a left edge of 20 in a clip starting
    // at 5 gives x = 30. The result is negative for a control that starts left of the clip, and
    // the clip cuts off that part.
    int x = (r.left - origin.left) * scale, y = (r.top - origin.top) * scale;
    // A widget is put once, when it has no parent yet; after that it must be moved within the same
    // clip.
    if (put)
        gtk_layout_put(GTK_LAYOUT(clip), widget, x, y);
    else
        gtk_layout_move(GTK_LAYOUT(clip), widget, x, y);
}

void place_control(dialog_view &d, control_view &c, const kestwindow_control &from, bool put)
{
    c.rect = from.rect;
    place_in(d.client_clip, c.outer, from.rect, d.clip, put);
}

// A clip: a widget with a window of its own, of the device rectangle's size.
GtkWidget *new_clip(const kestwindow_rect &r)
{
    GtkWidget *clip = gtk_layout_new(nullptr, nullptr);
    gtk_layout_set_size(GTK_LAYOUT(clip), static_cast<guint>((r.right - r.left) * scale),
                        static_cast<guint>((r.bottom - r.top) * scale));
    return clip;
}

// Sizes and places the client's clip and the close button for the dialog's
// rectangles.
void place_clips(dialog_view &d, bool put)
{
    // The controls' positions are counted from this rectangle, so it must be set before
    // place_control runs.
    d.clip = intersect(d.client, screen_rect);
    place_in(d.screen_clip, d.client_clip, d.clip, screen_rect, put);
    gtk_layout_set_size(GTK_LAYOUT(d.client_clip),
                        static_cast<guint>((d.clip.right - d.clip.left) * scale),
                        static_cast<guint>((d.clip.bottom - d.clip.top) * scale));
    // The close button sits in the caption, above the client area, so it belongs to the screen's
    // clip; the client's clip would cut it off.
    if (d.close != nullptr)
        place_in(d.screen_clip, d.close, close_rect(d), screen_rect, put);
}

// Makes the widgets for one control. The outer widget is the one placed, bordered and hidden, the
// inner one takes the text and the focus; they differ only for a multiline edit control, whose
// text view sits in a scrolled window.
control_view new_control(dialog_view &d, const kestwindow_control &from)
{
    control_view c{from.id, from.kind, nullptr, nullptr, std::string(), from.rect, from.visible != 0};
    const unsigned long border = 0x00800000UL;  // WS_BORDER
    if (from.kind == KESTWINDOW_BUTTON) {
        c.inner = c.outer = gtk_button_new();
        g_object_set_data(G_OBJECT(c.inner), "kestrune-id", GINT_TO_POINTER(from.id));
        // The handler is given the dialog, not c, because c is a local that is returned by value
        // and stored in the vector.
        g_signal_connect(c.inner, "clicked", G_CALLBACK(on_dialog_button), &d);
        if (from.is_default)
            gtk_style_context_add_class(gtk_widget_get_style_context(c.inner), "default");
    } else if (from.kind == KESTWINDOW_EDIT && from.multiline) {
        // Read-only text that can be selected and copied.
        c.inner = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(c.inner), FALSE);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(c.inner), TRUE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(c.inner), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(c.inner), scale);
        c.outer = gtk_scrolled_window_new(nullptr, nullptr);
        // Lines wrap, so there is no sideways scrolling.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_NEVER,
                                       from.vscroll ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(c.outer), FALSE);
        gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
    } else if (from.kind == KESTWINDOW_EDIT) {
        c.inner = c.outer = gtk_entry_new();
        gtk_editable_set_editable(GTK_EDITABLE(c.inner), FALSE);
        gtk_entry_set_has_frame(GTK_ENTRY(c.inner), FALSE);
        // An entry otherwise asks for room for many characters, which could make it wider than its
        // device rectangle.
        gtk_entry_set_width_chars(GTK_ENTRY(c.inner), 1);
    } else {
        c.inner = c.outer = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(c.inner), 0);
        gtk_label_set_yalign(GTK_LABEL(c.inner), 0);
        gtk_label_set_line_wrap(GTK_LABEL(c.inner), TRUE);
    }
    if (from.kind == KESTWINDOW_EDIT && (from.style & border) != 0)
        gtk_style_context_add_class(gtk_widget_get_style_context(c.outer), "bordered");
    place_control(d, c, from, true);
    set_control_text(c, from);
    return c;
}

void size_canvas(dialog_view &d)
{
    // The bezel lies on both sides of the screen, and canvas_x and canvas_y shift everything by
    // one border, hence two borders here.
    gtk_widget_set_size_request(d.canvas, (DEVICE_SCREEN_WIDTH + 2 * KESTWINDOW_BORDER) * scale,
                                (DEVICE_SCREEN_HEIGHT + 2 * KESTWINDOW_BORDER) * scale);
}

void focus_control(dialog_view &d, int focus_id)
{
    // An id that matches no visible control leaves the focus as it is.
    for (control_view &c : d.controls)
        if (c.id == focus_id && c.visible)
            gtk_widget_grab_focus(c.inner);
}

// Its window destroyed by another program: handled here, so GTK does not
// take the widget down under the dialog.
gboolean on_dialog_destroyed(GtkWidget *, GdkEvent *, gpointer data)
{
    dialog_view *d = static_cast<dialog_view *>(data);
    lose_display(destroyed_reason(d->caption.c_str()));
    record_input(d, KESTWINDOW_INPUT_ESCAPE, 0);
    return TRUE;
}

// The widget destroyed by anything but forget_dialog (which disconnects
// this handler first).
void on_dialog_destroy(GtkWidget *window, gpointer data)
{
    dialog_view *d = static_cast<dialog_view *>(data);
    // Tells forget_dialog that there is no window left to disconnect or close.
    d->window = nullptr;
    // Must come before close_window, which then only takes the window off the stack and does not
    // destroy a widget already being destroyed.
    lose_display(destroyed_reason(d->caption.c_str()));
    close_window(window);
    record_input(d, KESTWINDOW_INPUT_ESCAPE, 0);
}

void take_view(dialog_view &d, const kestwindow_dialog &from)
{
    d.caption = from.caption;
    d.rect = from.rect;
    d.client = from.client;
    d.has_caption = from.has_caption != 0;
    // The close button is placed within the caption bar, so without a caption there is none.
    d.has_close = d.has_caption && from.has_close != 0;
    d.frame = from.frame;
}

// Builds the window from the outside in: canvas, screen clip, client clip, then the controls. The
// view is allocated here and freed by forget_dialog.
dialog_view *show_dialog(long key, const kestwindow_dialog &from)
{
    dialog_view *d = new dialog_view();
    d->key = key;
    take_view(*d, from);
    d->window = open_modal_window(from.caption);
    d->canvas = gtk_fixed_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(d->canvas), "kestrune-device");
    size_canvas(*d);
    g_signal_connect(d->canvas, "draw", G_CALLBACK(on_canvas_draw), d);
    d->screen_clip = new_clip(screen_rect);
    gtk_widget_set_size_request(d->screen_clip, DEVICE_SCREEN_WIDTH * scale,
                                DEVICE_SCREEN_HEIGHT * scale);
    gtk_fixed_put(GTK_FIXED(d->canvas), d->screen_clip, canvas_x(*d, 0), canvas_y(*d, 0));
    d->client_clip = new_clip(intersect(d->client, screen_rect));
    if (d->has_close) {
        d->close = gtk_button_new_with_label("\u00d7");
        gtk_style_context_add_class(gtk_widget_get_style_context(d->close), "caption-close");
        gtk_widget_set_can_focus(d->close, FALSE);
        g_signal_connect(d->close, "clicked", G_CALLBACK(on_dialog_close), d);
    }
    // Before the controls are made, since each is placed relative to d->clip.
    place_clips(*d, true);
    for (size_t i = 0; i < from.count; i++)
        d->controls.push_back(new_control(*d, from.controls[i]));
    gtk_container_add(GTK_CONTAINER(d->window), d->canvas);
    g_signal_connect(d->window, "key-press-event", G_CALLBACK(on_dialog_key), d);
    g_signal_connect(d->window, "delete-event", G_CALLBACK(on_dialog_delete), d);
    g_signal_connect(d->window, "destroy-event", G_CALLBACK(on_dialog_destroyed), d);
    g_signal_connect(d->window, "destroy", G_CALLBACK(on_dialog_destroy), d);
    gtk_widget_show_all(d->window);
    // The X window to be watched exists only once the widget has been shown.
    watch_window(d->window);
    // gtk_widget_show_all also showed the controls that should be hidden, so their visibility is
    // set after it.
    for (control_view &c : d->controls)
        gtk_widget_set_visible(c.outer, c.visible);
    // Drops the focus GTK may have chosen itself, so that only focus_id decides.
    gtk_window_set_focus(GTK_WINDOW(d->window), nullptr);
    focus_control(*d, from.focus_id);
    gtk_window_present(GTK_WINDOW(d->window));
    dialogs.push_back(d);
    return d;
}

// What the dialog manager changed since the window last showed the dialog.
void update_dialog(dialog_view &d, const kestwindow_dialog &from)
{
    take_view(d, from);
    kestwindow_rect clip = intersect(d.client, screen_rect);
    // Compared before place_clips overwrites d.clip with the new rectangle.
    bool moved = !same_rect(clip, d.clip);
    place_clips(d, false);
    // Controls are matched by position, not by id, so the dialog must list them in the same order
    // at each call.
    for (size_t i = 0; i < from.count && i < d.controls.size(); i++) {
        control_view &c = d.controls[i];
        const kestwindow_control &f = from.controls[i];
        // A control whose own rectangle is unchanged still has to move when the clip does: at
        // device x 30, its offset falls from 10 to 5 when the clip's left edge goes from 20 to 25.
        if (moved || !same_rect(c.rect, f.rect))
            place_control(d, c, f, false);
        if (c.text != f.text)
            set_control_text(c, f);
        if (c.visible != (f.visible != 0)) {
            c.visible = f.visible != 0;
            gtk_widget_set_visible(c.outer, c.visible);
        }
    }
    gtk_window_set_title(GTK_WINDOW(d.window), d.caption.empty() ? application : d.caption.c_str());
    // The frame, caption bar and client area are painted by on_canvas_draw from the view, so they
    // change only with a redraw.
    gtk_widget_queue_draw(d.canvas);
}

dialog_view *find_dialog(long key)
{
    dialog_view *found = nullptr;
    for (dialog_view *d : dialogs)
        if (d->key == key)
            found = d;
    return found;
}

void forget_dialog(dialog_view *d)
{
    // Taken off the list first, because close_window runs pending events while the view is going
    // away.
    for (size_t i = 0; i < dialogs.size(); i++) {
        if (dialogs[i] == d) {
            dialogs.erase(dialogs.begin() + static_cast<long>(i));
            break;
        }
    }
    if (d->window != nullptr) {
        // Destroying the window emits "destroy", and on_dialog_destroy would take that for a loss
        // of the display.
        g_signal_handlers_disconnect_by_data(d->window, d);
        close_window(d->window);
    }
    // Last, since the canvas and the buttons hold this pointer in their handlers until
    // close_window has destroyed them.
    delete d;
}

}  // namespace

// Waits for one input and returns its kind. *id is written only when an input is returned from the
// view, not on an interrupt or a lost display. An interrupt leaves the dialog open, and the next
// call with the same key carries on with it.
int dialog_input(long key, const kestwindow_dialog *from, int *id)
{
    if (display_lost())
        return KESTWINDOW_INPUT_ESCAPE;
    dialog_view *d = find_dialog(key);
    if (d == nullptr)
        d = show_dialog(key, *from);
    else
        update_dialog(*d, *from);
    // Cleared just before the wait, so an input recorded since the last call does not answer this
    // one.
    d->has_input = false;
    wait_end end = run_until(d->has_input);
    if (end == WAIT_INTERRUPTED)
        return KESTWINDOW_INPUT_INTERRUPTED;
    // The handlers for a destroyed window record an input as well, so the wait can end as done
    // with the display lost; both are checked.
    if (end == WAIT_LOST || display_lost())
        return KESTWINDOW_INPUT_ESCAPE;
    *id = d->input_id;
    return d->input_kind;
}

void dialog_close(long key)
{
    // A key with no view is ignored, as when the display was lost before the dialog was first
    // shown.
    dialog_view *d = find_dialog(key);
    if (d != nullptr)
        forget_dialog(d);
}
