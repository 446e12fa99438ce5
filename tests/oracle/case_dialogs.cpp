// Dialogs: the launcher's dialog templates 1001, 104, 111 and 1234 made into
// modal dialogs by the dialog manager (on Windows, the real one, on a private
// X server), then, in WM_INITDIALOG, each control found by its id with its
// class, style, text and place (in dialog units, through MapDialogRect for
// the dialog's own base units), the edit control messages the error report
// uses on template 1001, and EndDialog's result.
#include "oracle.h"

#ifdef _WIN32
// RT_DIALOG takes its pointer type from the UNICODE setting, so the cast lets it be passed to the
// wide functions either way.
#define RESOURCE_TYPE(type) reinterpret_cast<LPCWSTR>(type)
#define DIALOG_TEMPLATE(data) static_cast<const DLGTEMPLATE *>(data)
#else
#include "user/dialogs.h"
#include "user/resources.h"
#define RESOURCE_TYPE(type) (type)
#define DIALOG_TEMPLATE(data) (data)
#define CALLBACK
extern "C" const unsigned char host_program_resources[];
extern "C" const size_t host_program_resources_size;

// The platform's MulDiv: rounded to the nearest, halves away from zero.
LONG MulDiv(LONG value, LONG numerator, LONG denominator)
{
    // The product is taken in 64 bits, so two large values do not overflow before the division.
    // Division truncates towards zero, so half the denominator is added with the product's sign:
    // MulDiv(3, 6, 4) is (18 + 2) / 4 = 5, and MulDiv(-3, 6, 4) is (-18 - 2) / 4 = -5. The
    // rounding relies on a positive denominator; the calls here pass 4 and 8.
    long long product = static_cast<long long>(value) * numerator;
    long long half = denominator / 2;
    return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
#endif

#include <cstring>
#include <vector>

namespace {

HINSTANCE instance;
// The id of the template being run. main sets it before making the dialog; procedure builds its
// keys and its end result from it.
int current = 0;

// The controls of a template as it lists them: id, place and size in
// dialog units, class and style (on the host, as the host layer's reader
// reads them).
struct control {
    int id;
    // Held as edges, not as position and size: right is x + cx and bottom is y + cy.
    RECT units;
    std::string class_name;
    DWORD style;
};
// Filled by read_template before the dialog is made and walked by procedure during WM_INITDIALOG,
// so it must describe the template that is running.
std::vector<control> controls;
DWORD dialog_style;

#ifdef _WIN32
std::string lower(std::string s)
{
    for (char &c : s)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}
#endif

#ifdef _WIN32
// A minimal walk over a classic template, for the ids and the places only:
// the platform's own loader reads the rest.
const WORD *skip_text_or_ordinal(const WORD *p, std::string *name)
{
    // The word 0xFFFF announces an ordinal in the next word, two words in all. Anything else is
    // text up to a zero word, so an absent field, a lone zero, is skipped as empty text. A class
    // given as text leaves *name as it was.
    if (*p == 0xFFFF) {
        if (name != nullptr)
            *name = *(p + 1) == 0x80 ? "button" : *(p + 1) == 0x81 ? "edit" : *(p + 1) == 0x82 ? "static" : "?";
        return p + 2;
    }
    while (*p != 0)
        p++;
    return p + 1;
}

void read_template(const void *data)
{
    const BYTE *b = static_cast<const BYTE *>(data);
    DWORD style;
    std::memcpy(&style, b, 4);
    WORD count;
    std::memcpy(&count, b + 8, 2);
    // The fixed header is 18 bytes: two 4-byte styles, the item count and four 2-byte place
    // fields. The menu, class and caption follow, of varying length, so they have to be stepped
    // over in this order.
    const WORD *p = reinterpret_cast<const WORD *>(b + 18);
    p = skip_text_or_ordinal(p, nullptr);  // menu
    p = skip_text_or_ordinal(p, nullptr);  // class
    p = skip_text_or_ordinal(p, nullptr);  // caption
    // The point size and face name are present only with DS_SETFONT; skipping them without it
    // would run into the first item.
    if (style & DS_SETFONT) {
        p++;
        p = skip_text_or_ordinal(p, nullptr);
    }
    controls.clear();
    for (WORD i = 0; i < count; i++) {
        // Each item starts on a 4-byte boundary, so the address is rounded up: one ending in 0x1A
        // becomes 0x1C, and one ending in 0x1C stays.
        uintptr_t at = reinterpret_cast<uintptr_t>(p);
        p = reinterpret_cast<const WORD *>((at + 3) & ~uintptr_t(3));
        const BYTE *item = reinterpret_cast<const BYTE *>(p);
        control c{};
        std::memcpy(&c.style, item, 4);
        short v[5];
        // Past the item's two styles come x, y, width, height and id, five 16-bit values. The
        // places are signed, but the id goes through WORD so that 0xFFFF reads as 65535 and not
        // -1.
        std::memcpy(v, item + 8, 10);
        c.units = RECT{v[0], v[1], v[0] + v[2], v[1] + v[3]};
        c.id = static_cast<WORD>(v[4]);
        p = reinterpret_cast<const WORD *>(item + 18);
        p = skip_text_or_ordinal(p, &c.class_name);
        p = skip_text_or_ordinal(p, nullptr);
        // A count of creation-data bytes ends the item. It is a byte count, so the pointer is
        // moved as BYTE and not as WORD.
        WORD extra = *p++;
        p = reinterpret_cast<const WORD *>(reinterpret_cast<const BYTE *>(p) + extra);
        controls.push_back(c);
    }
}
#else
void read_template(const void *data)
{
    host_dialog_template t;
    size_t room = 0x10000;
    host_resource_room(data, room);
    // Cleared before the parse, so a template that cannot be read leaves an empty list and not the
    // previous template's controls.
    controls.clear();
    if (!host_read_dialog_template(static_cast<const BYTE *>(data), room, t))
        return;
    dialog_style = t.style;
    for (const host_dialog_item &item : t.items) {
        control c{};
        c.id = item.id;
        c.units = RECT{item.x, item.y, item.x + item.cx, item.y + item.cy};
        c.style = item.style;
        // A class given by name has no ordinal; 0 stands in for it and ends up as "?".
        WORD atom = item.window_class.is_ordinal ? item.window_class.ordinal : 0;
        c.class_name = atom == 0x80 ? "button" : atom == 0x81 ? "edit" : atom == 0x82 ? "static" : "?";
        controls.push_back(c);
    }
}
#endif

std::string rect_text(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
           + std::to_string(r.bottom);
}

// The steps share one control and build on each other: the selections and the replacement work on
// the text set first, so reordering them changes the recorded results.
void text_messages(const std::string &key, HWND edit)
{
    WCHAR text[64];
    const WCHAR *sample = W("Traceback\r\n  line 1\r\nError: caf\u00e9");
    oracle_reset();
    oracle_result(key + ".settext", SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sample)));
    oracle_reset();
    oracle_result(key + ".length", SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0));
    // The room counts the terminator: 8 leaves space for seven units, "Traceba", and 1 for the
    // terminator alone. Refilling the buffer each time shows which units were written.
    for (int room : {64, 8, 1}) {
        for (WCHAR &u : text)
            u = 0xAAAA;
        oracle_reset();
        LRESULT n = SendMessageW(edit, WM_GETTEXT, static_cast<WPARAM>(room), reinterpret_cast<LPARAM>(text));
        oracle_result(key + ".gettext_" + std::to_string(room), n, oracle_units(text, room));
    }
    // Besides plain ranges these cover an empty one, -1 at either end, a reversed pair, and ends
    // beyond the text, which is 32 units long.
    const long selections[][2] = {{0, 5}, {3, 3}, {0, -1}, {-1, 0}, {7, 2}, {10, 1000}, {1000, 2000}};
    for (const auto &s : selections) {
        oracle_reset();
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(s[0]), static_cast<LPARAM>(s[1]));
        DWORD start = 0xAAAA, end = 0xAAAA;
        LRESULT r = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        oracle_result(key + ".sel_" + std::to_string(s[0]) + "_" + std::to_string(s[1]), r,
                    std::to_string(start) + "-" + std::to_string(end));
    }
    // Units 2 to 4 are the "ac" of "Traceback", so the replacement gives "TrXYZeback". The
    // selection is read back afterwards to show where the caret went.
    SendMessageW(edit, EM_SETSEL, 2, 4);
    oracle_reset();
    SendMessageW(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(W("XYZ")));
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    for (WCHAR &u : text)
        u = 0xAAAA;
    LRESULT n = SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    oracle_result(key + ".replacesel", n, oracle_units(text, n + 1), std::to_string(start) + "-" + std::to_string(end));
    oracle_reset();
    oracle_result(key + ".setreadonly", SendMessageW(edit, EM_SETREADONLY, TRUE, 0) != 0);
}

