// The user's home folder, where the device's object store lies on Linux.
#include "base/homefolder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

std::string host_home_directory()
{
    const char *home = std::getenv("HOME");
    if (home != nullptr && *home != 0)
        return home;
    struct passwd entry;
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}
