// The program's C run-time start-up on the host: `main`.
//
// The program embeds the project's Python runtime. Its home (the standard
// library) and the folder of the project's modules are found from where the
// program lies: an installed program (<prefix>/bin/kestrune) uses
// <prefix>/lib/kestrune/python and <prefix>/lib/kestrune/modules; a program
// in the build tree uses the runtime and the module folder the build was
// configured with. The home is given to the runtime with Py_SetPythonHome,
// whatever PYTHONHOME says; the module folder is put first on PYTHONPATH,
// before what the user has there (once: a child kestrune inherits it).
#include "entry.h"
#include "resources.h"

#include <Python.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The compiled resource image, linked into the program.
extern "C" const unsigned char host_program_resources[];
extern "C" const size_t host_program_resources_size;

static std::string python_home;

static bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static void set_python_paths(void)
{
    std::string modules = KESTRUNE_BUILD_MODULE_DIR;
    python_home = KESTRUNE_BUILD_PYTHON_HOME;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        dir = dir.substr(0, dir.rfind('/'));
        char lib_real[PATH_MAX];
        std::string lib = dir + "/../lib/kestrune";
        if (exists(lib + "/python/lib/python2.7/os.py") && realpath(lib.c_str(), lib_real) != nullptr) {
            lib = lib_real;
            python_home = lib + "/python";
            modules = lib + "/modules";
        }
    }
    Py_SetPythonHome(&python_home[0]);
    const char *user = std::getenv("PYTHONPATH");
    std::string path = modules;
    // A kestrune started by another (the shell module running a script)
    // finds the folder there already.
    if (user != nullptr && (path == user || std::string(user).rfind(path + ":", 0) == 0))
        path = user;
    else if (user != nullptr && *user != 0)
        path += ":" + std::string(user);
    setenv("PYTHONPATH", path.c_str(), 1);
}

int main(int argc, char **argv)
{
    std::u16string line;
    std::string error;
    if (!host_command_line(argc, argv, line, error)) {
        std::fprintf(stderr, "kestrune: %s\n", error.c_str());
        return 1;
    }
    set_python_paths();
    if (!host_register_resources(HOST_PROGRAM_INSTANCE, host_program_resources,
                                 host_program_resources_size)) {
        std::fprintf(stderr, "kestrune: the program's resources cannot be read\n");
        return 1;
    }
    int result = WinMain(HOST_PROGRAM_INSTANCE, 0, &line[0], SW_SHOW);
    std::fflush(stdout);
    std::exit(host_exit_status(result));
}