// The checks run inside WM_INITDIALOG, when the controls exist, and finish with EndDialog, so the
// modal call returns without waiting for input.
INT_PTR CALLBACK procedure(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    std::string key = "dialog." + std::to_string(current);
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height, so mapping 4 by 8 gives the base units themselves. The later checks use them as
    // the reference.
    RECT base = {0, 0, 4, 8};
    oracle_reset();
    oracle_line(key + ".map_base", MapDialogRect(dialog, &base) != FALSE);
    oracle_value(key + ".base_x", std::to_string(base.right));
    oracle_value(key + ".base_y", std::to_string(base.bottom));
#ifdef _WIN32
    oracle_value(key + ".style", oracle_hex(static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), 8));
#else
    oracle_value(key + ".style", oracle_hex(dialog_style, 8));
#endif
    for (const control &c : controls) {
        std::string at = key + ".control." + std::to_string(c.id);
        oracle_reset();
        HWND item = GetDlgItem(dialog, c.id);
        oracle_line(at + ".found", item != 0);
        if (item == 0)
            continue;
        oracle_reset();
        oracle_line(at + ".id", GetDlgCtrlID(item));
#ifdef _WIN32
        char name[64];
        GetClassNameA(item, name, sizeof name);
        // The system reports names such as "Button"; lowering them matches the spelling used for
        // the template's classes.
        oracle_value(at + ".class", lower(name));
        oracle_value(at + ".style", oracle_hex(static_cast<DWORD>(GetWindowLongW(item, GWL_STYLE)), 8));
#else
        oracle_value(at + ".class", c.class_name);
        oracle_value(at + ".style", oracle_hex(c.style, 8));
#endif
        WCHAR text[64] = {};
        LRESULT n = SendMessageW(item, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
        // The low bits of a static control's style give its kind. An icon's text is replaced by a
        // fixed word, so whatever WM_GETTEXT returns for it is not compared.
        oracle_value(at + ".text", c.class_name == "static" && (c.style & 0xF) == SS_ICON ? "(icon)"
                                                                                      : oracle_units(text, n));
        // The control's place in the dialog's client area, in pixels, and
        // the same through MapDialogRect of its place in dialog units.
        RECT place = {};
        GetWindowRect(item, &place);
        MapWindowPoints(0, dialog, reinterpret_cast<POINT *>(&place), 2);
        // The place maps from the position, the size from the size.
        RECT mapped = {c.units.left, c.units.top, c.units.right - c.units.left, c.units.bottom - c.units.top};
        MapDialogRect(dialog, &mapped);
        // Rounding makes this differ from mapping the edges. With a base width of 6, x 1 and width
        // 1 each map to 2, so right is 4, while mapping the edge 2 directly would give 3.
        mapped.right += mapped.left;
        mapped.bottom += mapped.top;
        oracle_value(at + ".units", rect_text(c.units));
        oracle_value(at + ".placed_by_units", rect_text(place) == rect_text(mapped) ? "yes" : rect_text(place) + " not " + rect_text(mapped));
    }
    // MapDialogRect over places that round: each against the base units.
    for (LONG v : {0, 1, 2, 3, 5, 7, 13, 99, -1, -3, -13, 1001}) {
        RECT r = {v, v, v * 2, v * 3};
        MapDialogRect(dialog, &r);
        // With base units 6 by 13, v = 3 gives left 4.5, rounded to 5, and top 4.875, also 5. A
        // match prints fixed text instead of pixels, so the line does not depend on the font's
        // size.
        bool fits = r.left == MulDiv(v, base.right, 4) && r.top == MulDiv(v, base.bottom, 8)
                    && r.right == MulDiv(v * 2, base.right, 4) && r.bottom == MulDiv(v * 3, base.bottom, 8);
        oracle_value(key + ".map." + std::to_string(v), fits ? "by the base units" : rect_text(r));
    }
    if (current == 1001)
        text_messages(key + ".edit", GetDlgItem(dialog, 1001));
    oracle_reset();
    HWND missing = GetDlgItem(dialog, 4242);
    oracle_line(key + ".missing_control", missing != 0);
    oracle_reset();
    // The value differs by template, 2001 for 1001 and 1104 for 104, and comes back in main as the
    // result of the modal call.
    oracle_result(key + ".end", EndDialog(dialog, 1000 + current) != FALSE);
    return TRUE;
}

}  // namespace

