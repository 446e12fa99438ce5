// Builders of resource images, menu templates and dialog templates for the
// host layer's tests.
#ifndef KESTRUNE_TESTS_PLATFORM_BUILDERS_H
#define KESTRUNE_TESTS_PLATFORM_BUILDERS_H

#include "user/resources.h"

#include <string>
#include <vector>

// Appends little-endian fields to a growing byte vector and composes them into resource images,
// menu templates and dialog templates. Each put_ function writes at the end of the vector it is
// given, so the order of calls is the order of fields in the format. Padding is measured from the
// start of that vector, so a template is built in a vector of its own and then copied into an
// image as a resource's data.
typedef std::vector<BYTE> Bytes;

inline void put_word(Bytes &b, unsigned w)
{
    b.push_back(static_cast<BYTE>(w & 0xFF));
    b.push_back(static_cast<BYTE>((w >> 8) & 0xFF));
}

inline void put_dword(Bytes &b, DWORD d)
{
    // The low word goes first, so 0x11223344 is stored as 44 33 22 11.
    put_word(b, d & 0xFFFF);
    put_word(b, d >> 16);
}

inline void put_text(Bytes &b, const std::u16string &text)
{
    for (char16_t c : text)
        put_word(b, c);
    put_word(b, 0);
}

inline void put_ordinal(Bytes &b, unsigned ordinal)
{
    put_word(b, 0xFFFF);
    put_word(b, ordinal);
}

inline void put_align(Bytes &b)
{
    // A size of 10 grows to 12; a size that is already a multiple of 4 stays.
    while (b.size() % 4)
        b.push_back(0);
}

// A name written as text, or (ordinal != 0) as an ordinal.
struct TestId {
    unsigned ordinal;
    std::u16string text;
};

inline void put_id(Bytes &b, const TestId &id)
{
    // The text decides, not the ordinal: with an empty text even ordinal 0 is written, which
    // empty_image relies on.
    if (id.text.empty())
        put_ordinal(b, id.ordinal);
    else
        put_text(b, id.text);
}

inline void add_resource(Bytes &image, const TestId &type, const TestId &name, WORD language,
                         const Bytes &data)
{
    size_t start = image.size();
    put_dword(image, static_cast<DWORD>(data.size()));
    // Holds the place of the header size, which is known only once the two names of varying length
    // are written.
    put_dword(image, 0);
    put_id(image, type);
    put_id(image, name);
    put_align(image);
    put_dword(image, 0);
    put_word(image, 0x1030);
    put_word(image, language);
    put_dword(image, 0);
    put_dword(image, 0);
    // Counts from the data size field to the end of the fixed fields, without the data. Two
    // ordinals give 8 + 4 + 4 + 16 = 32.
    DWORD header = static_cast<DWORD>(image.size() - start);
    for (int i = 0; i < 4; i++)
        image[start + 4 + static_cast<size_t>(i)] = static_cast<BYTE>(header >> (8 * i));
    image.insert(image.end(), data.begin(), data.end());
    // Starts the next entry on a multiple of 4; the data size written above leaves this padding
    // out.
    put_align(image);
}

// An image that starts with the empty entry of the 32-bit format.
inline Bytes empty_image()
{
    Bytes image;
    add_resource(image, TestId{0, {}}, TestId{0, {}}, 0, Bytes());
    return image;
}

// A menu template: its header, then items, each with a pop-up's own items
// after it.
struct TestMenuItem {
    WORD flags;
    WORD id;  // not written for a pop-up
    std::u16string text;
};

inline Bytes menu_template_of(const std::vector<TestMenuItem> &items)
{
    Bytes m;
    put_word(m, 0);
    put_word(m, 0);
    for (const TestMenuItem &item : items) {
        // Flags are written as given, so the caller must set MF_END on the last item of each
        // level.
        put_word(m, item.flags);
        if (!(item.flags & MF_POPUP))
            put_word(m, item.id);
        put_text(m, item.text);
    }
    return m;
}

struct TestControl {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    WORD atom;
    std::u16string text;
};

inline Bytes dialog_template(DWORD style, short x, short y, short cx, short cy,
                             const std::u16string &caption, WORD points,
                             const std::vector<TestControl> &controls)
{
    Bytes b;
    put_dword(b, style);
    put_dword(b, 0);
    put_word(b, static_cast<unsigned>(controls.size()));
    put_word(b, static_cast<WORD>(x));
    put_word(b, static_cast<WORD>(y));
    put_word(b, static_cast<WORD>(cx));
    put_word(b, static_cast<WORD>(cy));
    put_word(b, 0);
    put_word(b, 0);
    put_text(b, caption);
    // Without DS_SETFONT the format has no font fields, and points is ignored.
    if (style & DS_SETFONT) {
        put_word(b, points);
        put_text(b, u"MS Sans Serif");
    }
    for (const TestControl &c : controls) {
        // Each control's record starts on a multiple of 4 from the template's start.
        put_align(b);
        put_dword(b, c.style);
        put_dword(b, 0);
        put_word(b, static_cast<WORD>(c.x));
        put_word(b, static_cast<WORD>(c.y));
        put_word(b, static_cast<WORD>(c.cx));
        put_word(b, static_cast<WORD>(c.cy));
        put_word(b, c.id);
        put_ordinal(b, c.atom);
        put_text(b, c.text);
        put_word(b, 0);
    }
    return b;
}

#endif
