// SHAddToRecentDocs over the desktop's recently-used.xbel, written with
// GLib's GBookmarkFile as desktop applications write it.
#include "shell.h"

#include "contenttype.h"
#include "desktop.h"
#include "errors.h"
#include "text.h"

#include <cerrno>
#include <gio/gio.h>
#include <glib/gstdio.h>

namespace {

const char application_name[] = "Kestrune";
const char application_exec[] = "kestrune %u";

// The document's MIME type from GIO: the file's content type when it can be
// read, a guess from its name otherwise.
std::string mime_type_of(const std::string &path)
{
    std::string type = host_content_type(path, path, false, true);
    gchar *mime = g_content_type_get_mime_type(type.c_str());
    std::string result = mime != nullptr ? mime : "application/octet-stream";
    g_free(mime);
    return result;
}

// Removes this application's registration from every entry; an entry that
// no other application registered goes with it.
int remove_own_entries(GBookmarkFile *bookmarks)
{
    int removed = 0;
    gsize count = 0;
    gchar **uris = g_bookmark_file_get_uris(bookmarks, &count);
    for (gsize i = 0; i < count; i++) {
        if (!g_bookmark_file_has_application(bookmarks, uris[i], application_name, nullptr))
            continue;
        g_bookmark_file_remove_application(bookmarks, uris[i], application_name, nullptr);
        removed++;
        gsize apps = 0;
        gchar **left = g_bookmark_file_get_applications(bookmarks, uris[i], &apps, nullptr);
        g_strfreev(left);
        if (apps == 0)
            g_bookmark_file_remove_item(bookmarks, uris[i], nullptr);
    }
    g_strfreev(uris);
    return removed;
}

}  // namespace

void SHAddToRecentDocs(UINT kind, LPCVOID data)
{
    if (kind != SHARD_PATH) {
        // Item lists do not exist on the host.
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    LPCWSTR path = static_cast<LPCWSTR>(data);
    std::string document;
    if (path != nullptr) {
        document = host_utf8_from_wide(path);
        if (document.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return;
        }
        document = host_absolute_path(document);
    }
    std::string folder = host_xdg_data_home();
    std::string store = folder + "/recently-used.xbel";
    GBookmarkFile *bookmarks = g_bookmark_file_new();
    GError *error = nullptr;
    DWORD code = 0;
    if (!g_bookmark_file_load_from_file(bookmarks, store.c_str(), &error)) {
        // A missing list starts empty; one that cannot be read or parsed is
        // left alone, so no other application's entries are lost.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            code = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_ACCES) ? ERROR_ACCESS_DENIED
                                                                           : ERROR_INVALID_DATA;
        g_clear_error(&error);
    }
    if (code == 0 && path != nullptr) {
        gchar *uri = g_filename_to_uri(document.c_str(), nullptr, nullptr);
        if (uri == nullptr) {
            code = ERROR_INVALID_NAME;
        } else {
            std::string mime = mime_type_of(document);
            gchar *title = g_path_get_basename(document.c_str());
            g_bookmark_file_set_mime_type(bookmarks, uri, mime.c_str());
            g_bookmark_file_set_title(bookmarks, uri, title);
            g_bookmark_file_add_application(bookmarks, uri, application_name, application_exec);
            g_free(title);
            g_free(uri);
        }
    }
    bool changed = code == 0 && (path != nullptr || remove_own_entries(bookmarks) > 0);
    if (changed) {
        if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
            code = host_error_from_errno(errno);
        } else if (!g_bookmark_file_to_file(bookmarks, store.c_str(), &error)) {
            code = ERROR_WRITE_FAULT;
            g_clear_error(&error);
        }
    }
    g_bookmark_file_free(bookmarks);
    if (code != 0)
        SetLastError(code);
}