int main()
{
#ifdef _WIN32
    instance = GetModuleHandleW(nullptr);
#else
    instance = 0x00010000;
    // Registration has to come before the lookups below, which pass the same instance value.
    if (!host_register_resources(instance, host_program_resources, host_program_resources_size))
        return 1;
#endif
    for (int id : {1001, 104, 111, 1234}) {
        current = id;
        HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), RESOURCE_TYPE(RT_DIALOG));
        const void *data = found != 0 ? LockResource(LoadResource(instance, found)) : nullptr;
        if (data == nullptr)
            return 1;
        // This must precede the modal call, since procedure runs inside that call and reads the
        // list.
        read_template(data);
#ifdef _WIN32
        DWORD style;
        std::memcpy(&style, data, 4);
        dialog_style = style;
#endif
        oracle_reset();
        INT_PTR result = DialogBoxIndirectParamW(instance, DIALOG_TEMPLATE(data), 0, procedure, 0);
        oracle_result("dialog." + std::to_string(id) + ".result", static_cast<long long>(result));
    }
    oracle_reset();
    oracle_line("end_dialog.no_dialog", EndDialog(0, 1) != FALSE);
    oracle_reset();
    oracle_line("map_dialog_rect.no_dialog", MapDialogRect(0, nullptr) != FALSE);
    return 0;
}
