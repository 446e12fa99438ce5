// libkestwindow.so: message boxes and dialogs as GTK 3 windows (window.h).
// Every window is modal, titled with its caption, and belongs to the
// application "Kestrune" (its X class and Wayland application id); the
// window manager's close button counts as Escape. Each box or dialog runs
// the window's events in a loop of its own until the user answers, as the
// device's modal loops do; the last window opened is the parent of the next.
#include "host/window/window.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

const char application[] = "Kestrune";
const int screen_width = 240;
const int screen_height = 320;
const int bar_height = 26;
const int caption_height = 20;

int scale = 1;
std::vector<GtkWidget *> open_windows;  // the stack of windows shown
int (*interrupt_check)(void) = nullptr;

// Colours of the drawing, as red, green, blue from 0 to 1.
struct colour {
    double r, g, b;
};
const colour off_screen = {0.78, 0.78, 0.80};
const colour bezel = {0.16, 0.17, 0.19};
const colour work_area = {0.82, 0.87, 0.93};
const colour bar = {0.05, 0.20, 0.50};
const colour frame = {0.25, 0.25, 0.25};
const colour caption_bar = {0.12, 0.37, 0.75};
const colour client = {0.97, 0.97, 0.97};
const colour white = {1, 1, 1};

// ---- shared -------------------------------------------------------------

GtkWidget *new_window(const char *title)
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

// Destroys a window shown by new_window and lets the display see it go.
void close_window(GtkWidget *window)
{
    for (size_t i = open_windows.size(); i-- > 0;) {
        if (open_windows[i] == window) {
            open_windows.erase(open_windows.begin() + static_cast<long>(i));
            break;
        }
    }
    gtk_widget_destroy(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    gdk_display_flush(gdk_display_get_default());
}

gboolean wake_the_loop(gpointer)
{
    return G_SOURCE_CONTINUE;
}

// Runs the events until `done` is set or the interrupt check ends the wait;
// true when it did. A timer wakes the loop a few times a second, since the
// signal the check is for may have gone to another thread.
bool run_until(const bool &done)
{
    guint timer = interrupt_check != nullptr ? g_timeout_add(200, wake_the_loop, nullptr) : 0;
    bool interrupted = false;
    while (!done && !interrupted) {
        gtk_main_iteration();
        interrupted = !done && interrupt_check != nullptr && interrupt_check() != 0;
    }
    if (timer != 0)
        g_source_remove(timer);
    return interrupted;
}

bool is_enter(guint key)
{
    return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
}

// A label with its first letter as the mnemonic ("_OK"), underscores of the
// text itself kept.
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

// ---- message boxes ------------------------------------------------------

struct box_state {
    const kestwindow_box *box;
    GtkWidget *window;
    bool answered;
    int result;
};

void box_answer(box_state *s, int id)
{
    s->answered = true;
    s->result = id;
}

void on_box_button(GtkButton *button, gpointer data)
{
    box_answer(static_cast<box_state *>(data),
               GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "kestrune-id")));
}

gboolean on_box_key(GtkWidget *, GdkEventKey *event, gpointer data)
{
    box_state *s = static_cast<box_state *>(data);
    guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    gboolean handled = TRUE;
    if (event->keyval == GDK_KEY_Escape) {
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
        for (size_t i = 0; i < s->box->count && !handled; i++) {
            if ((modifiers & ~static_cast<guint>(GDK_MOD1_MASK)) == 0 && c != 0 && c < 0x80
                && g_ascii_tolower(s->box->labels[i][0]) == static_cast<char>(c)) {
                box_answer(s, s->box->ids[i]);
                handled = TRUE;
            }
        }
    }
    return handled;
}

gboolean on_box_delete(GtkWidget *, GdkEvent *, gpointer data)
{
    box_state *s = static_cast<box_state *>(data);
    if (s->box->escape_id != 0)
        box_answer(s, s->box->escape_id);
    return TRUE;  // the box closes the window itself
}

const char *icon_name(int icon)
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

int message_box(const kestwindow_box *box)
{
    box_state s{box, nullptr, false, 0};
    s.window = new_window(box->caption);
    gtk_window_set_deletable(GTK_WINDOW(s.window), box->escape_id != 0);
    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 18);
    GtkWidget *body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    const char *icon = icon_name(box->icon);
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
        std::string label = mnemonic_label(box->labels[i], g_ascii_tolower(box->labels[i][0]));
        GtkWidget *button = gtk_button_new_with_mnemonic(label.c_str());
        g_object_set_data(G_OBJECT(button), "kestrune-id", GINT_TO_POINTER(box->ids[i]));
        g_signal_connect(button, "clicked", G_CALLBACK(on_box_button), &s);
        gtk_container_add(GTK_CONTAINER(buttons), button);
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
    gtk_widget_show_all(s.window);
    if (default_button != nullptr) {
        gtk_window_set_default(GTK_WINDOW(s.window), default_button);
        gtk_widget_grab_focus(default_button);
    }
    gtk_window_present(GTK_WINDOW(s.window));
    if (run_until(s.answered))
        s.result = 0;
    close_window(s.window);
    return s.result;
}

