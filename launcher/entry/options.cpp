// python's own options on the program's command line, and what the program
// sets up in the runtime once it has started (entry.h).
#include "launcher/entry/entry.h"

#include <Python.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string kestrune_module_folder;
std::string kestrune_program_file;

// The runtime's flags that python's one-letter options set before it starts,
// as python2.7 sets them: each use adds one (-OO, -vv).
// -u's count: the runtime has no flag of its own for it.
static int unbuffered_count = 0;

struct flag_option {
    char letter;
    int *flag;
};

static const flag_option flag_options[] = {
    {'3', &Py_Py3kWarningFlag},
    {'b', &Py_BytesWarningFlag},
    {'B', &Py_DontWriteBytecodeFlag},
    {'d', &Py_DebugFlag},
    {'E', &Py_IgnoreEnvironmentFlag},
    {'i', &Py_InspectFlag},
    {'O', &Py_OptimizeFlag},
    {'R', &Py_HashRandomizationFlag},
    {'s', &Py_NoUserSiteDirectory},
    {'S', &Py_NoSiteFlag},
    {'t', &Py_TabcheckFlag},
    {'u', &unbuffered_count},
    {'U', &Py_UnicodeFlag},
    {'v', &Py_VerboseFlag},
};

// The shell module's run options (kestshell's RUN_OPTIONS), which may stand
// among python's.
static const char *const run_options[] = {"--debug", "--device"};

// -Q's values: the division warning flag each sets, or -1 for "new".
struct division_option {
    const char *value;
    int warning;
};

static const division_option division_options[] = {
    {"old", 0}, {"warn", 1}, {"warnall", 2}, {"new", -1},
};

static bool is_run_option(const char *arg)
{
    for (const char *option : run_options)
        if (std::strcmp(arg, option) == 0)
            return true;
    return false;
}

static bool set_division(const char *value, std::string &error)
{
    for (const division_option &option : division_options) {
        if (std::strcmp(value, option.value) == 0) {
            if (option.warning < 0)
                _Py_QnewFlag = 1;
            else
                Py_DivisionWarningFlag = option.warning;
            return true;
        }
    }
    error = "-Q option should be '-Qold', '-Qwarn', '-Qwarnall', or '-Qnew' only";
    return false;
}

// The warning options of PYTHONWARNINGS, split at commas, as python reads it.
static void add_environment_warnings(void)
{
    const char *setting = std::getenv("PYTHONWARNINGS");
    if (setting == nullptr || *setting == 0)
        return;
    std::string all(setting);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        std::string one = all.substr(start, comma - start);
        PySys_AddWarnOption(&one[0]);
        start = comma + 1;
    }
}

bool kestrune_take_python_options(int argc, char **argv, std::vector<char *> &rest, std::string &error)
{
    static char help_word[] = "-h", version_word[] = "-V", command_word[] = "-c", module_word[] = "-m";
    bool help = false, version = false, unbuffered = false;
    std::vector<char *> passed;
    std::vector<const char *> warnings;
    int i = 1;
    rest.clear();
    rest.push_back(argv[0]);
    while (i < argc) {
        char *arg = argv[i];
        if (is_run_option(arg)) {
            passed.push_back(arg);
            i++;
            continue;
        }
        if (arg[0] != '-' || arg[1] == 0 || arg[1] == '-')
            break;
        i++;
        bool ends = false;
        for (char *p = arg + 1; *p != 0 && !ends; p++) {
            char letter = *p;
            if (letter == 'c' || letter == 'm' || letter == 'W' || letter == 'Q') {
                char *value = p[1] != 0 ? p + 1 : (i < argc ? argv[i++] : nullptr);
                if (value == nullptr && (letter == 'c' || letter == 'm')) {
                    // The shell module says what is missing.
                    passed.push_back(letter == 'c' ? command_word : module_word);
                    ends = true;
                    break;
                }
                if (value == nullptr) {
                    error = std::string("argument expected for the -") + letter + " option";
                    return false;
                }
                if (letter == 'W') {
                    warnings.push_back(value);
                } else if (letter == 'Q') {
                    if (!set_division(value, error))
                        return false;
                } else {
                    passed.push_back(letter == 'c' ? command_word : module_word);
                    passed.push_back(value);
                }
                ends = letter == 'c' || letter == 'm';
                break;
            }
            if (letter == 'h' || letter == '?') {
                help = true;
                continue;
            }
            if (letter == 'V') {
                version = true;
                continue;
            }
            if (letter == 'x')  // taken; the device reads a script whole (kestrune.md)
                continue;
            if (letter == 'J' || letter == 'X') {
                error = std::string("-") + letter + " is reserved for "
                        + (letter == 'J' ? "Jython" : "implementation-specific arguments");
                return false;
            }
            const flag_option *found = nullptr;
            for (const flag_option &option : flag_options)
                if (option.letter == letter)
                    found = &option;
            if (found == nullptr) {
                error = std::string("unknown option -- ") + letter;
                return false;
            }
            (*found->flag)++;
            if (letter == 'u')
                unbuffered = true;
            if (letter == '3' && Py_DivisionWarningFlag == 0)
                Py_DivisionWarningFlag = 1;
        }
        if (ends)
            break;
    }
    // As python: -3 warns about inconsistent tabs too.
    if (Py_Py3kWarningFlag && !Py_TabcheckFlag)
        Py_TabcheckFlag = 1;
    if (help || version) {
        rest.push_back(help ? help_word : version_word);
        return true;
    }
    rest.insert(rest.end(), passed.begin(), passed.end());
    for (; i < argc; i++)
        rest.push_back(argv[i]);
    // The environment's settings that python itself reads before the
    // runtime starts; the rest the runtime reads (unless -E).
    if (!Py_IgnoreEnvironmentFlag) {
        const char *setting = std::getenv("PYTHONUNBUFFERED");
        if (setting != nullptr && *setting != 0)
            unbuffered = true;
        add_environment_warnings();
    }
    for (const char *warning : warnings)
        PySys_AddWarnOption(const_cast<char *>(warning));
    if (unbuffered) {
        std::setvbuf(stdin, nullptr, _IONBF, BUFSIZ);
        std::setvbuf(stdout, nullptr, _IONBF, BUFSIZ);
        std::setvbuf(stderr, nullptr, _IONBF, BUFSIZ);
    }
    return true;
}

void kestrune_runtime_started(void)
{
    if (!kestrune_program_file.empty()) {
        PyObject *program = PyString_FromString(kestrune_program_file.c_str());
        if (program == nullptr || PySys_SetObject(const_cast<char *>("executable"), program) != 0)
            PyErr_Clear();
        Py_XDECREF(program);
    }
    if (kestrune_module_folder.empty())
        return;
    PyObject *path = PySys_GetObject(const_cast<char *>("path"));  // borrowed
    PyObject *folder = PyString_FromString(kestrune_module_folder.c_str());
    if (path != nullptr && folder != nullptr && PyList_Check(path)) {
        int present = PySequence_Contains(path, folder);
        if (present == 0)
            present = PyList_Insert(path, 0, folder);
        if (present < 0)
            PyErr_Clear();
    } else {
        PyErr_Clear();
    }
    Py_XDECREF(folder);
}
