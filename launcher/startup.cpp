// WinMain: start-up, the option "/shell", dispatch to the script or the
// shell module, and the error report after a failure. The module
// _kestrune that the shell module calls is shellrun.cpp.
#include "launcher/kestrune.h"

#include "host/display.h"
#include "host/interrupt.h"
#include "host/safetext.h"
#include "host/terminal.h"
#include "host/warning.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <marshal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

HINSTANCE program_instance = 0;

static char program_name[] = "Kestrune";
static const char open_failure_prefix[] = "Can not open the file '";

// Takes the option "/shell" once from the vector at *start: the script path
// becomes the entry after it, and the vector moves on by two.
static void take_shell_option(char ***start, int *count, char **script)
{
    if (*count > 2 && std::strcmp((*start)[1], "/shell") == 0) {
        *script = (*start)[2];
        *start += 2;
        *count -= 2;
    }
}

// Sets the open-failure ValueError for a script path, the whole path in its
// message however long.
static void raise_open_failure(const char *script)
{
    size_t length = std::strlen(open_failure_prefix) + std::strlen(script) + 2;
    char *message = static_cast<char *>(std::malloc(length));
    if (message != nullptr) {
        std::strcpy(message, open_failure_prefix);
        std::strcat(message, script);
        std::strcat(message, "'");
        PyErr_SetString(PyExc_ValueError, message);
        std::free(message);
    } else {
        PyErr_NoMemory();
    }
}

// A script that cannot be opened: the reason in one line on stderr, as
// python words it, then the open-failure ValueError for the report; the
// process ends with python's status for it, 2.
void kestrune_report_open_failure(const char *script, int error_number)
{
    std::string line = std::string("kestrune: can't open file '") + script + "': [Errno "
                       + std::to_string(error_number) + "] " + std::strerror(error_number);
    line = host_terminal_safe(line) + "\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    kestrune_failure_status = 2;
    raise_open_failure(script);
}

// True when the path names compiled code (.pyc or .pyo), which the runtime's
// simple runner also takes.
static bool is_compiled_path(const char *path)
{
    size_t n = std::strlen(path);
    return n > 4 && (std::strcmp(path + n - 4, ".pyc") == 0 || std::strcmp(path + n - 4, ".pyo") == 0);
}

// Runs compiled code from an open binary stream in `globals`; the result of
// the code object, or null with the error set.
static PyObject *run_compiled(FILE *stream, PyObject *globals)
{
    PyObject *code = nullptr, *result = nullptr;
    if (PyMarshal_ReadLongFromFile(stream) != PyImport_GetMagicNumber()) {
        PyErr_SetString(PyExc_RuntimeError, "Bad magic number in .pyc file");
        goto done;
    }
    (void)PyMarshal_ReadLongFromFile(stream);  // the source's modification time
    code = PyMarshal_ReadLastObjectFromFile(stream);
    if (code == nullptr)
        goto done;
    if (!PyCode_Check(code)) {
        PyErr_SetString(PyExc_RuntimeError, "Bad code object in .pyc file");
        goto done;
    }
    result = PyEval_EvalCode(reinterpret_cast<PyCodeObject *>(code), globals, globals);
done:
    Py_XDECREF(code);
    return result;
}

// Whether the pending exception is a write to a closed pipe on stdout or
// stderr: an EnvironmentError with errno EPIPE while one of the two is a
// pipe without a reader. Such a run ends quietly, as SIGPIPE ends a program.
static bool pending_broken_pipe(void)
{
    if (!PyErr_ExceptionMatches(PyExc_EnvironmentError))
        return false;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject *number = value != nullptr ? PyObject_GetAttrString(value, "errno") : nullptr;
    bool broken = number != nullptr && PyInt_Check(number) && PyInt_AsLong(number) == EPIPE;
    Py_XDECREF(number);
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return broken && kestrune_standard_stream_broken();
}