// ---- dialogs ------------------------------------------------------------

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

std::vector<dialog_view *> dialogs;

bool same_rect(const kestwindow_rect &a, const kestwindow_rect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The part of r inside within; empty (no wider or higher than 0) when none.
kestwindow_rect intersect(const kestwindow_rect &r, const kestwindow_rect &within)
{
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

const kestwindow_rect screen_rect{0, 0, screen_width, screen_height};

// Desktop pixels of a device coordinate on the canvas.
int canvas_x(const dialog_view &, int x)
{
    return (x + KESTWINDOW_BORDER) * scale;
}

int canvas_y(const dialog_view &, int y)
{
    return (y + KESTWINDOW_BORDER) * scale;
}

// The caption band, and the close button at its right end: a square inset
// by 2 pixels.
kestwindow_rect caption_band(const dialog_view &d)
{
    return kestwindow_rect{d.client.left, d.client.top - caption_height, d.client.right,
                           d.client.top};
}

kestwindow_rect close_rect(const dialog_view &d)
{
    kestwindow_rect band = caption_band(d);
    return kestwindow_rect{band.right - caption_height + 2, band.top + 2, band.right - 2,
                           band.bottom - 2};
}

void fill(cairo_t *cr, const dialog_view &d, const kestwindow_rect &r, const colour &c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, canvas_x(d, r.left), canvas_y(d, r.top), (r.right - r.left) * scale,
                    (r.bottom - r.top) * scale);
    cairo_fill(cr);
}

// A line of text in bold white, vertically centred in the band r.
void band_text(cairo_t *cr, GtkWidget *widget, const dialog_view &d, const kestwindow_rect &r,
               const std::string &text)
{
    PangoLayout *layout = gtk_widget_create_pango_layout(widget, nullptr);
    PangoAttrList *attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_layout_set_attributes(layout, attributes);
    pango_layout_set_text(layout, text.c_str(), -1);
    pango_layout_set_width(layout, (r.right - r.left - 8) * scale * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_set_source_rgb(cr, white.r, white.g, white.b);
    cairo_move_to(cr, canvas_x(d, r.left + 4),
                  canvas_y(d, r.top) + ((r.bottom - r.top) * scale - height) / 2);
    pango_cairo_show_layout(cr, layout);
    pango_attr_list_unref(attributes);
    g_object_unref(layout);
}

// The device behind the controls: the bezel, the screen with its bar, the
// dialog's frame, caption bar and client area. Drawn before the canvas draws
// its children.
gboolean on_canvas_draw(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    const dialog_view &d = *static_cast<dialog_view *>(data);
    cairo_set_source_rgb(cr, off_screen.r, off_screen.g, off_screen.b);
    cairo_paint(cr);
    fill(cr, d, kestwindow_rect{-KESTWINDOW_BORDER, -KESTWINDOW_BORDER,
                                screen_width + KESTWINDOW_BORDER, screen_height + KESTWINDOW_BORDER},
         bezel);
    fill(cr, d, kestwindow_rect{0, 0, screen_width, screen_height}, work_area);
    kestwindow_rect top_bar{0, 0, screen_width, bar_height};
    fill(cr, d, top_bar, bar);
    band_text(cr, widget, d, top_bar, d.caption.empty() ? application : d.caption);
    // The dialog, clipped to the screen.
    cairo_save(cr);
    cairo_rectangle(cr, canvas_x(d, 0), canvas_y(d, 0), screen_width * scale,
                    screen_height * scale);
    cairo_clip(cr);
    fill(cr, d, d.rect, frame);
    if (d.has_caption) {
        kestwindow_rect band = caption_band(d);
        fill(cr, d, band, caption_bar);
        if (d.has_close)
            band.right = close_rect(d).left;
        band_text(cr, widget, d, band, d.caption);
    }
    fill(cr, d, d.client, client);
    cairo_restore(cr);
    return FALSE;
}

void record_input(dialog_view *d, int kind, int id)
{
    d->has_input = true;
    d->input_kind = kind;
    d->input_id = id;
}

void on_dialog_button(GtkButton *button, gpointer data)
{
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
    gtk_widget_set_size_request(widget, width > 0 ? width : 0, height > 0 ? height : 0);
    int x = (r.left - origin.left) * scale, y = (r.top - origin.top) * scale;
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
    d.clip = intersect(d.client, screen_rect);
    place_in(d.screen_clip, d.client_clip, d.clip, screen_rect, put);
    gtk_layout_set_size(GTK_LAYOUT(d.client_clip),
                        static_cast<guint>((d.clip.right - d.clip.left) * scale),
                        static_cast<guint>((d.clip.bottom - d.clip.top) * scale));
    if (d.close != nullptr)
        place_in(d.screen_clip, d.close, close_rect(d), screen_rect, put);
}

control_view new_control(dialog_view &d, const kestwindow_control &from)
{
    control_view c{from.id, from.kind, nullptr, nullptr, std::string(), from.rect, from.visible != 0};
    const unsigned long border = 0x00800000UL;  // WS_BORDER
    if (from.kind == KESTWINDOW_BUTTON) {
        c.inner = c.outer = gtk_button_new();
        g_object_set_data(G_OBJECT(c.inner), "kestrune-id", GINT_TO_POINTER(from.id));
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
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_NEVER,
                                       from.vscroll ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(c.outer), FALSE);
        gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
    } else if (from.kind == KESTWINDOW_EDIT) {
        c.inner = c.outer = gtk_entry_new();
        gtk_editable_set_editable(GTK_EDITABLE(c.inner), FALSE);
        gtk_entry_set_has_frame(GTK_ENTRY(c.inner), FALSE);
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
    gtk_widget_set_size_request(d.canvas, (screen_width + 2 * KESTWINDOW_BORDER) * scale,
                                (screen_height + 2 * KESTWINDOW_BORDER) * scale);
}

void focus_control(dialog_view &d, int focus_id)
{
    for (control_view &c : d.controls)
        if (c.id == focus_id && c.visible)
            gtk_widget_grab_focus(c.inner);
}

void on_dialog_destroy(GtkWidget *, gpointer data)
{
    dialog_view *d = static_cast<dialog_view *>(data);
    d->window = nullptr;
    record_input(d, KESTWINDOW_INPUT_ESCAPE, 0);
}

void take_view(dialog_view &d, const kestwindow_dialog &from)
{
    d.caption = from.caption;
    d.rect = from.rect;
    d.client = from.client;
    d.has_caption = from.has_caption != 0;
    d.has_close = d.has_caption && from.has_close != 0;
    d.frame = from.frame;
}

dialog_view *show_dialog(long key, const kestwindow_dialog &from)
{
    dialog_view *d = new dialog_view();
    d->key = key;
    take_view(*d, from);
    d->window = new_window(from.caption);
    d->canvas = gtk_fixed_new();
    gtk_style_context_add_class(gtk_widget_get_style_context(d->canvas), "kestrune-device");
    size_canvas(*d);
    g_signal_connect(d->canvas, "draw", G_CALLBACK(on_canvas_draw), d);
    d->screen_clip = new_clip(screen_rect);
    gtk_widget_set_size_request(d->screen_clip, screen_width * scale, screen_height * scale);
    gtk_fixed_put(GTK_FIXED(d->canvas), d->screen_clip, canvas_x(*d, 0), canvas_y(*d, 0));
    d->client_clip = new_clip(intersect(d->client, screen_rect));
    if (d->has_close) {
        d->close = gtk_button_new_with_label("\u00d7");
        gtk_style_context_add_class(gtk_widget_get_style_context(d->close), "caption-close");
        gtk_widget_set_can_focus(d->close, FALSE);
        g_signal_connect(d->close, "clicked", G_CALLBACK(on_dialog_close), d);
    }
    place_clips(*d, true);
    for (size_t i = 0; i < from.count; i++)
        d->controls.push_back(new_control(*d, from.controls[i]));
    gtk_container_add(GTK_CONTAINER(d->window), d->canvas);
    g_signal_connect(d->window, "key-press-event", G_CALLBACK(on_dialog_key), d);
    g_signal_connect(d->window, "delete-event", G_CALLBACK(on_dialog_delete), d);
    g_signal_connect(d->window, "destroy", G_CALLBACK(on_dialog_destroy), d);
    gtk_widget_show_all(d->window);
    for (control_view &c : d->controls)
        gtk_widget_set_visible(c.outer, c.visible);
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
    bool moved = !same_rect(clip, d.clip);
    place_clips(d, false);
    for (size_t i = 0; i < from.count && i < d.controls.size(); i++) {
        control_view &c = d.controls[i];
        const kestwindow_control &f = from.controls[i];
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
    for (size_t i = 0; i < dialogs.size(); i++) {
        if (dialogs[i] == d) {
            dialogs.erase(dialogs.begin() + static_cast<long>(i));
            break;
        }
    }
    if (d->window != nullptr) {
        g_signal_handlers_disconnect_by_data(d->window, d);
        close_window(d->window);
    }
    delete d;
}

int dialog_input(long key, const kestwindow_dialog *from, int *id)
{
    dialog_view *d = find_dialog(key);
    if (d != nullptr && d->window == nullptr) {
        // Its window went (destroyed from outside): shown anew.
        forget_dialog(d);
        d = nullptr;
    }
    if (d == nullptr)
        d = show_dialog(key, *from);
    else
        update_dialog(*d, *from);
    d->has_input = false;
    if (run_until(d->has_input))
        return KESTWINDOW_INPUT_INTERRUPTED;
    *id = d->input_id;
    return d->input_kind;
}

void dialog_close(long key)
{
    dialog_view *d = find_dialog(key);
    if (d != nullptr)
        forget_dialog(d);
}

// ---- the display --------------------------------------------------------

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
        fits = area.height * 3 / 4 / (screen_height + 2 * KESTWINDOW_BORDER);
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

void set_interrupt_check(int (*check)(void))
{
    interrupt_check = check;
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
