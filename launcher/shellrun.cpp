// The launcher's own functions for the shell module, in the module
// _kestrune (the desktop build's alone: the shell module does without it):
// a script run in this process as a /shell run runs it, the trimming of a
// traceback, a script path that cannot be opened, and the compiling of a
// script's text.
#include "launcher/kestrune.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

// trim_traceback(traceback): the traceback without the frames of the
// device profile and its import hook after its first entry (the script's
// own frame), as a /shell run's report shows it. The entries are relinked
// in place.
static PyObject *launcher_trim_traceback(PyObject *, PyObject *args)
{
    PyObject *traceback = nullptr;
    if (!PyArg_ParseTuple(args, "O:trim_traceback", &traceback))
        return nullptr;
    if (!PyTraceBack_Check(traceback)) {
        Py_INCREF(traceback);
        return traceback;
    }
    // The trimming works on the pending exception: the traceback is handed
    // over as the traceback of one, and taken back.
    Py_INCREF(PyExc_Exception);
    Py_INCREF(traceback);
    PyErr_Restore(PyExc_Exception, nullptr, traceback);
    kestrune_trim_traceback();
    PyObject *type = nullptr, *value = nullptr, *trimmed = nullptr;
    PyErr_Fetch(&type, &value, &trimmed);
    Py_XDECREF(type);
    Py_XDECREF(value);
    if (trimmed == nullptr) {
        Py_INCREF(Py_None);
        trimmed = Py_None;
    }
    return trimmed;
}

// Makes the pending exception the one the report shows (sys.last_type,
// sys.last_value, sys.last_traceback, as the runtime's printing makes them)
// unless it is that already: a failure the run did not print (a script
// that cannot be opened) is reported without the frames it gains on its
// way out through the shell module.
static void keep_for_report(void)
{
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (value != nullptr && value != PySys_GetObject(const_cast<char *>("last_value"))) {
        PySys_SetObject(const_cast<char *>("last_type"), type);
        PySys_SetObject(const_cast<char *>("last_value"), value);
        PySys_SetObject(const_cast<char *>("last_traceback"), traceback != nullptr ? traceback : Py_None);
    }
    PyErr_Restore(type, value, traceback);
}

// run_script(path, arguments): runs the script in this process exactly as
// a /shell run does, with sys.argv [path] + arguments and sys.path[0] as
// the start-up sets them for it: checked as KESTRUNE_CHECK asks, then run
// with its source read as the device reads it (with the device profile
// under KESTRUNE_PROFILE=device). 0 when it ran to its end, 1 when the
// check refused it (its findings printed); null with the script's
// exception pending, printed as a /shell run prints it, when it failed.
// A SystemExit ends the process with its status, as in a /shell run.
static PyObject *launcher_run_script(PyObject *, PyObject *args)
{
    char *script = nullptr;
    PyObject *arguments = nullptr, *path = nullptr, *result = nullptr;
    char **vector = nullptr;
    Py_ssize_t count = 0;
    if (!PyArg_ParseTuple(args, "sO!:run_script", &script, &PyList_Type, &arguments))
        return nullptr;
    count = PyList_GET_SIZE(arguments);
    vector = static_cast<char **>(std::malloc(sizeof(char *) * static_cast<size_t>(count + 1)));
    if (vector == nullptr)
        return PyErr_NoMemory();
    vector[0] = script;
    for (Py_ssize_t i = 0; i < count; i++) {
        vector[i + 1] = PyString_AsString(PyList_GET_ITEM(arguments, i));
        if (vector[i + 1] == nullptr)
            goto done;
    }
    // The start-up put the shell module's '' first on sys.path; the
    // script's folder takes its place.
    path = PySys_GetObject(const_cast<char *>("path"));  // borrowed
    if (path != nullptr && PyList_Check(path) && PyList_GET_SIZE(path) > 0
        && PySequence_DelItem(path, 0) != 0)
        goto done;
    PySys_SetArgv(static_cast<int>(count + 1), vector);
    if (kestrune_check_script(script) != 0) {
        result = PyInt_FromLong(1);
    } else if (kestrune_run_script(script) != 0) {
        keep_for_report();
    } else {
        result = PyInt_FromLong(0);
    }
done:
    std::free(vector);
    return result;
}

// report_on_terminal(): whether the report of a failure is to be drawn on
// the terminal that stderr is, so the traceback is not printed above it.
static PyObject *launcher_report_on_terminal(PyObject *, PyObject *args)
{
    if (!PyArg_ParseTuple(args, ":report_on_terminal"))
        return nullptr;
    return PyBool_FromLong(kestrune_report_on_terminal() ? 1 : 0);
}

// cannot_open(path): a script path that names no file it can open, as a
// /shell run reports it: the reason on stderr, python's status 2, and the
// open-failure ValueError raised, kept for the report.
static PyObject *launcher_cannot_open(PyObject *, PyObject *args)
{
    char *script = nullptr;
    if (!PyArg_ParseTuple(args, "s:cannot_open", &script))
        return nullptr;
    struct stat status;
    int error_number = stat(script, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : EACCES;
    kestrune_report_open_failure(script, error_number);
    keep_for_report();
    return nullptr;
}

// compile(text, name): the code of a script's text (a str), as the
// runtime's compile(text, name, "exec") makes it for a caller without
// future statements, and with its errors (a NUL byte's TypeError among
// them). compile() sets up the types of the syntax tree at its first call,
// which costs a run more than the rest of its start-up; the runtime's own
// runs of -c and standard input compile without them, and so does this.
static PyObject *launcher_compile(PyObject *, PyObject *args)
{
    PyObject *text = nullptr;
    char *name = nullptr;
    if (!PyArg_ParseTuple(args, "O!s:compile", &PyString_Type, &text, &name))
        return nullptr;
    const char *source = PyString_AS_STRING(text);
    if (std::strlen(source) != static_cast<size_t>(PyString_GET_SIZE(text))) {
        PyErr_SetString(PyExc_TypeError, "compile() expected string without null bytes");
        return nullptr;
    }
    PyCompilerFlags flags;
    flags.cf_flags = 0;
    return Py_CompileStringFlags(source, name, Py_file_input, &flags);
}

static PyMethodDef launcher_functions[] = {
    {"compile", launcher_compile, METH_VARARGS, nullptr},
    {"report_on_terminal", launcher_report_on_terminal, METH_VARARGS, nullptr},
    {"cannot_open", launcher_cannot_open, METH_VARARGS, nullptr},
    {"trim_traceback", launcher_trim_traceback, METH_VARARGS, nullptr},
    {"run_script", launcher_run_script, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

void kestrune_add_shell_functions(void)
{
    if (Py_InitModule4("_kestrune", launcher_functions, nullptr, nullptr, PYTHON_API_VERSION) == nullptr)
        PyErr_Clear();
}
