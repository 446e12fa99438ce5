// WinMain: start-up, the option "/shell", dispatch to the script or the
// shell module, and the error report after a failure.
#include "kestrune.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Runs the script file; 1 when it failed.
static int run_script(char *script)
{
    int failed = 0;
    FILE *stream = std::fopen(script, "r");
    if (stream != nullptr) {
        failed = PyRun_SimpleFile(stream, script) != 0 ? 1 : 0;
        std::fclose(stream);
    } else {
        // The message holds the whole path, however long.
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
        failed = 1;
    }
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

extern "C" int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int)
{
    program_instance = instance;
    SetCursor(LoadCursorW(0, IDC_WAIT));
    Py_InteractiveFlag = 1;
    Py_SetProgramName(program_name);
    Py_Initialize();

    PyObject *hinst = PyInt_FromLong(static_cast<long>(static_cast<int32_t>(instance)));
    if (hinst != nullptr) {
        PySys_SetObject(const_cast<char *>("hinst"), hinst);
        Py_DECREF(hinst);
    }

    int failed = 0;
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
        PySys_SetArgv(count, start);
        failed = script != nullptr ? run_script(script) : run_shell_module();
    }
    if (vector != own)
        std::free(vector);

    if (!failed)
        return 1;
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    show_error_report(type, value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return 0;
}
