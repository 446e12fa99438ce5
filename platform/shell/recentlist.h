// Edits of the desktop's recent-documents list (XBEL, as GLib's
// GBookmarkFile writes it) made on its text: the entries that an edit does
// not touch are copied byte for byte, so another program's titles, MIME
// types, applications and metadata stay as it wrote them, and an addition or
// a clearing costs one pass over the text. A list in another layout than the
// one GLib writes (recenttext.h) is edited through GBookmarkFile instead.
#ifndef KESTRUNE_PLATFORM_RECENTLIST_H
#define KESTRUNE_PLATFORM_RECENTLIST_H

#include <cstddef>
#include <cstdint>
#include <sys/uio.h>

// A growable block of bytes from GLib's g_try_ allocators: a list's size
// comes from the file, so running out of memory is an outcome, not an abort.
struct host_recent_buffer {
    char *data;
    size_t size;
    size_t capacity;
};

// Releases the block and empties the buffer.
void host_recent_buffer_free(host_recent_buffer &buffer);

// A new list as the parts to write in turn (ready for writev): spans of the
// old list's text, which must outlive them, and of the texts the edit made,
// held in `made`.
struct host_recent_output {
    struct iovec *parts;
    size_t count;
    size_t capacity;
    size_t size;  // the bytes of all parts
    host_recent_buffer made;
};

// Releases the parts and the texts made, and empties the output.
void host_recent_output_free(host_recent_output &out);

// The entries kept when the list is written: at most this many, the last
// ones in the file's order (GTK's GtkRecentManager keeps as many).
constexpr size_t host_recent_max_entries = 1000;

// What an edit does. `uri` null removes this application's registrations
// (an entry that no other application registered goes with it); otherwise
// the document is registered under this application: a new entry at the
// end, or, for an entry already there, a new application record (its count
// one up) and new modification and visit times, nothing else.
struct host_recent_change {
    const char *uri;        // UTF-8 URI, or null to remove this application's entries
    const char *title;      // title of a new entry
    const char *mime_type;  // MIME type of a new entry
    const char *application;
    const char *exec;       // the application's command, as GLib stores it (unquoted)
    int64_t now_us;         // the time of the change, microseconds since the epoch (UTC)
    int max_age_days;       // entries last modified longer ago are dropped; < 0: no limit
};

enum host_recent_outcome {
    HOST_RECENT_UNCHANGED,   // nothing to write
    HOST_RECENT_CHANGED,     // `out` tells the new list
    HOST_RECENT_NO_MEMORY,   // an allocation failed; `out` is empty
    HOST_RECENT_NOT_A_LIST,  // the text is not a bookmark file; `out` is empty
};

// Applies `change` to the list `text` of `size` bytes (null: there is no
// list yet) and, when something changed, leaves the whole new list in `out`
// (an empty output on entry), with parts of `text` in it. When writing, entries older than the age limit
// and all but the last host_recent_max_entries go, as GTK drops them when it
// writes the list; the entry just touched is never dropped.
host_recent_outcome host_recent_edit(const char *text, size_t size,
                                     const host_recent_change &change, host_recent_output &out);

#endif
