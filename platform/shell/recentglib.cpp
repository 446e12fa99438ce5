// The edits of the recent-documents list through GBookmarkFile, for another
// layout than the one GLib writes (recenttext.h): GLib reads the list and
// writes it anew, and the entries GTK would drop are left out of its text.
#include "shell/recenttext.h"

#include <cstring>
#include <glib.h>

// Hidden, as in recenttext.h: the helpers of this file are not exported either.
namespace host_recent_text __attribute__((visibility("hidden"))) {

namespace {

bool glib_reads(const char *text, size_t size)
{
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    bool read = g_bookmark_file_load_from_data(bookmarks, text, size, nullptr);
    g_bookmark_file_free(bookmarks);
    return read;
}

// Removes this application's registrations through GBookmarkFile, and
// marks in `drop` (one flag per entry of `uris`, the list's order) the
// entries that hold no other application's: those go whole, and keep their
// record until then (GLib would warn of an entry without applications
// when it writes it). Returns whether there were any.
bool glib_remove_own(GBookmarkFile *bookmarks, const char *application, gchar **uris, gsize count,
                     bool *drop)
{
    bool removed = false;
    for (gsize i = 0; i < count; i++) {
        if (!g_bookmark_file_has_application(bookmarks, uris[i], application, nullptr))
            continue;
        removed = true;
        gsize apps = 0;
        gchar **all = g_bookmark_file_get_applications(bookmarks, uris[i], &apps, nullptr);
        g_strfreev(all);
        if (apps <= 1)
            drop[i] = true;
        else
            g_bookmark_file_remove_application(bookmarks, uris[i], application, nullptr);
    }
    return removed;
}

// Marks in `drop` what GTK drops when it writes the list (the rule of
// recentlist.cpp's bound_entries, over GBookmarkFile): entries last
// modified more than the age limit ago, then all but the last
// host_recent_max_entries. The change's entry stays.
void glib_bound_entries(GBookmarkFile *bookmarks, const host_recent_change &change, GDateTime *now,
                        gchar **uris, gsize count, bool *drop)
{
    gsize left = 0;
    for (gsize i = 0; i < count; i++) {
        if (drop[i])
            continue;
        if (change.max_age_days > 0 && now != nullptr && g_strcmp0(uris[i], change.uri) != 0) {
            GDateTime *modified = g_bookmark_file_get_modified_date_time(bookmarks, uris[i], nullptr);
            if (modified != nullptr
                && g_date_time_difference(now, modified) / microseconds_per_day > change.max_age_days) {
                drop[i] = true;
                continue;
            }
        }
        left++;
    }
    for (gsize i = 0; i < count && left > host_recent_max_entries; i++) {
        if (!drop[i] && g_strcmp0(uris[i], change.uri) != 0) {
            drop[i] = true;
            left--;
        }
    }
}

// The "</bookmark>" that ends an entry whose start tag ends at `from`: the
// first one outside a tag, for GLib escapes every '<' of an entry's text but
// writes some attribute values as they are (a MIME type may hold
// "</bookmark>"). Each tag between is passed over to its '>' outside its
// quoted values, so the walk is linear. Null when a tag does not end.
const char *entry_close(const char *from, const char *end)
{
    static const char close[] = "</bookmark>";
    const size_t close_size = sizeof close - 1;
    const char *p = from;
    while ((p = static_cast<const char *>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
        if (static_cast<size_t>(end - p) >= close_size && std::memcmp(p, close, close_size) == 0)
            return p;
        for (p++; p < end && *p != '>'; p++) {
            if (*p == '"' || *p == '\'') {
                p = static_cast<const char *>(std::memchr(p + 1, *p, static_cast<size_t>(end - p - 1)));
                if (p == nullptr)
                    return nullptr;
            }
        }
        if (p == end)
            return nullptr;
    }
    return nullptr;
}

// The list GLib wrote, `data` of `length` bytes, without the entries marked
// in `drop`, as parts of `out` that point into `data`. GLib writes each
// entry as a <bookmark> element in the list's order, so each "<bookmark "
// after an entry starts the next one, and entry_close finds its end; it
// leaves out an entry without
// applications (one the list held so), so each one written is matched to
// its URI by its href, going forward through `uris`. False when the text
// is not so.
bool copy_kept(const char *data, gsize length, gchar **uris, gsize count, const bool *drop,
               host_recent_output &out)
{
    const char *end = data + length;
    const char *from = data, *p = data;
    gsize i = 0;
    const char *tag;
    while ((tag = find(p, end, "<bookmark ")) != nullptr) {
        const char *tag_stop = tag_end(tag, end, nullptr);
        const char *close = tag_stop != nullptr ? entry_close(tag_stop, end) : nullptr;
        text_span href;
        if (close == nullptr || !find_attribute(tag, tag_stop, "href", &href))
            return false;
        while (i < count && attribute_compare(href, uris[i]) != EQUAL)
            i++;
        if (i == count)
            return false;
        const char *stop = close + std::strlen("</bookmark>");
        if (drop[i]) {
            const char *start = space_before(tag, p);
            if (!output_append(out, from, static_cast<size_t>(start - from)))
                return false;
            from = stop;
        }
        i++;
        p = stop;
    }
    return output_append(out, from, static_cast<size_t>(end - from));
}

}  // namespace

// The same edit through GBookmarkFile, for another layout than GLib's. The entries GTK would drop are left out of the text GLib writes,
// in one pass: GBookmarkFile removes an entry in time linear in the list.
host_recent_outcome edit_glib(const char *text, size_t size, const host_recent_change &change,
                              host_recent_output &out)
{
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    host_recent_outcome outcome = HOST_RECENT_NOT_A_LIST;
    GDateTime *now = nullptr;
    gchar **uris = nullptr;
    gsize count = 0;
    bool *drop = nullptr;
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
    }
    uris = g_bookmark_file_get_uris(bookmarks, &count);
    drop = g_try_new0(bool, count + 1);
    outcome = HOST_RECENT_NO_MEMORY;
    if (drop == nullptr)
        goto done;
    if (change.uri == nullptr && !glib_remove_own(bookmarks, change.application, uris, count, drop)) {
        outcome = HOST_RECENT_UNCHANGED;
        goto done;
    }
    glib_bound_entries(bookmarks, change, now, uris, count, drop);
    data = g_bookmark_file_to_data(bookmarks, &length, nullptr);
    if (data == nullptr)
        goto done;
    // GLib can write a list it cannot read back (a name it read up to a NUL
    // byte, say): such a list is left as it was.
    if (!glib_reads(data, length)) {
        outcome = HOST_RECENT_NOT_A_LIST;
        goto done;
    }
    out.made = {data, length, length + 1};
    data = nullptr;
    if (copy_kept(out.made.data, out.made.size, uris, count, drop, out)) {
        outcome = HOST_RECENT_CHANGED;
    } else {
        outcome = HOST_RECENT_NOT_A_LIST;
        host_recent_output_free(out);
    }
done:
    g_free(data);
    g_free(drop);
    g_strfreev(uris);
    if (now != nullptr)
        g_date_time_unref(now);
    g_bookmark_file_free(bookmarks);
    return outcome;
}

}  // namespace host_recent_text
