// The user's folders on the Linux desktop.
#include "host/desktop.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

// Builds host paths from the environment and the current folder, looking at both anew on each
// call.
std::string host_xdg_data_home()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return data;
    return host_home_directory() + "/.local/share";
}

std::string host_absolute_path(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::vector<char> buffer(4096);
    // Doubles from 4096 bytes on each failure, whatever its cause; after failing with 2 MiB,
    // `path` returns still relative.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (buffer.size() > (1u << 20))
            return path;
        buffer.resize(buffer.size() * 2);
    }
    std::string folder(buffer.data());
    if (folder.back() != '/')
        folder += '/';
    return folder + path;
}
