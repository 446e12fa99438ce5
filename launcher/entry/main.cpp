// The program's C run-time start-up on Linux: `main`.
//
// The program embeds the project's Python runtime, found from where the
// program lies (runtime.h). The home is given to the runtime with
// Py_SetPythonHome, whatever PYTHONHOME says; the module folder is put first
// on PYTHONPATH, before what the user has there (once: a child kestrune
// inherits it).
#include "launcher/entry/entry.h"
#include "launcher/entry/runtime.h"
#include "user/resources.h"

#include <Python.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The compiled resource image, linked into the program.
extern "C" const unsigned char host_program_resources[];
extern "C" const size_t host_program_resources_size;

static std::string python_home;

static void set_python_paths(void)
{
    std::string &modules = kestrune_module_folder;
    kestrune_runtime_places(python_home, modules);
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

// The program's own file, for sys.executable.
static std::string program_file(void)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    exe[n] = 0;
    return exe;
}

int main(int argc, char **argv)
{
    std::u16string line;
    std::string error;
    std::vector<char *> words;
    if (!kestrune_take_python_options(argc, argv, words, error)) {
        std::fprintf(stderr, "kestrune: %s\nTry 'kestrune -h' for more information.\n", error.c_str());
        return 2;
    }
    kestrune_program_file = program_file();
    if (!kestrune_command_line(static_cast<int>(words.size()), words.data(), line, error)) {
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
    // What is left for a reader of stdout that went ends the run as SIGPIPE
    // ends a program, as a write to it during the run does.
    if (std::fflush(stdout) != 0 && errno == EPIPE)
        kestrune_end_by_signal(SIGPIPE);
    std::exit(kestrune_exit_status(result));
}
