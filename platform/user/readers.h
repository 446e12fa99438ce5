// Bounds-checked little-endian readers of the resource formats (resource
// images, menu and dialog templates). Each takes a byte range and checks
// every offset against it, so they accept any input.
#ifndef KESTRUNE_PLATFORM_READERS_H
#define KESTRUNE_PLATFORM_READERS_H

#include "base/wintypes.h"

#include <string>

// A type or name of a resource: an ordinal, or a text.
struct host_resource_id {
    bool is_ordinal;
    WORD ordinal;
    std::u16string text;
};

// A position in a byte range; `ok` turns false at the first read that does
// not fit, and every later read fails.
struct host_reader {
    const BYTE *data;
    size_t size;
    size_t at;
    bool ok;
};
bool host_read_word(host_reader &r, WORD &value);
bool host_read_dword(host_reader &r, DWORD &value);
// A NUL-terminated UTF-16 text.
bool host_read_text(host_reader &r, std::u16string &text);
// A name or ordinal: 0xFFFF and a WORD, or a text (empty for a single 0).
bool host_read_id(host_reader &r, host_resource_id &id);
// Moves to the next multiple of 4 from the start of the range.
bool host_read_align(host_reader &r);

#endif
