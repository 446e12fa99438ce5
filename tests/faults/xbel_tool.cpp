// A plain GLib program on the recent-documents list, as other desktop
// applications are: it takes no lock and replaces the file by GLib's own
// atomic write.
//   xbel_tool add FILE PREFIX COUNT PAUSE
//                                     adds COUNT entries PREFIX0 .. PREFIXn-1,
//                                     each with a read and a write of its own,
//                                     PAUSE ms apart (as a user opens them)
//   xbel_tool list FILE               prints each entry as URI, title, MIME
//                                     type and applications (tab-separated);
//                                     status 1 when GLib cannot read the file
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>

namespace {

int add(const char *file, const char *prefix, int count, int pause_ms)
{
    for (int i = 0; i < count; i++) {
        if (i > 0)
            g_usleep(static_cast<gulong>(pause_ms) * 1000);
        GBookmarkFile *bookmarks = g_bookmark_file_new();
        GError *error = nullptr;
        if (!g_bookmark_file_load_from_file(bookmarks, file, &error)
            && !g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            std::fprintf(stderr, "xbel_tool: %s\n", error->message);
            return 1;
        }
        g_clear_error(&error);
        gchar *uri = g_strdup_printf("%s%d", prefix, i);
        g_bookmark_file_set_title(bookmarks, uri, "Written by another program");
        g_bookmark_file_set_mime_type(bookmarks, uri, "application/x-other");
        g_bookmark_file_add_application(bookmarks, uri, "Other", "other %u");
        bool written = g_bookmark_file_to_file(bookmarks, file, &error);
        if (!written)
            std::fprintf(stderr, "xbel_tool: %s\n", error->message);
        g_clear_error(&error);
        g_free(uri);
        g_bookmark_file_free(bookmarks);
        if (!written)
            return 1;
    }
    return 0;
}

int list(const char *file)
{
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    GError *error = nullptr;
    if (!g_bookmark_file_load_from_file(bookmarks, file, &error)) {
        std::fprintf(stderr, "xbel_tool: %s\n", error->message);
        g_error_free(error);
        g_bookmark_file_free(bookmarks);
        return 1;
    }
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(bookmarks, &count);
    for (gsize i = 0; i < count; i++) {
        gchar *title = g_bookmark_file_get_title(bookmarks, uris[i], nullptr);
        gchar *mime = g_bookmark_file_get_mime_type(bookmarks, uris[i], nullptr);
        gchar **apps = g_bookmark_file_get_applications(bookmarks, uris[i], nullptr, nullptr);
        gchar *joined = apps != nullptr ? g_strjoinv(",", apps) : g_strdup("");
        std::printf("%s\t%s\t%s\t%s\n", uris[i], title != nullptr ? title : "",
                    mime != nullptr ? mime : "", joined);
        g_free(joined);
        g_strfreev(apps);
        g_free(mime);
        g_free(title);
    }
    g_strfreev(uris);
    g_bookmark_file_free(bookmarks);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 6 && std::strcmp(argv[1], "add") == 0)
        return add(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return list(argv[2]);
    std::fprintf(stderr, "usage: xbel_tool add FILE PREFIX COUNT PAUSE | list FILE\n");
    return 2;
}
