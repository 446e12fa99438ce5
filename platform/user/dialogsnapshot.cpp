// The dialog's snapshot for the transcript: its caption, geometry, focus and
// controls as one JSON object (wintable.h).
#include "user/wintable.h"

#include "base/text.h"
#include "host/transcript.h"

namespace {

// Turns a dialog's present state into one JSON object for the transcript. dialog_snapshot writes
// the caption, style and rectangles, then the focus, then one entry per child window in the order
// of the children list. class_text names the system classes, and json_rect gives each rectangle as
// left, top, right, bottom. It only reads the window table, so the result shows the moment of the
// call.
const char *class_text(const host_window &w)
{
    switch (w.atom) {
    case ATOM_BUTTON: return "button";
    case ATOM_EDIT: return "edit";
    case ATOM_STATIC: return "static";
    case ATOM_LISTBOX: return "listbox";
    case ATOM_SCROLLBAR: return "scrollbar";
    case ATOM_COMBOBOX: return "combobox";
    default: return nullptr;
    }
}

void json_rect(std::string &out, const RECT &r)
{
    out += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right)
           + "," + std::to_string(r.bottom) + "]";
}

}  // namespace

std::string dialog_snapshot(HWND dialog)
{
    host_window *d = window_of(dialog);
    std::string out = "{\"caption\":";
    if (d == nullptr)
        return "null";
    host_json_string(out, host_utf8_from_wide(d->text.c_str()));
    out += ",\"style\":" + std::to_string(d->style) + ",\"rect\":";
    json_rect(out, d->rect);
    RECT client{};
    GetClientRect(dialog, &client);
    LONG cx = 0, cy = 0;
    client_origin(*d, cx, cy);
    out += ",\"client\":";
    // The client rectangle counts from 0,0, so the client area's screen origin is added: origin
    // 13,33 with a client of 200 by 100 gives [13,33,213,133].
    json_rect(out, RECT{cx, cy, cx + client.right, cy + client.bottom});
    host_window *f = window_of(focus_window());
    out += ",\"focus\":";
    // Only a direct child counts as the focus; with the focus on the dialog itself or in another
    // window this is null.
    out += (f != nullptr && f->parent == dialog) ? std::to_string(f->id) : std::string("null");
    out += ",\"controls\":[";
    bool first = true;
    for (HWND child : d->children) {
        host_window *c = window_of(child);
        if (c == nullptr)
            continue;
        if (!first)
            out += ",";
        first = false;
        out += "{\"id\":" + std::to_string(c->id) + ",\"class\":";
        const char *name = class_text(*c);
        // class_text gives null for a class outside the system ones, which then goes by its own
        // name.
        host_json_string(out, name ? std::string(name) : host_utf8_from_wide(c->class_name.c_str()));
        out += ",\"style\":" + std::to_string(c->style) + ",\"rect\":";
        json_rect(out, screen_rect(*c));
        out += ",\"text\":";
        host_json_string(out, host_utf8_from_wide(c->text.c_str()));
        if (c->atom == ATOM_EDIT)
            out += ",\"sel\":[" + std::to_string(c->sel_start) + "," + std::to_string(c->sel_end) + "]";
        out += "}";
    }
    out += "]}";
    return out;
}
