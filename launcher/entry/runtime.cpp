// Where the Python runtime and the system's modules are (runtime.h).
#include "launcher/entry/runtime.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void kestrune_runtime_places(std::string &home, std::string &modules)
{
    // Set first, so a failed readlink or a missing tree below leaves the pair as built.
    home = KESTRUNE_BUILD_PYTHON_HOME;
    modules = KESTRUNE_BUILD_MODULE_DIR;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return;
    // readlink writes no terminator; the size passed to it keeps a byte free for this one.
    exe[n] = 0;
    std::string lib(exe);
    // For example, /opt/bin/kestrune gives /opt/bin/../lib/kestrune, whose ".." realpath then
    // resolves.
    lib = lib.substr(0, lib.rfind('/')) + "/../lib/kestrune";
    char lib_real[PATH_MAX];
    if (exists(lib + "/python/lib/python2.7/os.py") && realpath(lib.c_str(), lib_real) != nullptr) {
        lib = lib_real;
        home = lib + "/python";
        modules = lib + "/modules";
    }
}
