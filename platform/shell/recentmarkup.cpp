// For the edits of the recent list on its text: the buffers, and the
// reading of markup (tags, attributes, their values, times); recenttext.h.
#include "shell/recenttext.h"

#include <algorithm>
#include <glib.h>

// Hidden, as in recenttext.h: the helpers of this file are not exported either.
namespace host_recent_text __attribute__((visibility("hidden"))) {

namespace {

// Up to this many attributes a tag's names are compared pair by pair.
const size_t pairwise_limit = 16;

// What a byte is to the loops that read a tag, one look-up a byte: white
// space (as is_space), the end of a name ('=', '/', '>' or white space),
// and a stop in a tag's text outside values ('"', '\'' or '>').
enum : unsigned char { SPACE = 1, NAME_END = 2, TAG_STOP = 4 };

struct byte_classes {
    unsigned char of[256];
};

constexpr byte_classes make_byte_classes()
{
    byte_classes classes = {};
    for (unsigned char c : {' ', '\t', '\n', '\r'})
        classes.of[c] = SPACE | NAME_END;
    for (unsigned char c : {'=', '/'})
        classes.of[c] = NAME_END;
    classes.of[static_cast<unsigned char>('>')] = NAME_END | TAG_STOP;
    classes.of[static_cast<unsigned char>('"')] = TAG_STOP;
    classes.of[static_cast<unsigned char>('\'')] = TAG_STOP;
    return classes;
}

constexpr byte_classes classes = make_byte_classes();

inline bool is_class(char c, unsigned char which)
{
    return (classes.of[static_cast<unsigned char>(c)] & which) != 0;
}

// The first '<' from `p`, or `end` when there is none.
inline const char *markup_after(const char *p, const char *end)
{
    const char *found = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    return found != nullptr ? found : end;
}

bool same_name(const text_span &a, const text_span &b)
{
    return a.length == b.length && std::memcmp(a.start, b.start, a.length) == 0;
}

// The order the names are sorted in: their bytes, a shorter name first.
bool name_before(const text_span &a, const text_span &b)
{
    int order = std::memcmp(a.start, b.start, a.length < b.length ? a.length : b.length);
    return order < 0 || (order == 0 && a.length < b.length);
}

// Makes room for `more` bytes and the NUL that buffer_append puts after them. On failure the
// buffer is untouched and still owns its old block.
bool buffer_reserve(host_recent_buffer &buffer, size_t more)
{
    // Subtracting keeps the sum below from wrapping; capacity stays above size once a block
    // exists, so the subtraction cannot wrap either.
    if (more > SIZE_MAX - buffer.size - 1)
        return false;
    size_t needed = buffer.size + more + 1;
    if (needed <= buffer.capacity)
        return true;
    // Doubling spreads the cost of copying over many appends. An empty buffer doubles to 0 and so
    // takes exactly what is needed: appending 10 bytes allocates 11, and 5 more need 16 and get
    // 22.
    size_t capacity = buffer.capacity > SIZE_MAX / 2 ? needed : buffer.capacity * 2;
    if (capacity < needed)
        capacity = needed;
    char *data = static_cast<char *>(g_try_realloc(buffer.data, capacity));
    if (data == nullptr)
        return false;
    buffer.data = data;
    buffer.capacity = capacity;
    return true;
}

}  // namespace

const char *find(const char *from, const char *end, const char *needle)
{
    // The needles are short words whose first byte is rare in a list, so
    // memchr (which reads many bytes at a time) finds the candidates; a
    // text dense in that byte (one candidate in every few bytes, say) is
    // searched by memmem from there, so the search stays linear.
    size_t n = std::strlen(needle);
    const char *p = from;
    size_t candidates = 0;
    while (n > 0 && static_cast<size_t>(end - p) >= n) {
        p = static_cast<const char *>(std::memchr(p, needle[0], static_cast<size_t>(end - p) - n + 1));
        if (p == nullptr)
            return nullptr;
        if (std::memcmp(p + 1, needle + 1, n - 1) == 0)
            return p;
        p++;
        if (++candidates > 16 + static_cast<size_t>(p - from) / 32)
            return static_cast<const char *>(memmem(p, static_cast<size_t>(end - p), needle, n));
    }
    return n == 0 ? from : nullptr;
}

// The bytes must not come from this buffer, as growing may move its block.
bool buffer_append(host_recent_buffer &buffer, const char *bytes, size_t length)
{
    if (!buffer_reserve(buffer, length))
        return false;
    // An empty append may pass a null pointer, which memcpy must not get even for zero bytes.
    if (length > 0)
        std::memcpy(buffer.data + buffer.size, bytes, length);
    buffer.size += length;
    // The NUL is not counted in size; the next append overwrites it.
    buffer.data[buffer.size] = 0;
    return true;
}

// Stores the pointer, not the bytes, so they must stay in place until the output is written.
bool output_append(host_recent_output &out, const char *bytes, size_t length)
{
    if (length == 0)
        return true;
    if (out.count > 0) {
        struct iovec &last = out.parts[out.count - 1];
        // Neighbouring spans of the old text merge: bytes 0 to 100 followed by 100 to 180 make one
        // part of 180, which keeps the part count low when few entries change.
        if (static_cast<const char *>(last.iov_base) + last.iov_len == bytes) {
            last.iov_len += length;
            out.size += length;
            return true;
        }
    }
    if (out.count == out.capacity) {
        size_t capacity = out.capacity == 0 ? 64 : out.capacity * 2;
        struct iovec *grown = g_try_renew(struct iovec, out.parts, capacity);
        if (grown == nullptr)
            return false;
        out.parts = grown;
        out.capacity = capacity;
    }
    out.parts[out.count].iov_base = const_cast<char *>(bytes);
    out.parts[out.count].iov_len = length;
    out.count++;
    out.size += length;
    return true;
}

bool output_append_text(host_recent_output &out, const char *text)
{
    return output_append(out, text, std::strlen(text));
}

// Call this once `made` is complete: the part points into its block, which a later buffer_append
// may move.
bool output_made(host_recent_output &out)
{
    return output_append(out, out.made.data, out.made.size);
}

const char *tag_end(const char *tag, const char *end, bool *closed, const char **next)
{
    // A '<' anywhere before the tag's end, in a value or not, makes it one
    // left to GBookmarkFile: the tag ends before the first '<' after its
    // own, which is looked for once (and is the next tag when this one is
    // whole). Up to there, from quote to quote: a '>' inside a quoted value
    // does not end the tag, and each byte is looked at once however many
    // values the tag holds.
    const char *p = tag + 1;
    const char *limit = markup_after(p, end);
    for (;;) {
        const char *stop = p;
        while (stop < limit && !is_class(*stop, TAG_STOP))
            stop++;
        if (stop == limit)
            return nullptr;
        if (*stop == '>') {
            if (closed != nullptr)
                *closed = stop[-1] == '/';
            if (next != nullptr)
                *next = limit < end ? limit : nullptr;
            return stop + 1;
        }
        const char *match = static_cast<const char *>(std::memchr(stop + 1, *stop, limit - stop - 1));
        if (match == nullptr)
            return nullptr;
        p = match + 1;
    }
}

const char *attributes_start(const char *tag, const char *stop)
{
    const char *p = tag + 1;
    while (p < stop && (!is_class(*p, NAME_END) || *p == '='))
        p++;
    return p;
}

bool next_attribute(const char **p, const char *stop, text_span *key, text_span *value)
{
    const char *q = *p;
    while (q < stop && is_class(*q, SPACE))
        q++;
    const char *key_start = q;
    while (q < stop && !is_class(*q, NAME_END))
        q++;
    *key = {key_start, static_cast<size_t>(q - key_start)};
    while (q < stop && is_class(*q, SPACE))
        q++;
    if (q >= stop || *q != '=')
        return false;
    q++;
    while (q < stop && is_class(*q, SPACE))
        q++;
    if (q >= stop || (*q != '"' && *q != '\''))
        return false;
    char quote = *q++;
    const char *start = q;
    q = static_cast<const char *>(std::memchr(q, quote, stop - q));
    if (q == nullptr)
        return false;
    *value = {start, static_cast<size_t>(q - start)};
    *p = q + 1;
    return true;
}

// Takes the first match, so callers check attributes_unique first where a repeated name matters.
bool find_attribute(const char *tag, const char *stop, const char *name, text_span *value)
{
    size_t n = std::strlen(name);
    const char *p = attributes_start(tag, stop);
    text_span key, found;
    while (next_attribute(&p, stop, &key, &found)) {
        if (key.length == n && std::memcmp(key.start, name, n) == 0) {
            *value = found;
            return true;
        }
    }
    return false;
}

bool read_attributes(const char *tag, const char *stop, tag_attributes &attributes)
{
    // A tag as GLib writes it has a few attributes: their names are kept
    // as they are read and compared pair by pair. A tag of many (the file
    // is anyone's) has its names sorted, so that the check stays within
    // n log n of them.
    attributes.tag = tag;
    attributes.stop = stop;
    const char *p = attributes_start(tag, stop);
    text_span key, value;
    size_t count = 0;
    while (next_attribute(&p, stop, &key, &value)) {
        if (count < tag_attributes_kept) {
            attributes.keys[count] = key;
            attributes.values[count] = value;
        }
        count++;
    }
    attributes.count = count;
    bool pairwise = count <= pairwise_limit;
    text_span *names = attributes.keys;
    if (!pairwise || count > tag_attributes_kept) {
        // Without the memory for the names, the tag counts as one left to
        // GBookmarkFile.
        names = g_try_new(text_span, count);
        if (names == nullptr)
            return false;
        p = attributes_start(tag, stop);
        size_t filled = 0;
        while (filled < count && next_attribute(&p, stop, &names[filled], &value))
            filled++;
    }
    if (!pairwise)
        std::sort(names, names + count, name_before);
    bool unique = true;
    for (size_t i = 1; i < count && unique; i++) {
        for (size_t j = pairwise ? 0 : i - 1; j < i && unique; j++)
            unique = !same_name(names[j], names[i]);
    }
    if (names != attributes.keys)
        g_free(names);
    return unique;
}

bool attributes_unique(const char *tag, const char *stop)
{
    tag_attributes attributes;
    return read_attributes(tag, stop, attributes);
}

bool attribute_value(const tag_attributes &attributes, const char *name, text_span *value)
{
    if (attributes.count > tag_attributes_kept)
        return find_attribute(attributes.tag, attributes.stop, name, value);
    size_t n = std::strlen(name);
    for (size_t i = 0; i < attributes.count; i++) {
        const text_span &key = attributes.keys[i];
        if (key.length == n && std::memcmp(key.start, name, n) == 0) {
            *value = attributes.values[i];
            return true;
        }
    }
    return false;
}

// Decodes while comparing, without allocating: "a&amp;b" equals "a&b". A difference found before a
// doubtful reference still gives DIFFERENT.
comparison attribute_compare(text_span value, const char *text)
{
    const char *p = value.start, *end = value.start + value.length;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    while (p < end) {
        unsigned long c = static_cast<unsigned char>(*p);
        if (*p == '&') {
            const char *semicolon = static_cast<const char *>(std::memchr(p, ';', end - p));
            if (semicolon == nullptr)
                return UNSURE;
            const char *name = p + 1;
            size_t n = static_cast<size_t>(semicolon - name);
            if (n == 3 && std::memcmp(name, "amp", 3) == 0)
                c = '&';
            else if (n == 2 && std::memcmp(name, "lt", 2) == 0)
                c = '<';
            else if (n == 2 && std::memcmp(name, "gt", 2) == 0)
                c = '>';
            else if (n == 4 && std::memcmp(name, "quot", 4) == 0)
                c = '"';
            else if (n == 4 && std::memcmp(name, "apos", 4) == 0)
                c = '\'';
            else if (n >= 2 && name[0] == '#') {
                bool hex = name[1] == 'x';
                c = 0;
                for (const char *d = name + (hex ? 2 : 1); d < semicolon; d++) {
                    int digit = g_ascii_xdigit_value(*d);
                    // Checking c before multiplying keeps it from overflowing on long digit runs.
                    // For "&#x26;" c goes 2, then 2 * 16 + 6 = 38, which is '&'.
                    if (digit < 0 || (!hex && digit > 9) || c > 0x10FFFF)
                        return UNSURE;
                    c = c * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
                }
            } else {
                return UNSURE;
            }
            // Also catches a reference without digits, such as "&#x;", which leaves c at 0.
            if (c == 0 || c > 0x10FFFF)
                return UNSURE;
            p = semicolon + 1;
            // Compare the decoded character as UTF-8.
            char utf8[8];
            int length = g_unichar_to_utf8(static_cast<gunichar>(c), utf8);
            // strncmp stops at the end of `text`, so a shorter text is not read past its NUL.
            if (std::strncmp(reinterpret_cast<const char *>(t), utf8, length) != 0)
                return DIFFERENT;
            t += length;
            continue;
        }
        // The test for 0 comes first so that a NUL byte in the value cannot match the terminator
        // and carry `t` beyond it.
        if (*t == 0 || *t != c)
            return DIFFERENT;
        t++;
        p++;
    }
    return *t == 0 ? EQUAL : DIFFERENT;
}

// UNSURE counts as unequal, which makes scan_list give up the text pass.
bool attribute_equals(text_span value, const char *text)
{
    return attribute_compare(value, text) == EQUAL;
}

bool parse_time(text_span value, int64_t *us)
{
    char text[64];
    // GLib needs a terminated string, so the value is copied; 63 bytes is the longest that fits.
    if (value.length == 0 || value.length >= sizeof text)
        return false;
    std::memcpy(text, value.start, value.length);
    text[value.length] = 0;
    GTimeZone *utc = g_time_zone_new_utc();
    // UTC applies only to a time that names no offset of its own.
    GDateTime *time = g_date_time_new_from_iso8601(text, utc);
    g_time_zone_unref(utc);
    if (time == nullptr)
        return false;
    *us = g_date_time_to_unix(time) * G_USEC_PER_SEC + g_date_time_get_microsecond(time);
    g_date_time_unref(time);
    return true;
}

}  // namespace host_recent_text
