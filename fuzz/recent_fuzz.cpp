// libFuzzer harness for the recent-documents list's text edits,
// host_recent_edit.
//
// The first byte chooses the edit: bit 0 clearing (else an addition), bit 1
// the document "file:///kept/1" (which the seeds hold) else a new one, bit 2
// an age limit of 30 days. The rest is the list. Whatever the list, the
// edit must not read past it; when GLib reads the list, GLib must read the
// new list too, with the document registered (an addition) or no record of
// the application left (a clearing), and no entry of the old list missing
// but the application's own (and those of no application, which GLib does
// not write).
#include "shell/recentlist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <vector>

namespace {

const char application[] = "Kestrune";

GBookmarkFile *load(const char *data, size_t size)
{
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    if (!g_bookmark_file_load_from_data(bookmarks, data, size, nullptr)) {
        g_bookmark_file_free(bookmarks);
        return nullptr;
    }
    return bookmarks;
}

void check(GBookmarkFile *before, GBookmarkFile *after, const host_recent_change &change)
{
    if (change.uri != nullptr
        && !g_bookmark_file_has_application(after, change.uri, application, nullptr))
        std::abort();
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(after, &count);
    for (gsize i = 0; i < count && change.uri == nullptr; i++) {
        if (g_bookmark_file_has_application(after, uris[i], application, nullptr))
            std::abort();
    }
    g_strfreev(uris);
    uris = g_bookmark_file_get_uris(before, &count);
    for (gsize i = 0; i < count && change.max_age_days < 0; i++) {
        gsize apps = 0;
        gchar **names = g_bookmark_file_get_applications(before, uris[i], &apps, nullptr);
        bool only_ours = apps == 1 && std::strcmp(names[0], application) == 0;
        g_strfreev(names);
        // GLib writes no entry that no application registered, so one goes
        // wherever the list is written through GBookmarkFile.
        bool may_go = apps == 0 || (change.uri == nullptr && only_ours);
        if (!g_bookmark_file_has_item(after, uris[i]) && !may_go) {
            std::fprintf(stderr, "lost: %s\n", uris[i]);
            std::abort();
        }
    }
    g_strfreev(uris);
}

GLogWriterOutput silent(GLogLevelFlags, const GLogField *, gsize, gpointer)
{
    return G_LOG_WRITER_HANDLED;
}

void drop(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

}  // namespace

// GBookmarkFile's parser warns on stderr about some malformed lists; the
// fuzzer's log keeps to what it finds.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_log_set_writer_func(silent, nullptr, nullptr);
    g_log_set_default_handler(drop, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // A copy of exactly the list's size, so a read past it is caught.
    std::vector<char> list(data + 1, data + size);
    host_recent_change change = {nullptr, "kept", "text/plain", application, "kestrune %u",
                                 INT64_C(1798000000000000), -1};
    if ((data[0] & 1) == 0)
        change.uri = (data[0] & 2) != 0 ? "file:///kept/1" : "file:///docs/new%20one.txt";
    if ((data[0] & 4) != 0)
        change.max_age_days = 30;
    host_recent_output out = {nullptr, 0, 0, 0, {nullptr, 0, 0}};
    host_recent_outcome outcome = host_recent_edit(list.data(), list.size(), change, out);
    if (outcome == HOST_RECENT_CHANGED) {
        std::vector<char> text;
        for (size_t i = 0; i < out.count; i++) {
            const char *part = static_cast<const char *>(out.parts[i].iov_base);
            text.insert(text.end(), part, part + out.parts[i].iov_len);
        }
        if (text.size() != out.size)
            std::abort();
        GBookmarkFile *before = load(list.data(), list.size());
        if (before != nullptr) {
            GBookmarkFile *after = load(text.data(), text.size());
            if (after == nullptr)
                std::abort();
            check(before, after, change);
            g_bookmark_file_free(after);
            g_bookmark_file_free(before);
        }
    } else if (out.parts != nullptr || out.made.data != nullptr) {
        std::abort();
    }
    host_recent_output_free(out);
    return 0;
}
