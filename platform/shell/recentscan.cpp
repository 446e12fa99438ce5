// The scan of the recent list for the edits on its text: its entries, what
// one holds, and whether the list is in the layout GLib writes
// (recenttext.h).
#include "shell/recenttext.h"

#include <glib.h>

// Hidden, as in recenttext.h: the helpers of this file are not exported either.
namespace host_recent_text __attribute__((visibility("hidden"))) {

namespace {

const char bookmark_namespace[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
const char mime_namespace[] = "http://www.freedesktop.org/standards/shared-mime-info";
const char freedesktop_owner[] = "http://freedesktop.org";

}  // namespace

const char *space_before(const char *p, const char *floor)
{
    while (p > floor && is_space(p[-1]))
        p--;
    return p;
}

// Whether the name of the start tag at `name` is prefixed or one of the
// unprefixed elements GLib writes in an entry. GLib takes any other
// unprefixed name as its own element of that name in whatever namespace it
// looks for ("application" as a record), which the edits on the text do
// not.
bool known_unprefixed(const char *name, const char *stop)
{
    const char *p = name;
    while (p < stop && !is_space(*p) && *p != '/' && *p != '>' && *p != ':')
        p++;
    return (p < stop && *p == ':') || name_is(name, stop, "title") || name_is(name, stop, "desc")
           || name_is(name, stop, "info") || name_is(name, stop, "metadata");
}

bool inspect(list_entry &entry, const char *close, const char *application)
{
    const char *end = close;
    bool in_freedesktop = false;
    const char *p = static_cast<const char *>(std::memchr(entry.tag_stop, '<', end - entry.tag_stop));
    const char *next = nullptr;
    // Tag by tag, each skipped whole: nothing inside one is taken for markup.
    for (; p != nullptr; p = next) {
        const char *name = p + 1;
        if (name >= end || *name == '!' || *name == '?')
            return false;
        bool closed = false;
        const char *stop = tag_end(p, end, &closed, &next);
        tag_attributes attributes;
        if (stop == nullptr || !read_attributes(p, stop, attributes))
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
            text_span owner;
            comparison freedesktop = attribute_value(attributes, "owner", &owner)
                                         ? attribute_compare(owner, freedesktop_owner) : DIFFERENT;
            if (freedesktop == UNSURE)
                return false;
            in_freedesktop = !closed && freedesktop == EQUAL;
        } else if (in_freedesktop && name_is(name, end, "bookmark:application")) {
            // GLib reads the records in the freedesktop metadata only.
            entry.applications++;
            text_span value;
            comparison own = attribute_value(attributes, "name", &value)
                                 ? attribute_compare(value, application) : DIFFERENT;
            if (own == UNSURE)
                return false;
            if (own == EQUAL) {
                if (!closed || entry.own_end != nullptr)
                    return false;
                entry.own_start = space_before(p, entry.tag_stop);
                entry.own_end = stop;
                entry.own_count = 0;
                if (attribute_value(attributes, "count", &value) && value.length > 0
                    && value.length < 10) {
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
    }
    entry.inspected = true;
    return true;
}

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
    text_span key, value;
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
    const char *tag = static_cast<const char *>(std::memchr(from, '<', end - from));
    while (tag != nullptr) {
        const char *next = nullptr;
        const char *p = tag_end(tag, end, nullptr, &next);
        if (p == nullptr || name_is(tag + 1, end, "bookmark"))
            return nullptr;
        if (name_is(tag + 1, end, "/bookmark")) {
            *stop = p;
            return tag;
        }
        tag = next;
    }
    return nullptr;
}

// Past the XML declaration, if any, and the root's start tag of the list
// [text, end): just past that tag, or null when the root is not GLib's
// <xbel> of version 1.0 with the bookmark and MIME namespaces alone.
const char *scan_root(const char *text, const char *end)
{
    const char *p = text;
    while (p < end && is_space(*p))
        p++;
    if (starts_with(p, end, "<?xml")) {
        const char *close = find(p, end, "?>");
        if (close == nullptr)
            return nullptr;
        p = close + 2;
        while (p < end && is_space(*p))
            p++;
    }
    if (p >= end || *p != '<' || !name_is(p + 1, end, "xbel"))
        return nullptr;
    bool closed = false;
    const char *root_stop = tag_end(p, end, &closed);
    text_span value;
    // GLib reads the entries of version 1.0 only.
    if (root_stop == nullptr || closed || !attributes_unique(p, root_stop)
        || !find_attribute(p, root_stop, "version", &value)
        || !attribute_equals(value, "1.0")
        || !find_attribute(p, root_stop, "xmlns:bookmark", &value)
        || !attribute_equals(value, bookmark_namespace)
        || !find_attribute(p, root_stop, "xmlns:mime", &value)
        || !attribute_equals(value, mime_namespace) || !root_namespaces_only(p, root_stop))
        return nullptr;
    return root_stop;
}

// Adds to the list the entry whose start tag is at `tag`, with the white
// space from `start` before it, and finds its end tag.
scan_result scan_entry(const char *start, const char *tag, const char *end, entry_list &list)
{
    if (list.count == list.capacity) {
        size_t capacity = list.capacity == 0 ? 256 : list.capacity * 2;
        list_entry *grown = g_try_renew(list_entry, list.entries, capacity);
        if (grown == nullptr)
            return SCAN_NO_MEMORY;
        list.entries = grown;
        list.capacity = capacity;
    }
    list_entry &entry = list.entries[list.count];
    std::memset(&entry, 0, sizeof entry);
    entry.start = start;
    entry.tag = tag;
    bool closed = false;
    entry.tag_stop = tag_end(tag, end, &closed);
    tag_attributes attributes;
    if (entry.tag_stop == nullptr || closed || !read_attributes(tag, entry.tag_stop, attributes)
        || !attribute_value(attributes, "href", &entry.href))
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
    return SCAN_OK;
}

scan_result scan_list(const char *text, size_t size, entry_list &list)
{
    const char *end = text + size;
    const char *p = scan_root(text, end);
    if (p == nullptr)
        return SCAN_UNKNOWN;
    list.header_end = p;
    // GLib reads a NUL byte as the end of a name or a value: such a list
    // is left to GBookmarkFile. So is a list that declares a namespace
    // anywhere but the root's two: GLib takes an element under another
    // prefix (or none) bound to its namespace for its own, while the edits
    // on the text know GLib's prefixes only.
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
        scan_result added = scan_entry(start, p, end, list);
        if (added != SCAN_OK)
            return added;
        p = list.entries[list.count - 1].end;
    }
}

}  // namespace host_recent_text