// Whether the report of a failure is to be drawn on the terminal that
// stderr is: the traceback printed there would stand right above the same
// traceback in the report. Under -i (the console follows, no report) or
// with stderr elsewhere (a file, a pipe, another terminal), it is printed.
bool kestrune_report_on_terminal(void)
{
    if (Py_InspectFlag || !isatty(STDERR_FILENO))
        return false;
    // The terminal boxes use is the controlling one (/dev/tty): stderr is
    // that terminal when it is the controlling terminal of this session,
    // whose foreground group only the controlling terminal tells (another
    // terminal answers ENOTTY; tcgetsid's answer an emulator may garble).
    return host_display_next_terminal() >= 0 && tcgetpgrp(STDERR_FILENO) >= 0;
}

// Prints the pending exception to stderr as the runtime does (through
// sys.excepthook, also setting sys.last_type and its companions) and leaves
// that same exception pending, so the report can show it; when the report
// is drawn on the terminal that stderr is, it is recorded as printed
// (sys.last_type, ...) without the printing, so the traceback appears once.
// A SystemExit is left to the runtime, which ends the process with its code
// (under -i it is printed, as python prints it, for the console that
// follows); a write to a closed pipe is not printed.
static void print_keeping_exception(void)
{
    // A write to a closed pipe ends the run without a word.
    if (pending_broken_pipe())
        return;
    if (PyErr_ExceptionMatches(PyExc_SystemExit) && !Py_InspectFlag) {
        PyErr_Print();
        return;
    }
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (!PyErr_GivenExceptionMatches(type, PyExc_SystemExit) && kestrune_report_on_terminal()) {
        PySys_SetObject(const_cast<char *>("last_type"), type);
        PySys_SetObject(const_cast<char *>("last_value"), value);
        PySys_SetObject(const_cast<char *>("last_traceback"), traceback != nullptr ? traceback : Py_None);
        PyErr_Restore(type, value, traceback);
        return;
    }
    Py_XINCREF(type);
    Py_XINCREF(value);
    Py_XINCREF(traceback);
    PyErr_Restore(type, value, traceback);
    PyErr_Print();
    PyErr_Restore(type, value, traceback);
}

