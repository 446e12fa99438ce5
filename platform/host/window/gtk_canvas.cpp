// The GTK window library's drawing of the device behind a dialog's
// controls: the bezel, the screen with its bar, and the dialog's frame,
// caption bar and client area, at the dialog manager's pixels.
#include "host/window/gtk_shared.h"

namespace {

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

// The caption bar above the client area.
kestwindow_rect caption_band(const dialog_view &d)
{
    return kestwindow_rect{d.client.left, d.client.top - DEVICE_CAPTION_HEIGHT, d.client.right,
                           d.client.top};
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

}  // namespace

int canvas_x(const dialog_view &, int x)
{
    return (x + KESTWINDOW_BORDER) * scale;
}

int canvas_y(const dialog_view &, int y)
{
    return (y + KESTWINDOW_BORDER) * scale;
}

kestwindow_rect close_rect(const dialog_view &d)
{
    kestwindow_rect band = caption_band(d);
    return kestwindow_rect{band.right - DEVICE_CAPTION_HEIGHT + 2, band.top + 2, band.right - 2,
                           band.bottom - 2};
}

// The device behind the controls: the bezel, the screen with its bar, the
// dialog's frame, caption bar and client area. Drawn before the canvas draws
// its children.
gboolean on_canvas_draw(GtkWidget *widget, cairo_t *cr, gpointer data)
{
    const dialog_view &d = *static_cast<dialog_view *>(data);
    cairo_set_source_rgb(cr, off_screen.r, off_screen.g, off_screen.b);
    cairo_paint(cr);
    kestwindow_rect device{-KESTWINDOW_BORDER, -KESTWINDOW_BORDER,
                           DEVICE_SCREEN_WIDTH + KESTWINDOW_BORDER,
                           DEVICE_SCREEN_HEIGHT + KESTWINDOW_BORDER};
    fill(cr, d, device, bezel);
    fill(cr, d, kestwindow_rect{0, 0, DEVICE_SCREEN_WIDTH, DEVICE_SCREEN_HEIGHT}, work_area);
    kestwindow_rect top_bar{0, 0, DEVICE_SCREEN_WIDTH, DEVICE_BAR_HEIGHT};
    fill(cr, d, top_bar, bar);
    band_text(cr, widget, d, top_bar, d.caption.empty() ? application : d.caption);
    // The dialog, clipped to the screen.
    cairo_save(cr);
    cairo_rectangle(cr, canvas_x(d, 0), canvas_y(d, 0), DEVICE_SCREEN_WIDTH * scale,
                    DEVICE_SCREEN_HEIGHT * scale);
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
