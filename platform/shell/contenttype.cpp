// The content type of a file, from GIO.
#include "contenttype.h"

#include <gio/gio.h>

std::string host_content_type(const std::string &path, const std::string &name, bool folder,
                              bool read_file)
{
    if (folder)
        return "inode/directory";
    std::string type;
    if (read_file) {
        GFile *file = g_file_new_for_path(path.c_str());
        GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                            G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        if (info != nullptr && g_file_info_get_content_type(info) != nullptr)
            type = g_file_info_get_content_type(info);
        if (info != nullptr)
            g_object_unref(info);
        g_object_unref(file);
    }
    if (type.empty()) {
        gchar *guess = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
        type = guess;
        g_free(guess);
    }
    return type;
}
