// Edits of the recent-documents list on its text; see recentlist.h.
//
// The text pass knows the layout GLib writes: an XML declaration, the
// <xbel> root declaring the bookmark and MIME namespaces under GLib's
// prefixes, then <bookmark> elements and white space only, then </xbel>.
// Each entry's span starts with the white space before its start tag, so
// dropping one leaves the others' layout as it was. Of each entry only its
// href and its end are found; one that an edit touches is looked into for
// its applications' records and where they and its freedesktop metadata
// end. Anything else (comments, folders, processing instructions, other
// prefixes or versions, NUL bytes) sends the whole list through
// GBookmarkFile, which reads every layout GLib reads.
#include "shell/recentlist.h"

#include <cstring>
#include <glib.h>

namespace {

const char bookmark_namespace[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
const char mime_namespace[] = "http://www.freedesktop.org/standards/shared-mime-info";
const char freedesktop_owner[] = "http://freedesktop.org";
const int64_t microseconds_per_day = INT64_C(86400000000);
// An application record GLib writes: the indentation inside its list.
const char application_indent[] = "\n          ";

bool buffer_reserve(host_recent_buffer &buffer, size_t more)
{
    if (more > SIZE_MAX - buffer.size - 1)
        return false;
    size_t needed = buffer.size + more + 1;
    if (needed <= buffer.capacity)
        return true;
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

bool buffer_append(host_recent_buffer &buffer, const char *bytes, size_t length)
{
    if (!buffer_reserve(buffer, length))
        return false;
    if (length > 0)
        std::memcpy(buffer.data + buffer.size, bytes, length);
    buffer.size += length;
    buffer.data[buffer.size] = 0;
    return true;
}

// Adds a part, joined to the last one when it goes on where that ends.
bool output_append(host_recent_output &out, const char *bytes, size_t length)
{
    if (length == 0)
        return true;
    if (out.count > 0) {
        struct iovec &last = out.parts[out.count - 1];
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

// The output is the text made, whole.
bool output_made(host_recent_output &out)
{
    return output_append(out, out.made.data, out.made.size);
}

const char *find(const char *from, const char *end, const char *needle)
{
    return static_cast<const char *>(memmem(from, static_cast<size_t>(end - from), needle,
                                            std::strlen(needle)));
}

template <size_t N>
bool starts_with(const char *p, const char *end, const char (&prefix)[N])
{
    return static_cast<size_t>(end - p) >= N - 1 && std::memcmp(p, prefix, N - 1) == 0;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a name starting at `p` ends right there: `name` followed by white
// space, "/" or ">".
template <size_t N>
bool name_is(const char *p, const char *end, const char (&name)[N])
{
    return starts_with(p, end, name) && p + N - 1 < end
           && (is_space(p[N - 1]) || p[N - 1] == '/' || p[N - 1] == '>');
}

// The end of the tag that starts at `tag` ('<'): just past its '>', or null
// when the text ends first or the tag holds a raw '<', in a quoted value
// too. GLib's parser takes such a '<' in a value as text, while a one-pass
// search for markup would take it for a tag, and GLib never writes one (it
// writes "&lt;"): a list with one is left to GBookmarkFile. `closed` tells
// whether it is an empty-element tag ("/>").
const char *tag_end(const char *tag, const char *end, bool *closed)
{
    // From quote to quote with memchr: a '>' inside a quoted value does not
    // end the tag.
    const char *p = tag + 1;
    for (;;) {
        const char *close = static_cast<const char *>(std::memchr(p, '>', end - p));
        if (close == nullptr)
            return nullptr;
        const char *quote = p;
        while (quote < close && *quote != '"' && *quote != '\'' && *quote != '<')
            quote++;
        if (quote == close) {
            if (closed != nullptr)
                *closed = close[-1] == '/';
            return close + 1;
        }
        if (*quote == '<')
            return nullptr;
        const char *match = static_cast<const char *>(std::memchr(quote + 1, *quote, end - quote - 1));
        if (match == nullptr || std::memchr(quote + 1, '<', match - quote - 1) != nullptr)
            return nullptr;
        p = match + 1;
    }
}

struct Span {
    const char *start;
    size_t length;
};

// The start of the attributes of the tag at `tag`: just past its name.
const char *attributes_start(const char *tag, const char *stop)
{
    const char *p = tag + 1;
    while (p < stop && !is_space(*p) && *p != '/' && *p != '>')
        p++;
    return p;
}

// The attribute at `*p` in a tag ending before `stop`: its name and raw
// value, and `*p` moved past it. False at the tag's end or when it is
// malformed.
bool next_attribute(const char **p, const char *stop, Span *key, Span *value)
{
    const char *q = *p;
    while (q < stop && is_space(*q))
        q++;
    const char *key_start = q;
    while (q < stop && *q != '=' && !is_space(*q) && *q != '/' && *q != '>')
        q++;
    *key = {key_start, static_cast<size_t>(q - key_start)};
    while (q < stop && is_space(*q))
        q++;
    if (q >= stop || *q != '=')
        return false;
    q++;
    while (q < stop && is_space(*q))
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

// The raw value of attribute `name` in the tag [tag, stop); found is false
// when the tag has no such attribute or is malformed.
bool find_attribute(const char *tag, const char *stop, const char *name, Span *value)
{
    size_t n = std::strlen(name);
    const char *p = attributes_start(tag, stop);
    Span key, found;
    while (next_attribute(&p, stop, &key, &found)) {
        if (key.length == n && std::memcmp(key.start, name, n) == 0) {
            *value = found;
            return true;
        }
    }
    return false;
}

// Whether no attribute of the tag [tag, stop) is given twice. GLib's parser
// takes a repeated one, the last as GBookmarkFile reads them, while the text
// pass reads the first; GLib never writes one.
bool attributes_unique(const char *tag, const char *stop)
{
    const char *p = attributes_start(tag, stop);
    Span key, value;
    while (next_attribute(&p, stop, &key, &value)) {
        const char *q = p;
        Span later;
        while (next_attribute(&q, stop, &later, &value)) {
            if (later.length == key.length && std::memcmp(later.start, key.start, key.length) == 0)
                return false;
        }
    }
    return true;
}

enum Comparison { DIFFERENT, EQUAL, UNSURE };

// Whether the raw attribute value, its character references and the five
// predefined entities decoded, equals `text`. UNSURE for a reference in
// another form than "&name;", "&#digits;" or "&#xdigits;": GLib's parser
// reads some of those too (digits after white space or a sign, say).
Comparison attribute_compare(Span value, const char *text)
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
                    if (digit < 0 || (!hex && digit > 9) || c > 0x10FFFF)
                        return UNSURE;
                    c = c * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
                }
            } else {
                return UNSURE;
            }
            if (c == 0 || c > 0x10FFFF)
                return UNSURE;
            p = semicolon + 1;
            // Compare the decoded character as UTF-8.
            char utf8[8];
            int length = g_unichar_to_utf8(static_cast<gunichar>(c), utf8);
            if (std::strncmp(reinterpret_cast<const char *>(t), utf8, length) != 0)
                return DIFFERENT;
            t += length;
            continue;
        }
        if (*t == 0 || *t != c)
            return DIFFERENT;
        t++;
        p++;
    }
    return *t == 0 ? EQUAL : DIFFERENT;
}

bool attribute_equals(Span value, const char *text)
{
    return attribute_compare(value, text) == EQUAL;
}

// Microseconds since the epoch of an ISO 8601 time as GBookmarkFile writes
// and reads them ("2026-12-21T08:07:55.106995Z", a UTC offset allowed);
// false when the text is none.
bool parse_time(Span value, int64_t *us)
{
    char text[64];
    if (value.length == 0 || value.length >= sizeof text)
        return false;
    std::memcpy(text, value.start, value.length);
    text[value.length] = 0;
    GTimeZone *utc = g_time_zone_new_utc();
    GDateTime *time = g_date_time_new_from_iso8601(text, utc);
    g_time_zone_unref(utc);
    if (time == nullptr)
        return false;
    *us = g_date_time_to_unix(time) * G_USEC_PER_SEC + g_date_time_get_microsecond(time);
    g_date_time_unref(time);
    return true;
}

// One <bookmark> of the list, as offsets into its text.
struct Entry {
    const char *start;        // the white space before the start tag
    const char *tag;          // '<' of the start tag
    const char *tag_stop;     // just past the start tag
    const char *close;        // '<' of </bookmark>
    const char *end;          // just past it
    Span href;
    // Known once the entry is inspected:
    const char *own_start;    // this application's record with the white space before it
    const char *own_end;      // null: no record
    long own_count;
    const char *applications_close;  // the white space before </bookmark:applications>, or null
    const char *metadata_close;      // the white space before the freedesktop </metadata>, or null
    unsigned applications;
    bool inspected;
    bool keep;
};

const char *space_before(const char *p, const char *floor)
{
    while (p > floor && is_space(p[-1]))
        p--;
    return p;
}

// Whether the name of the start tag at `name` is prefixed or one of the
// unprefixed elements GLib writes in an entry. GLib takes any other
// unprefixed name as its own element of that name in whatever namespace it
// looks for ("application" as a record), which the text pass does not.
bool known_unprefixed(const char *name, const char *stop)
{
    const char *p = name;
    while (p < stop && !is_space(*p) && *p != '/' && *p != '>' && *p != ':')
        p++;
    return (p < stop && *p == ':') || name_is(name, stop, "title") || name_is(name, stop, "desc")
           || name_is(name, stop, "info") || name_is(name, stop, "metadata");
}

// Looks into the entry's content, from its start tag to `close` (its end
// tag), for its applications' records and where they and its freedesktop
// metadata end. False when it holds something the text pass leaves to
// GBookmarkFile.
bool inspect(Entry &entry, const char *close, const char *application)
{
    const char *end = close;
    bool in_freedesktop = false;
    const char *p = entry.tag_stop;
    // Tag by tag, each skipped whole: nothing inside one is taken for markup.
    while ((p = static_cast<const char *>(std::memchr(p, '<', end - p))) != nullptr) {
        const char *name = p + 1;
        if (name >= end || *name == '!' || *name == '?')
            return false;
        bool closed = false;
        const char *stop = tag_end(p, end, &closed);
        if (stop == nullptr || !attributes_unique(p, stop))
            return false;
        if (*name == '/') {
            if (name_is(name, end, "/bookmark:applications")) {
                if (in_freedesktop && entry.applications_close == nullptr)
                    entry.applications_close = space_before(p, entry.tag_stop);
            } else if (name_is(name, end, "/metadata")) {
                if (in_freedesktop && entry.metadata_close == nullptr)
                    entry.metadata_close = space_before(p, entry.tag_stop);
                in_freedesktop = false;
            }
        } else if (name_is(name, end, "bookmark") || !known_unprefixed(name, stop)) {
            return false;
        } else if (name_is(name, end, "metadata")) {
            Span owner;
            Comparison freedesktop = find_attribute(p, stop, "owner", &owner)
                                         ? attribute_compare(owner, freedesktop_owner) : DIFFERENT;
            if (freedesktop == UNSURE)
                return false;
            in_freedesktop = !closed && freedesktop == EQUAL;
        } else if (in_freedesktop && name_is(name, end, "bookmark:application")) {
            // GLib reads the records in the freedesktop metadata only.
            entry.applications++;
            Span value;
            Comparison own = find_attribute(p, stop, "name", &value)
                                 ? attribute_compare(value, application) : DIFFERENT;
            if (own == UNSURE)
                return false;
            if (own == EQUAL) {
                if (!closed || entry.own_end != nullptr)
                    return false;
                entry.own_start = space_before(p, entry.tag_stop);
                entry.own_end = stop;
                entry.own_count = 0;
                if (find_attribute(p, stop, "count", &value) && value.length > 0 && value.length < 10) {
                    for (size_t i = 0; i < value.length; i++) {
                        if (!g_ascii_isdigit(value.start[i])) {
                            entry.own_count = 0;
                            break;
                        }
                        entry.own_count = entry.own_count * 10 + (value.start[i] - '0');
                    }
                }
            }
        }
        p = stop;
    }
    entry.inspected = true;
    return true;
}

struct List {
    const char *header_end;    // just past the root's start tag
    const char *trailer;       // the white space before </xbel>
    Entry *entries;
    size_t count;
    size_t capacity;
};

enum ScanResult { SCAN_OK, SCAN_UNKNOWN, SCAN_NO_MEMORY };

// Whether the text holds a comment, a CDATA section, a declaration or a
// processing instruction ("<!", "<?"). '!' and '?' are rare, so each is
// looked for on its own.
bool holds_declarations(const char *from, const char *end)
{
    const char marks[2] = {'!', '?'};
    for (char mark : marks) {
        const char *p = from;
        while ((p = static_cast<const char *>(std::memchr(p, mark, end - p))) != nullptr) {
            if (p > from && p[-1] == '<')
                return true;
            p++;
        }
    }
    return false;
}

// Whether the root's start tag [tag, stop) declares the bookmark and MIME
// namespaces' prefixes and no other namespace.
bool root_namespaces_only(const char *tag, const char *stop)
{
    const char *p = attributes_start(tag, stop);
    Span key, value;
    while (next_attribute(&p, stop, &key, &value)) {
        if (key.length >= 5 && std::memcmp(key.start, "xmlns", 5) == 0
            && !(key.length == 14 && std::memcmp(key.start, "xmlns:bookmark", 14) == 0)
            && !(key.length == 10 && std::memcmp(key.start, "xmlns:mime", 10) == 0))
            return false;
    }
    return true;
}

// The next </bookmark> tag from `from` (white space before its '>'
// allowed, as GLib reads it), with `*stop` just past it; or null when a tag
// before it is malformed or is another entry's start tag. Tag by tag: a '<'
// between tags starts one, and each is skipped whole, so no text inside a
// tag is taken for markup.
const char *find_end_tag(const char *from, const char *end, const char **stop)
{
    const char *p = from;
    while ((p = static_cast<const char *>(std::memchr(p, '<', end - p))) != nullptr) {
        const char *tag = p;
        p = tag_end(tag, end, nullptr);
        if (p == nullptr || name_is(tag + 1, end, "bookmark"))
            return nullptr;
        if (name_is(tag + 1, end, "/bookmark")) {
            *stop = p;
            return tag;
        }
    }
    return nullptr;
}

ScanResult scan_list(const char *text, size_t size, List &list)
{
    const char *end = text + size;
    const char *p = text;
    while (p < end && is_space(*p))
        p++;
    if (starts_with(p, end, "<?xml")) {
        const char *close = find(p, end, "?>");
        if (close == nullptr)
            return SCAN_UNKNOWN;
        p = close + 2;
        while (p < end && is_space(*p))
            p++;
    }
    if (p >= end || *p != '<' || !name_is(p + 1, end, "xbel"))
        return SCAN_UNKNOWN;
    bool closed = false;
    const char *root_stop = tag_end(p, end, &closed);
    Span value;
    // GLib reads the entries of version 1.0 only.
    if (root_stop == nullptr || closed || !attributes_unique(p, root_stop)
        || !find_attribute(p, root_stop, "version", &value)
        || !attribute_equals(value, "1.0")
        || !find_attribute(p, root_stop, "xmlns:bookmark", &value)
        || !attribute_equals(value, bookmark_namespace)
        || !find_attribute(p, root_stop, "xmlns:mime", &value)
        || !attribute_equals(value, mime_namespace) || !root_namespaces_only(p, root_stop))
        return SCAN_UNKNOWN;
    list.header_end = root_stop;
    p = root_stop;
    // GLib reads a NUL byte as the end of a name or a value; the text pass
    // leaves such a list to it. It also leaves a list that declares a
    // namespace anywhere but the root's two: GLib takes an element under
    // another prefix (or none) bound to its namespace for its own, while
    // the text pass knows GLib's prefixes only.
    if (holds_declarations(p, end) || std::memchr(text, 0, size) != nullptr
        || find(p, end, "xmlns") != nullptr)
        return SCAN_UNKNOWN;
    for (;;) {
        const char *start = p;
        while (p < end && is_space(*p))
            p++;
        if (starts_with(p, end, "</xbel")) {
            const char *stop = tag_end(p, end, nullptr);
            if (stop == nullptr)
                return SCAN_UNKNOWN;
            while (stop < end && is_space(*stop))
                stop++;
            if (stop != end)
                return SCAN_UNKNOWN;
            list.trailer = start;
            return SCAN_OK;
        }
        if (p >= end || *p != '<' || !name_is(p + 1, end, "bookmark"))
            return SCAN_UNKNOWN;
        if (list.count == list.capacity) {
            size_t capacity = list.capacity == 0 ? 256 : list.capacity * 2;
            Entry *grown = g_try_renew(Entry, list.entries, capacity);
            if (grown == nullptr)
                return SCAN_NO_MEMORY;
            list.entries = grown;
            list.capacity = capacity;
        }
        Entry &entry = list.entries[list.count];
        std::memset(&entry, 0, sizeof entry);
        entry.start = start;
        entry.tag = p;
        entry.tag_stop = tag_end(p, end, &closed);
        if (entry.tag_stop == nullptr || closed || !attributes_unique(p, entry.tag_stop)
            || !find_attribute(p, entry.tag_stop, "href", &entry.href))
            return SCAN_UNKNOWN;
        // The first end tag is the entry's: no markup can hide one (raw '<'
        // stands in no text, none is left in a value, and there are no
        // comments, sections or instructions), and a nested entry is left
        // to GBookmarkFile.
        const char *close = find_end_tag(entry.tag_stop, end, &entry.end);
        if (close == nullptr)
            return SCAN_UNKNOWN;
        entry.close = close;
        entry.keep = true;
        list.count++;
        p = entry.end;
    }
}

// The list GLib writes with the one entry of `change` in it, its own
// application record counted `count`: the whole file when there is no list
// yet, and the source of the new entry's text, its application record and
// the time stamp.
bool glib_single_entry(const host_recent_change &change, int count, host_recent_buffer &out)
{
    GDateTime *now = g_date_time_new_from_unix_utc(change.now_us / G_USEC_PER_SEC);
    GDateTime *stamp = now != nullptr
                           ? g_date_time_add(now, change.now_us % G_USEC_PER_SEC) : nullptr;
    bool ok = false;
    if (stamp != nullptr) {
        GBookmarkFile *bookmarks = g_bookmark_file_new();
        g_bookmark_file_set_title(bookmarks, change.uri, change.title);
        g_bookmark_file_set_mime_type(bookmarks, change.uri, change.mime_type);
        g_bookmark_file_set_added_date_time(bookmarks, change.uri, stamp);
        ok = g_bookmark_file_set_application_info(bookmarks, change.uri, change.application,
                                                  change.exec, count, stamp, nullptr);
        g_bookmark_file_set_modified_date_time(bookmarks, change.uri, stamp);
        g_bookmark_file_set_visited_date_time(bookmarks, change.uri, stamp);
        gsize length = 0;
        gchar *data = ok ? g_bookmark_file_to_data(bookmarks, &length, nullptr) : nullptr;
        ok = data != nullptr && buffer_append(out, data, length);
        g_free(data);
        g_bookmark_file_free(bookmarks);
    }
    if (stamp != nullptr)
        g_date_time_unref(stamp);
    if (now != nullptr)
        g_date_time_unref(now);
    return ok;
}

// The pieces of GLib's single-entry list that an edit copies.
struct Pieces {
    Span entry;        // the white space before <bookmark> to </bookmark>
    Span application;  // <bookmark:application .../>
    Span stamp;        // the modified time's text
};

bool find_pieces(const host_recent_buffer &single, Pieces &pieces)
{
    const char *text = single.data, *end = single.data + single.size;
    const char *tag = find(text, end, "<bookmark ");
    const char *close = tag != nullptr ? find(tag, end, "</bookmark>") : nullptr;
    const char *app = tag != nullptr ? find(tag, end, "<bookmark:application ") : nullptr;
    const char *app_stop = app != nullptr ? tag_end(app, end, nullptr) : nullptr;
    const char *tag_stop = tag != nullptr ? tag_end(tag, end, nullptr) : nullptr;
    if (close == nullptr || app_stop == nullptr || tag_stop == nullptr
        || !find_attribute(tag, tag_stop, "modified", &pieces.stamp))
        return false;
    const char *start = space_before(tag, text);
    pieces.entry = {start, static_cast<size_t>(close + std::strlen("</bookmark>") - start)};
    pieces.application = {app, static_cast<size_t>(app_stop - app)};
    return true;
}

// One replacement inside an entry's span.
struct Patch {
    const char *at;
    size_t remove;
    Span insert;
    const char *insert_prefix;  // text before `insert` (may be empty)
    const char *insert_suffix;  // text after it
};

bool copy_patched(host_recent_output &out, const char *from, const char *to, Patch *patches,
                  size_t count)
{
    // Patches come in the order of the text.
    for (size_t i = 0; i < count; i++) {
        if (!output_append(out, from, static_cast<size_t>(patches[i].at - from))
            || !output_append_text(out, patches[i].insert_prefix)
            || !output_append(out, patches[i].insert.start, patches[i].insert.length)
            || !output_append_text(out, patches[i].insert_suffix))
            return false;
        from = patches[i].at + patches[i].remove;
    }
    return output_append(out, from, static_cast<size_t>(to - from));
}

// The patches that register the change's application in an entry already on
// the list: new times on the start tag, and the application record replaced
// or added. False when the entry has nowhere to put a record.
bool registration_patches(const Entry &entry, const Pieces &pieces, Patch *patches, size_t *count)
{
    size_t n = 0;
    // The times in the order they stand in the tag, each replaced; a
    // missing one is added before the tag's '>'.
    Span modified = {nullptr, 0}, visited = {nullptr, 0};
    find_attribute(entry.tag, entry.tag_stop, "modified", &modified);
    find_attribute(entry.tag, entry.tag_stop, "visited", &visited);
    Span times[2] = {modified, visited};
    if (times[0].start != nullptr && times[1].start != nullptr && times[1].start < times[0].start) {
        Span swap = times[0];
        times[0] = times[1];
        times[1] = swap;
    }
    for (int i = 0; i < 2; i++) {
        if (times[i].start != nullptr)
            patches[n++] = {times[i].start, times[i].length, pieces.stamp, "", ""};
    }
    const char *tag_close = entry.tag_stop - 1;
    if (modified.start == nullptr)
        patches[n++] = {tag_close, 0, pieces.stamp, " modified=\"", "\""};
    if (visited.start == nullptr)
        patches[n++] = {tag_close, 0, pieces.stamp, " visited=\"", "\""};
    if (entry.own_end != nullptr) {
        const char *record = entry.own_start;
        while (is_space(*record))
            record++;
        patches[n++] = {record, static_cast<size_t>(entry.own_end - record), pieces.application,
                        "", ""};
    } else if (entry.applications_close != nullptr) {
        patches[n++] = {entry.applications_close, 0, pieces.application, application_indent, ""};
    } else if (entry.metadata_close != nullptr) {
        patches[n++] = {entry.metadata_close, 0, pieces.application,
                        "\n        <bookmark:applications>\n          ",
                        "\n        </bookmark:applications>"};
    } else {
        return false;
    }
    *count = n;
    return true;
}

// Drops what GTK drops when it writes the list: entries last modified more
// than the age limit ago, then all but the last host_recent_max_entries.
// `touched` (or null) stays; `extra` counts an entry to be appended.
void bound_entries(List &list, const host_recent_change &change, const Entry *touched, size_t extra)
{
    size_t kept = extra;
    for (size_t i = 0; i < list.count; i++) {
        Entry &entry = list.entries[i];
        int64_t modified = 0;
        Span stamp = {nullptr, 0};
        if (entry.keep && &entry != touched && change.max_age_days > 0
            && find_attribute(entry.tag, entry.tag_stop, "modified", &stamp)
            && parse_time(stamp, &modified)
            && (change.now_us - modified) / microseconds_per_day > change.max_age_days)
            entry.keep = false;
        if (entry.keep)
            kept++;
    }
    for (size_t i = 0; i < list.count && kept > host_recent_max_entries; i++) {
        Entry &entry = list.entries[i];
        if (entry.keep && &entry != touched) {
            entry.keep = false;
            kept--;
        }
    }
}

host_recent_outcome edit_text(const char *text, size_t size, const host_recent_change &change,
                              List &list, host_recent_output &out)
{
    const char *end = text + size;
    Entry *touched = nullptr;
    bool changed = false;
    if (change.uri != nullptr) {
        for (size_t i = 0; i < list.count && touched == nullptr; i++) {
            Comparison same = attribute_compare(list.entries[i].href, change.uri);
            if (same == UNSURE)
                return HOST_RECENT_NOT_A_LIST;
            if (same == EQUAL)
                touched = &list.entries[i];
        }
        if (touched != nullptr && !inspect(*touched, touched->close, change.application))
            return HOST_RECENT_NOT_A_LIST;
    } else {
        // GLib decodes references in a value: a name is spelt otherwise with
        // a character reference ("&#"), or with one of the five entities
        // when it holds a character they stand for.
        const char *reference = std::strpbrk(change.application, "&<>\"'") != nullptr ? "&" : "&#";
        for (size_t i = 0; i < list.count; i++) {
            Entry &entry = list.entries[i];
            // Only an entry that names the application can hold its record.
            if (find(entry.tag_stop, entry.close, change.application) == nullptr
                && find(entry.tag_stop, entry.close, reference) == nullptr)
                continue;
            if (!inspect(entry, entry.close, change.application))
                return HOST_RECENT_NOT_A_LIST;
            if (entry.own_end == nullptr)
                continue;
            changed = true;
            if (entry.applications == 1)
                entry.keep = false;
        }
        if (!changed)
            return HOST_RECENT_UNCHANGED;
    }
    host_recent_buffer single = {nullptr, 0, 0};
    Pieces pieces;
    host_recent_outcome outcome = HOST_RECENT_NO_MEMORY;
    Patch patches[6];
    size_t patch_count = 0;
    if (change.uri != nullptr) {
        long count = touched != nullptr && touched->own_end != nullptr ? touched->own_count + 1 : 1;
        if (count > INT32_MAX || count < 1)
            count = INT32_MAX;
        if (!glib_single_entry(change, static_cast<int>(count), single))
            goto done;
        if (!find_pieces(single, pieces)
            || (touched != nullptr && !registration_patches(*touched, pieces, patches, &patch_count))) {
            outcome = HOST_RECENT_NOT_A_LIST;
            goto done;
        }
    }
    bound_entries(list, change, touched, change.uri != nullptr && touched == nullptr ? 1 : 0);
    if (!output_append(out, text, static_cast<size_t>(list.header_end - text)))
        goto done;
    for (size_t i = 0; i < list.count; i++) {
        Entry &entry = list.entries[i];
        if (!entry.keep)
            continue;
        bool copied;
        if (&entry == touched) {
            copied = copy_patched(out, entry.start, entry.end, patches, patch_count);
        } else if (change.uri == nullptr && entry.inspected && entry.own_end != nullptr) {
            Patch removal = {entry.own_start, static_cast<size_t>(entry.own_end - entry.own_start),
                             {"", 0}, "", ""};
            copied = copy_patched(out, entry.start, entry.end, &removal, 1);
        } else {
            copied = output_append(out, entry.start, static_cast<size_t>(entry.end - entry.start));
        }
        if (!copied)
            goto done;
    }
    if (change.uri != nullptr && touched == nullptr) {
        if (!output_append(out, pieces.entry.start, pieces.entry.length)
            || (!is_space(*list.trailer) && !output_append_text(out, "\n")))
            goto done;
    }
    if (!output_append(out, list.trailer, static_cast<size_t>(end - list.trailer)))
        goto done;
    // The parts of GLib's entry now belong to the output.
    out.made = single;
    single = {nullptr, 0, 0};
    outcome = HOST_RECENT_CHANGED;
done:
    host_recent_buffer_free(single);
    if (outcome != HOST_RECENT_CHANGED)
        host_recent_output_free(out);
    return outcome;
}

bool glib_reads(const char *text, size_t size)
{
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    bool read = g_bookmark_file_load_from_data(bookmarks, text, size, nullptr);
    g_bookmark_file_free(bookmarks);
    return read;
}

// Removes this application's registrations through GBookmarkFile; returns
// whether there were any.
bool glib_remove_own(GBookmarkFile *bookmarks, const char *application)
{
    bool removed = false;
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(bookmarks, &count);
    for (gsize i = 0; i < count; i++) {
        if (!g_bookmark_file_has_application(bookmarks, uris[i], application, nullptr))
            continue;
        g_bookmark_file_remove_application(bookmarks, uris[i], application, nullptr);
        removed = true;
        gsize apps = 0;
        gchar **left = g_bookmark_file_get_applications(bookmarks, uris[i], &apps, nullptr);
        g_strfreev(left);
        if (apps == 0)
            g_bookmark_file_remove_item(bookmarks, uris[i], nullptr);
    }
    g_strfreev(uris);
    return removed;
}

// The same edit through GBookmarkFile, for a layout the text pass does not
// know.
host_recent_outcome edit_glib(const char *text, size_t size, const host_recent_change &change,
                              host_recent_output &out)
{
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    host_recent_outcome outcome = HOST_RECENT_NOT_A_LIST;
    GDateTime *now = nullptr;
    gchar *data = nullptr;
    gsize length = 0;
    if (!g_bookmark_file_load_from_data(bookmarks, text, size, nullptr))
        goto done;
    now = g_date_time_new_from_unix_utc(change.now_us / G_USEC_PER_SEC);
    if (change.uri != nullptr) {
        if (!g_bookmark_file_has_item(bookmarks, change.uri)) {
            g_bookmark_file_set_title(bookmarks, change.uri, change.title);
            g_bookmark_file_set_mime_type(bookmarks, change.uri, change.mime_type);
        }
        g_bookmark_file_add_application(bookmarks, change.uri, change.application, change.exec);
        if (now != nullptr)
            g_bookmark_file_set_visited_date_time(bookmarks, change.uri, now);
    } else if (!glib_remove_own(bookmarks, change.application)) {
        outcome = HOST_RECENT_UNCHANGED;
        goto done;
    }
    {
        gsize count = 0;
        gchar **uris = g_bookmark_file_get_uris(bookmarks, &count);
        gsize left = count;
        for (gsize i = 0; i < count && change.max_age_days > 0; i++) {
            GDateTime *modified = g_bookmark_file_get_modified_date_time(bookmarks, uris[i], nullptr);
            if (modified == nullptr || now == nullptr || g_strcmp0(uris[i], change.uri) == 0)
                continue;
            if (g_date_time_difference(now, modified) / microseconds_per_day > change.max_age_days) {
                g_bookmark_file_remove_item(bookmarks, uris[i], nullptr);
                left--;
            }
        }
        for (gsize i = 0; i < count && left > host_recent_max_entries; i++) {
            if (g_strcmp0(uris[i], change.uri) != 0
                && g_bookmark_file_remove_item(bookmarks, uris[i], nullptr))
                left--;
        }
        g_strfreev(uris);
    }
    data = g_bookmark_file_to_data(bookmarks, &length, nullptr);
    outcome = HOST_RECENT_NO_MEMORY;
    // GLib can write a list it cannot read back (a name it read up to a NUL
    // byte, say): such a list is left as it was.
    if (data != nullptr && !glib_reads(data, length)) {
        outcome = HOST_RECENT_NOT_A_LIST;
        goto done;
    }
    if (data != nullptr) {
        out.made = {data, length, length + 1};
        data = nullptr;
        if (output_made(out))
            outcome = HOST_RECENT_CHANGED;
        else
            host_recent_output_free(out);
    }
done:
    g_free(data);
    if (now != nullptr)
        g_date_time_unref(now);
    g_bookmark_file_free(bookmarks);
    return outcome;
}

}  // namespace

void host_recent_buffer_free(host_recent_buffer &buffer)
{
    g_free(buffer.data);
    buffer = {nullptr, 0, 0};
}

void host_recent_output_free(host_recent_output &out)
{
    g_free(out.parts);
    host_recent_buffer_free(out.made);
    out = {nullptr, 0, 0, 0, {nullptr, 0, 0}};
}

host_recent_outcome host_recent_edit(const char *text, size_t size,
                                     const host_recent_change &change, host_recent_output &out)
{
    if (text == nullptr) {
        if (change.uri == nullptr)
            return HOST_RECENT_UNCHANGED;
        if (glib_single_entry(change, 1, out.made) && output_made(out))
            return HOST_RECENT_CHANGED;
        host_recent_output_free(out);
        return HOST_RECENT_NO_MEMORY;
    }
    List list = {nullptr, nullptr, nullptr, 0, 0};
    ScanResult scanned = scan_list(text, size, list);
    host_recent_outcome outcome;
    if (scanned == SCAN_OK)
        outcome = edit_text(text, size, change, list, out);
    else if (scanned == SCAN_NO_MEMORY)
        outcome = HOST_RECENT_NO_MEMORY;
    else
        outcome = edit_glib(text, size, change, out);
    // An entry the text pass cannot register in goes through GBookmarkFile.
    if (outcome == HOST_RECENT_NOT_A_LIST && scanned == SCAN_OK)
        outcome = edit_glib(text, size, change, out);
    g_free(list.entries);
    return outcome;
}