// Runs the exit functions (sys.exitfunc, which atexit sets) once, as the
// runtime's finalisation would, which the launcher never runs: other
// threads joined first (threading's _shutdown) when join_threads, an
// exception of a function printed, a SystemExit of one taken as its end.
// The pending exception is kept across them.
static void run_exit_functions(bool join_threads)
{
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *threading = PyDict_GetItemString(PyImport_GetModuleDict(), "threading");  // borrowed
    PyObject *result = nullptr;
    if (join_threads && threading != nullptr && PyObject_HasAttrString(threading, "_shutdown")) {
        result = PyObject_CallMethod(threading, const_cast<char *>("_shutdown"), nullptr);
        if (result == nullptr)
            PyErr_Clear();
        Py_XDECREF(result);
    }
    PyObject *exit_function = PySys_GetObject(const_cast<char *>("exitfunc"));  // borrowed
    if (exit_function != nullptr) {
        Py_INCREF(exit_function);
        // Taken away first, so it runs once whatever it does.
        PySys_SetObject(const_cast<char *>("exitfunc"), nullptr);
        if (PyErr_Occurred())
            PyErr_Clear();
        result = PyObject_CallObject(exit_function, nullptr);
        if (result == nullptr && PyErr_ExceptionMatches(PyExc_SystemExit)) {
            PyErr_Clear();
        } else if (result == nullptr) {
            PySys_WriteStderr("Error in sys.exitfunc:\n");
            PyErr_PrintEx(0);
        }
        Py_XDECREF(result);
        Py_DECREF(exit_function);
    }
    if (Py_FlushLine())
        PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

// Ends a run stopped by Ctrl-C (a KeyboardInterrupt pending) as SIGINT ends
// a program, so the shell sees it so: the traceback on stderr, unless it has
// been printed already (the runtime's printing makes it sys.last_value),
// then the exit functions (not waiting for other threads: Ctrl-C is to
// stop the run, and a thread that never ends would hold it), then the
// signal's default action.
static void end_interrupted(void)
{
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject *printed = PySys_GetObject(const_cast<char *>("last_value"));  // borrowed
    if (value == nullptr || printed != value) {
        PyErr_Restore(type, value, traceback);
        PyErr_Print();
    } else {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    }
    run_exit_functions(false);
    kestrune_end_by_signal(SIGINT);
}

// Runs the script file in the __main__ module, as the runtime's simple file
// runner does (__file__ set for the run, compiled files taken too), but with
// its uncaught exception still pending afterwards; 1 when it failed.
int kestrune_run_script(char *script)
{
    int failed = 1, set_file_name = 0;
    PyObject *main_module = nullptr, *globals = nullptr, *result = nullptr;
    FILE *stream = std::fopen(script, is_compiled_path(script) ? "rb" : "r");
    int error_number = errno;
    // A folder opens as a stream on Linux, never on the device: it is a
    // file that cannot be opened, not a script that cannot be read.
    struct stat status;
    if (stream != nullptr && fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        stream = nullptr;
        error_number = EISDIR;
    }
    if (stream == nullptr) {
        kestrune_report_open_failure(script, error_number);
        return 1;
    }
    main_module = PyImport_AddModule("__main__");
    if (main_module == nullptr)
        goto done;
    Py_INCREF(main_module);
    globals = PyModule_GetDict(main_module);
    if (PyDict_GetItemString(globals, "__file__") == nullptr) {
        PyObject *name = PyString_FromString(script);
        if (name == nullptr)
            goto done;
        int stored = PyDict_SetItemString(globals, "__file__", name);
        Py_DECREF(name);
        if (stored < 0)
            goto done;
        set_file_name = 1;
    }
    if (kestrune_prepare_imports(script) != 0)
        result = nullptr;
    else if (is_compiled_path(script))
        result = run_compiled(stream, globals);
    else
        result = kestrune_run_source(stream, script, globals);
    if (result == nullptr) {
        kestrune_trim_traceback();
        print_keeping_exception();
        goto done;
    }
    if (Py_FlushLine())
        PyErr_Clear();
    failed = 0;
done:
    Py_XDECREF(result);
    if (set_file_name) {
        // The pending exception, if any, is kept across the removal.
        PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        if (PyDict_DelItemString(globals, "__file__") != 0)
            PyErr_Clear();
        PyErr_Restore(type, value, traceback);
    }
    Py_XDECREF(main_module);
    std::fclose(stream);
    return failed;
}

// Imports the shell module and calls its main; 1 when a step failed.
static int run_shell_module(void)
{
    int failed = 0;
    PyObject *module = PyImport_ImportModule("kestshell");
    if (module == nullptr)
        return 1;
    PyObject *main_function = PyObject_GetAttrString(module, "main");
    failed = main_function == nullptr ? 1 : 0;
    if (main_function != nullptr) {
        PyObject *result = PyObject_CallObject(main_function, nullptr);
        failed = result == nullptr ? 1 : 0;
        Py_XDECREF(result);
    }
    Py_XDECREF(main_function);
    Py_DECREF(module);
    return failed;
}

// The report shows the traceback as it was printed: when the pending
// exception is the one that sys.last_value holds (the runtime's printing
// stores it there, and so does the shell module for the scripts it runs,
// from the script's first frame on), *traceback becomes sys.last_traceback,
// without the frames that the exception gained on its way out.
static void take_printed_traceback(PyObject *value, PyObject **traceback)
{
    PyObject *last_value = PySys_GetObject(const_cast<char *>("last_value"));  // borrowed
    if (value == nullptr || value != last_value)
        return;
    PyObject *last_traceback = PySys_GetObject(const_cast<char *>("last_traceback"));  // borrowed
    if (last_traceback != nullptr && last_traceback != Py_None && !PyTraceBack_Check(last_traceback))
        return;
    Py_XDECREF(*traceback);
    *traceback = last_traceback != nullptr && last_traceback != Py_None ? last_traceback : nullptr;
    Py_XINCREF(*traceback);
}

// Standard input that is a folder stops the runtime's start-up ("<stdin>
// is a directory"), whether or not the run reads it. The runtime is shown
// /dev/null while it starts, and then gets the folder back: reading it
// fails as a folder's reading fails (EISDIR), and the run says so.
static int hide_folder_input(void)
{
    struct stat status;
    if (fstat(0, &status) != 0 || !S_ISDIR(status.st_mode))
        return -1;
    int folder = dup(0);
    int null = folder >= 0 ? open("/dev/null", O_RDONLY) : -1;
    if (null < 0 || dup2(null, 0) < 0) {
        if (folder >= 0)
            close(folder);
        folder = -1;
    }
    if (null > 0)
        close(null);
    return folder;
}

static void restore_folder_input(int folder)
{
    if (folder < 0)
        return;
    dup2(folder, 0);
    close(folder);
}

extern "C" int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int)
{
    program_instance = instance;
    SetCursor(LoadCursorW(0, IDC_WAIT));
    Py_InteractiveFlag = 1;
    Py_SetProgramName(program_name);
    int folder_input = hide_folder_input();
    Py_Initialize();
    restore_folder_input(folder_input);
    kestrune_runtime_started();
    // The runtime's signal handlers run while a box waits: one that raises
    // (Ctrl-C's KeyboardInterrupt) ends the box (interrupt.h).
    host_set_interrupt_check(PyErr_CheckSignals);
    kestrune_add_shell_functions();

    PyObject *hinst = PyInt_FromLong(static_cast<long>(static_cast<int32_t>(instance)));
    if (hinst != nullptr) {
        PySys_SetObject(const_cast<char *>("hinst"), hinst);
        Py_DECREF(hinst);
    }

    int failed = 0, refused = 0;
    char *own[ARGUMENT_VECTOR_ROOM];
    char **vector = own;
    int count = 0;
    if (split_command_line(command_line, &count, &vector) < 0) {
        PyErr_NoMemory();
        failed = 1;
    } else {
        char **start = vector;
        char *script = nullptr;
        take_shell_option(&start, &count, &script);
        // The same test once more: "/shell" again after the script path names
        // the script that runs instead.
        take_shell_option(&start, &count, &script);
        // A code page setting that names none is told once, at the start
        // of every run (the shell module's runs are this process's too).
        if (host_code_page_complaint() != nullptr)
            host_warning(host_code_page_complaint());
        PySys_SetArgv(count, start);
        // -i is the shell module's: a /shell run ends as the device's does.
        if (script != nullptr)
            Py_InspectFlag = 0;
        if (script != nullptr && kestrune_check_script(script) != 0)
            refused = 1;
        else
            failed = script != nullptr ? kestrune_run_script(script) : run_shell_module();
    }
    if (vector != own)
        std::free(vector);

    // A script that the check refused did not run: there is nothing to report.
    if (refused)
        return 0;
    if (!failed) {
        run_exit_functions(true);
        return 1;
    }
    // Stopped by Ctrl-C, or by a reader of stdout that went: no report.
    if (pending_broken_pipe()) {
        PyErr_Clear();
        kestrune_end_by_signal(SIGPIPE);
    }
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt))
        end_interrupted();
    // The script has ended: its exit functions run after its traceback and
    // before the report, which waits for the user.
    run_exit_functions(true);
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    take_printed_traceback(value, &traceback);
    show_error_report(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // Ctrl-C closed the report.
    if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_KeyboardInterrupt))
        end_interrupted();
    return 0;
}
