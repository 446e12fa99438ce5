// Edits of the recent-documents list: on its text (the entries an edit
// touches patched, the others copied), or through GBookmarkFile for another
// layout than GLib's; see recentlist.h, and recenttext.h for the layout.
#include "shell/recentlist.h"

#include "shell/recenttext.h"

#include <cstring>
#include <glib.h>

using namespace host_recent_text;

namespace {

// An application record GLib writes: the indentation inside its list.
const char application_indent[] = "\n          ";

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
struct entry_pieces {
    text_span entry;        // the white space before <bookmark> to </bookmark>
    text_span application;  // <bookmark:application .../>
    text_span stamp;        // the modified time's text
};

bool find_pieces(const host_recent_buffer &single, entry_pieces &pieces)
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
struct text_patch {
    const char *at;
    size_t remove;
    text_span insert;
    const char *insert_prefix;  // text before `insert` (may be empty)
    const char *insert_suffix;  // text after it
};

bool copy_patched(host_recent_output &out, const char *from, const char *to, text_patch *patches,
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
bool registration_patches(const list_entry &entry, const entry_pieces &pieces, text_patch *patches, size_t *count)
{
    size_t n = 0;
    // The times in the order they stand in the tag, each replaced; a
    // missing one is added before the tag's '>'.
    text_span modified = {nullptr, 0}, visited = {nullptr, 0};
    find_attribute(entry.tag, entry.tag_stop, "modified", &modified);
    find_attribute(entry.tag, entry.tag_stop, "visited", &visited);
    text_span times[2] = {modified, visited};
    if (times[0].start != nullptr && times[1].start != nullptr && times[1].start < times[0].start) {
        text_span swap = times[0];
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
void bound_entries(entry_list &list, const host_recent_change &change, const list_entry *touched, size_t extra)
{
    size_t kept = extra;
    for (size_t i = 0; i < list.count; i++) {
        list_entry &entry = list.entries[i];
        int64_t modified = 0;
        text_span stamp = {nullptr, 0};
        if (entry.keep && &entry != touched && change.max_age_days > 0
            && find_attribute(entry.tag, entry.tag_stop, "modified", &stamp)
            && parse_time(stamp, &modified)
            && (change.now_us - modified) / microseconds_per_day > change.max_age_days)
            entry.keep = false;
        if (entry.keep)
            kept++;
    }
    for (size_t i = 0; i < list.count && kept > host_recent_max_entries; i++) {
        list_entry &entry = list.entries[i];
        if (entry.keep && &entry != touched) {
            entry.keep = false;
            kept--;
        }
    }
}

// For an addition: finds the entry of the change's URI, if the list has
// one, and looks into it. NOT_A_LIST when an href cannot be compared here
// (attribute_compare's UNSURE) or the entry holds what only GBookmarkFile
// edits; CHANGED otherwise (an addition always changes the list), with
// `*touched` the entry or null.
host_recent_outcome find_touched(entry_list &list, const host_recent_change &change,
                                 list_entry **touched)
{
    *touched = nullptr;
    for (size_t i = 0; i < list.count && *touched == nullptr; i++) {
        comparison same = attribute_compare(list.entries[i].href, change.uri);
        if (same == UNSURE)
            return HOST_RECENT_NOT_A_LIST;
        if (same == EQUAL)
            *touched = &list.entries[i];
    }
    if (*touched != nullptr && !inspect(**touched, (*touched)->close, change.application))
        return HOST_RECENT_NOT_A_LIST;
    return HOST_RECENT_CHANGED;
}

// For a removal: looks into the entries that may hold the application's
// record, and marks to drop those that hold no other application's.
// UNCHANGED when no entry holds its record; NOT_A_LIST as find_touched.
host_recent_outcome mark_removals(entry_list &list, const char *application)
{
    // GLib decodes references in a value: a name is spelt otherwise with
    // a character reference ("&#"), or with one of the five entities
    // when it holds a character they stand for.
    const char *reference = std::strpbrk(application, "&<>\"'") != nullptr ? "&" : "&#";
    bool changed = false;
    for (size_t i = 0; i < list.count; i++) {
        list_entry &entry = list.entries[i];
        // Only an entry that names the application can hold its record.
        if (find(entry.tag_stop, entry.close, application) == nullptr
            && find(entry.tag_stop, entry.close, reference) == nullptr)
            continue;
        if (!inspect(entry, entry.close, application))
            return HOST_RECENT_NOT_A_LIST;
        if (entry.own_end == nullptr)
            continue;
        changed = true;
        if (entry.applications == 1)
            entry.keep = false;
    }
    return changed ? HOST_RECENT_CHANGED : HOST_RECENT_UNCHANGED;
}

// Copies the entries kept, in the list's order: the touched one with
// `patches`, on a removal one that held the application's record without
// it, any other byte for byte.
bool copy_entries(host_recent_output &out, const entry_list &list, const host_recent_change &change,
                  const list_entry *touched, text_patch *patches, size_t patch_count)
{
    for (size_t i = 0; i < list.count; i++) {
        const list_entry &entry = list.entries[i];
        if (!entry.keep)
            continue;
        bool copied;
        if (&entry == touched) {
            copied = copy_patched(out, entry.start, entry.end, patches, patch_count);
        } else if (change.uri == nullptr && entry.inspected && entry.own_end != nullptr) {
            text_patch removal = {entry.own_start, static_cast<size_t>(entry.own_end - entry.own_start),
                                  {"", 0}, "", ""};
            copied = copy_patched(out, entry.start, entry.end, &removal, 1);
        } else {
            copied = output_append(out, entry.start, static_cast<size_t>(entry.end - entry.start));
        }
        if (!copied)
            return false;
    }
    return true;
}

// Applies the change to the scanned list: the entries it touches found or
// marked, GLib's text for what is new made, the entries GTK would drop
// marked, then the new list put together from the old one's spans.
host_recent_outcome edit_text(const char *text, size_t size, const host_recent_change &change,
                              entry_list &list, host_recent_output &out)
{
    const char *end = text + size;
    list_entry *touched = nullptr;
    host_recent_outcome found = change.uri != nullptr ? find_touched(list, change, &touched)
                                                      : mark_removals(list, change.application);
    if (found != HOST_RECENT_CHANGED)
        return found;
    host_recent_buffer single = {nullptr, 0, 0};
    entry_pieces pieces;
    host_recent_outcome outcome = HOST_RECENT_NO_MEMORY;
    text_patch patches[6];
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
    if (!output_append(out, text, static_cast<size_t>(list.header_end - text))
        || !copy_entries(out, list, change, touched, patches, patch_count))
        goto done;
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
    entry_list list = {nullptr, nullptr, nullptr, 0, 0};
    scan_result scanned = scan_list(text, size, list);
    host_recent_outcome outcome;
    if (scanned == SCAN_OK)
        outcome = edit_text(text, size, change, list, out);
    else if (scanned == SCAN_NO_MEMORY)
        outcome = HOST_RECENT_NO_MEMORY;
    else
        outcome = edit_glib(text, size, change, out);
    // An entry that cannot be registered in on its text goes through GBookmarkFile.
    if (outcome == HOST_RECENT_NOT_A_LIST && scanned == SCAN_OK)
        outcome = edit_glib(text, size, change, out);
    g_free(list.entries);
    return outcome;
}
