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

// What the options read so far ask for.
struct read_options {
    bool help = false, version = false, unbuffered = false;
    std::vector<char *> passed;          // for the shell module: its run options, -c, -m
    std::vector<const char *> warnings;  // -W's values
};

// A letter that takes a value: -W's and -Q's are read here; -c's and -m's
// pass on to the shell module, which also says what is missing when there
// is no value.
static bool take_value(char letter, char *value, read_options &read, std::string &error)
{
    static char command_word[] = "-c", module_word[] = "-m";
    if (letter == 'c' || letter == 'm') {
        read.passed.push_back(letter == 'c' ? command_word : module_word);
        if (value != nullptr)
            read.passed.push_back(value);
        return true;
    }
    if (value == nullptr) {
        error = std::string("argument expected for the -") + letter + " option";
        return false;
    }
    if (letter == 'W') {
        read.warnings.push_back(value);
        return true;
    }
    return set_division(value, error);
}

// A letter without a value: help, version, -x, the reserved -J and -X, or
// one of the runtime's flags.
static bool take_letter(char letter, read_options &read, std::string &error)
{
    if (letter == 'h' || letter == '?') {
        read.help = true;
        return true;
    }
    if (letter == 'V') {
        read.version = true;
        return true;
    }
    if (letter == 'x')  // taken; the device reads a script whole (kestrune.md)
        return true;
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
        read.unbuffered = true;
    if (letter == '3' && Py_DivisionWarningFlag == 0)
        Py_DivisionWarningFlag = 1;
    return true;
}

// One argument of one-letter options, a cluster such as -uOc, letter by
// letter; a letter that takes a value takes the rest of the argument or the
// next one (argv[i], then i moves on) and ends the cluster. 1 when the
// options end there (-c, -m), 0 when more may follow, -1 with `error` set.
static int take_cluster(char *arg, int argc, char **argv, int &i, read_options &read, std::string &error)
{
    bool ends = false;
    for (char *p = arg + 1; *p != 0 && !ends; p++) {
        char letter = *p;
        if (letter == 'c' || letter == 'm' || letter == 'W' || letter == 'Q') {
            char *value = p[1] != 0 ? p + 1 : (i < argc ? argv[i++] : nullptr);
            if (!take_value(letter, value, read, error))
                return -1;
            ends = letter == 'c' || letter == 'm';
            break;
        }
        if (!take_letter(letter, read, error))
            return -1;
    }
    return ends ? 1 : 0;
}

// What the options read ask of the C streams and the runtime's warnings
// before it starts, with the environment's settings that python itself reads
// then (unless -E; the runtime reads the rest): PYTHONWARNINGS's warnings
// come before -W's, as python orders them.
static void apply_options(const read_options &read)
{
    bool unbuffered = read.unbuffered;
    if (!Py_IgnoreEnvironmentFlag) {
        const char *setting = std::getenv("PYTHONUNBUFFERED");
        if (setting != nullptr && *setting != 0)
            unbuffered = true;
        add_environment_warnings();
    }
    for (const char *warning : read.warnings)
        PySys_AddWarnOption(const_cast<char *>(warning));
    if (unbuffered) {
        std::setvbuf(stdin, nullptr, _IONBF, BUFSIZ);
        std::setvbuf(stdout, nullptr, _IONBF, BUFSIZ);
        std::setvbuf(stderr, nullptr, _IONBF, BUFSIZ);
    }
}

bool kestrune_take_python_options(int argc, char **argv, std::vector<char *> &rest, std::string &error)
{
    static char help_word[] = "-h", version_word[] = "-V";
    read_options read;
    int i = 1;
    rest.clear();
    rest.push_back(argv[0]);
    while (i < argc) {
        char *arg = argv[i];
        if (is_run_option(arg)) {
            read.passed.push_back(arg);
            i++;
            continue;
        }
        if (arg[0] != '-' || arg[1] == 0 || arg[1] == '-')
            break;
        i++;
        int taken = take_cluster(arg, argc, argv, i, read, error);
        if (taken < 0)
            return false;
        if (taken > 0)
            break;
    }
    // As python: -3 warns about inconsistent tabs too.
    if (Py_Py3kWarningFlag && !Py_TabcheckFlag)
        Py_TabcheckFlag = 1;
    if (read.help || read.version) {
        rest.push_back(read.help ? help_word : version_word);
        return true;
    }
    rest.insert(rest.end(), read.passed.begin(), read.passed.end());
    for (; i < argc; i++)
        rest.push_back(argv[i]);
    apply_options(read);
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
