// The little-endian readers that the resource, menu and dialog template
// readers share.
#include "user/readers.h"

bool host_read_word(host_reader &r, WORD &value)
{
    // The subtraction is unsigned: with `at` beyond `size` it would wrap to a huge number and
    // pass, which the last test catches. With size 5 and `at` 4, one byte is left and the read
    // fails.
    if (!r.ok || r.size - r.at < 2 || r.at > r.size)
        return r.ok = false;
    value = static_cast<WORD>(r.data[r.at] | (r.data[r.at + 1] << 8));
    r.at += 2;
    return true;
}

bool host_read_dword(host_reader &r, DWORD &value)
{
    WORD low = 0, high = 0;
    if (!host_read_word(r, low) || !host_read_word(r, high))
        return false;
    value = static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
    return true;
}

bool host_read_text(host_reader &r, std::u16string &text)
{
    text.clear();
    for (;;) {
        WORD c = 0;
        if (!host_read_word(r, c))
            return false;
        if (c == 0)
            return true;
        text += static_cast<char16_t>(c);
    }
}

bool host_read_id(host_reader &r, host_resource_id &id)
{
    WORD first = 0;
    id.is_ordinal = false;
    id.ordinal = 0;
    id.text.clear();
    if (!host_read_word(r, first))
        return false;
    if (first == 0xFFFF) {
        id.is_ordinal = true;
        return host_read_word(r, id.ordinal);
    }
    if (first == 0)
        return true;
    std::u16string rest;
    if (!host_read_text(r, rest))
        return false;
    // The first word was read to tell the marker, the empty text and a character apart, so it goes
    // back in front of the rest.
    id.text = static_cast<char16_t>(first) + rest;
    return true;
}

bool host_read_align(host_reader &r)
{
    // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
    size_t next = (r.at + 3) & ~static_cast<size_t>(3);
    if (!r.ok || next > r.size) {
        // Padding at the very end of a range may be missing.
        if (r.ok && r.at <= r.size) {
            // With size 6 and `at` 5 the next multiple is 8, so the reader stops at 6 and
            // succeeds.
            r.at = r.size;
            return true;
        }
        return r.ok = false;
    }
    r.at = next;
    return true;
}
