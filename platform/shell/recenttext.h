// The edits of the recent-documents list (recentlist.h): the pieces that
// their files share. Internal to kestplatform_shell: nothing here is
// exported.
//
// Edits on the text take the layout GLib writes: an XML declaration, the
// <xbel> root declaring the bookmark and MIME namespaces under GLib's
// prefixes, then <bookmark> elements and white space only, then </xbel>.
// Each entry's span starts with the white space before its start tag, so
// dropping one leaves the others' layout as it was. Of each entry only its
// href and its end are found; one that an edit touches is looked into for
// its applications' records and where they and its freedesktop metadata
// end. Anything else (comments, folders, processing instructions, other
// prefixes or versions, NUL bytes) sends the whole list through
// GBookmarkFile, which reads every layout GLib reads.
#ifndef KESTRUNE_PLATFORM_RECENTTEXT_H
#define KESTRUNE_PLATFORM_RECENTTEXT_H

#include "shell/recentlist.h"

#include <cstring>

namespace host_recent_text __attribute__((visibility("hidden"))) {

struct text_span {
    const char *start;
    size_t length;
};

enum comparison { DIFFERENT, EQUAL, UNSURE };

// One <bookmark> of the list, as offsets into its text.
struct list_entry {
    const char *start;        // the white space before the start tag
    const char *tag;          // '<' of the start tag
    const char *tag_stop;     // just past the start tag
    const char *close;        // '<' of </bookmark>
    const char *end;          // just past it
    text_span href;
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

struct entry_list {
    const char *header_end;    // just past the root's start tag
    const char *trailer;       // the white space before </xbel>
    list_entry *entries;
    size_t count;
    size_t capacity;
};

enum scan_result { SCAN_OK, SCAN_UNKNOWN, SCAN_NO_MEMORY };

// The growable buffer and the output's parts (recentmarkup.cpp).
bool buffer_append(host_recent_buffer &buffer, const char *bytes, size_t length);
// Adds a part, joined to the last one when it goes on where that ends.
bool output_append(host_recent_output &out, const char *bytes, size_t length);
bool output_append_text(host_recent_output &out, const char *text);
// The output is the text made, whole.
bool output_made(host_recent_output &out);

// Reading markup (recentmarkup.cpp).
// The first `needle` in [from, end), or null.
const char *find(const char *from, const char *end, const char *needle);

template <size_t N>
inline bool starts_with(const char *p, const char *end, const char (&prefix)[N])
{
    return static_cast<size_t>(end - p) >= N - 1 && std::memcmp(p, prefix, N - 1) == 0;
}

inline bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether a name starting at `p` ends right there: `name` followed by white
// space, "/" or ">".
template <size_t N>
inline bool name_is(const char *p, const char *end, const char (&name)[N])
{
    return starts_with(p, end, name) && p + N - 1 < end
           && (is_space(p[N - 1]) || p[N - 1] == '/' || p[N - 1] == '>');
}

// The end of the tag that starts at `tag` ('<'): just past its '>', or null
// when the text ends first or the tag holds a raw '<', in a quoted value
// too. GLib's parser takes such a '<' in a value as text, while a one-pass
// search for markup would take it for a tag, and GLib never writes one (it
// writes "&lt;"): a list with one is left to GBookmarkFile. `closed` tells
// whether it is an empty-element tag ("/>"), and `next` (when not null)
// the first '<' after the tag (null: none).
const char *tag_end(const char *tag, const char *end, bool *closed,
                    const char **next = nullptr);
// The start of the attributes of the tag at `tag`: just past its name.
const char *attributes_start(const char *tag, const char *stop);
// The attribute at `*p` in a tag ending before `stop`: its name and raw
// value, and `*p` moved past it. False at the tag's end or when it is
// malformed.
bool next_attribute(const char **p, const char *stop, text_span *key, text_span *value);
// The raw value of attribute `name` in the tag [tag, stop); found is false
// when the tag has no such attribute or is malformed.
bool find_attribute(const char *tag, const char *stop, const char *name, text_span *value);
// Whether no attribute of the tag [tag, stop) is given twice. GLib's parser
// takes a repeated one, the last as GBookmarkFile reads them, while the text
// pass reads the first; GLib never writes one. Within n log n of the
// attributes; false too when there is no memory to check a tag of many.
bool attributes_unique(const char *tag, const char *stop);

// The attributes of a tag as next_attribute reads them, in their order:
// all of them counted, the first tag_attributes_kept kept.
const size_t tag_attributes_kept = 16;
struct tag_attributes {
    const char *tag;
    const char *stop;
    size_t count;
    text_span keys[tag_attributes_kept];
    text_span values[tag_attributes_kept];
};
// attributes_unique, with the attributes read left in `attributes`.
bool read_attributes(const char *tag, const char *stop, tag_attributes &attributes);
// find_attribute in the tag that `attributes` were read from.
bool attribute_value(const tag_attributes &attributes, const char *name, text_span *value);
// Whether the raw attribute value, its character references and the five
// predefined entities decoded, equals `text`. UNSURE for a reference in
// another form than "&name;", "&#digits;" or "&#xdigits;": GLib's parser
// reads some of those too (digits after white space or a sign, say).
comparison attribute_compare(text_span value, const char *text);
bool attribute_equals(text_span value, const char *text);
// Microseconds since the epoch of an ISO 8601 time as GBookmarkFile writes
// and reads them ("2026-12-21T08:07:55.106995Z", a UTC offset allowed);
// false when the text is none.
bool parse_time(text_span value, int64_t *us);

// The list's entries (recentscan.cpp).
// The start of the white space that ends just before `p`, not before `floor`.
const char *space_before(const char *p, const char *floor);
// Looks into the entry's content, from its start tag to `close` (its end
// tag), for its applications' records and where they and its freedesktop
// metadata end. False when it holds something left to GBookmarkFile.
bool inspect(list_entry &entry, const char *close, const char *application);
// Finds the entries of the list `text` of `size` bytes, in the layout GLib
// writes: SCAN_UNKNOWN for any other, with nothing to free then.
// list.entries is a g_ block for the caller to free.
scan_result scan_list(const char *text, size_t size, entry_list &list);

// The edit through GBookmarkFile (recentglib.cpp), for a list in another
// layout, or one whose entry cannot be edited on its text: as
// host_recent_edit, for a list that there is.
host_recent_outcome edit_glib(const char *text, size_t size, const host_recent_change &change,
                              host_recent_output &out);
// The age limit's unit: GTK counts whole days.
const int64_t microseconds_per_day = INT64_C(86400000000);

}  // namespace host_recent_text

#endif
