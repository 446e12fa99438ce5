// GTK's settings of the recent-documents list (recentsettings.h).
#include "shell/recentsettings.h"

#include "host/desktop.h"
#include "host/fileio.h"

#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// GTK's settings files are small; a larger one is not read.
const off_t settings_limit = 65536;

// Takes what the settings file at `path` sets of `settings`; a file that
// is missing, too large or no key file sets nothing.
void read_settings_file(const std::string &path, recent_options &settings)
{
    // O_NONBLOCK keeps a FIFO at this path from stalling the open; fstat below then turns away
    // whatever is not a regular file.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= settings_limit
        && host_read_all(fd, text, static_cast<size_t>(settings_limit))) {
        GKeyFile *keys = g_key_file_new();
        if (g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
            // The getter returns FALSE for a missing or malformed key too, so only `error` tells
            // that from a real false; on an error the value from an earlier file stands.
            GError *error = nullptr;
            gboolean enabled = g_key_file_get_boolean(keys, "Settings", "gtk-recent-files-enabled",
                                                      &error);
            if (error == nullptr)
                settings.enabled = enabled != FALSE;
            g_clear_error(&error);
            int age = g_key_file_get_integer(keys, "Settings", "gtk-recent-files-max-age", &error);
            // Zero and -1 are taken, while -5, say, leaves the earlier limit in place.
            if (error == nullptr && age >= -1)
                settings.max_age_days = age;
            g_clear_error(&error);
        }
        g_key_file_free(keys);
    }
    close(fd);
}

}  // namespace

recent_options recent_settings()
{
    recent_options settings = {true, -1};
    read_settings_file("/usr/share/gtk-3.0/settings.ini", settings);
    read_settings_file("/etc/gtk-3.0/settings.ini", settings);
    const char *dirs = std::getenv("XDG_CONFIG_DIRS");
    // An empty variable counts as unset.
    gchar **folders = g_strsplit(dirs != nullptr && *dirs != 0 ? dirs : "/etc/xdg", ":", -1);
    guint count = g_strv_length(folders);
    // Backwards, since the last file read wins: for "/a:/b", /b is read first and /a then
    // overrides it.
    for (guint i = count; i > 0; i--) {
        // Skips relative folders and the empty strings that "::" gives.
        if (folders[i - 1][0] == '/')
            read_settings_file(std::string(folders[i - 1]) + "/gtk-3.0/settings.ini", settings);
    }
    g_strfreev(folders);
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to .config in the home directory.
    std::string user = config != nullptr && config[0] == '/'
                           ? std::string(config) : host_home_directory() + "/.config";
    read_settings_file(user + "/gtk-3.0/settings.ini", settings);
    return settings;
}
