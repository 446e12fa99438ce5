// kestrune-python: the system's Python runtime as an interpreter of its own,
// for debuggers, IDEs and tools: the runtime's own Py_Main with the home and
// the module folder that kestrune uses (runtime.h). The folder goes on
// sys.path through a built-in module `sitecustomize`, which site imports
// last, since -E (which IDEs use to read an interpreter's sys.path) ignores
// PYTHONPATH; only -S, which leaves site out, leaves the folder out
// (docs/architecture.md, "kestrune-python").
#include "launcher/entry/runtime.h"

#include <Python.h>

#include <string>

static std::string python_home;
static std::string module_folder;

// Runs in a namespace of its own, with the module folder as `folder`: puts
// the folder first on sys.path unless it is there already (the script's
// folder still comes first, as under kestrune), then runs the runtime's own
// sitecustomize, if it has one, in the module itself, as site would have.
static const char site_setup[] =
    "import imp, os, sys\n"
    "if os.path.normcase(os.path.abspath(folder)) not in "
    "[os.path.normcase(os.path.abspath(entry)) for entry in sys.path]:\n"
    "    sys.path.insert(0, folder)\n"
    "try:\n"
    "    found = imp.find_module('sitecustomize', sys.path)\n"
    "except ImportError:\n"
    "    found = None\n"
    "if found is not None:\n"
    "    try:\n"
    "        imp.load_module('sitecustomize', *found)\n"
    "    finally:\n"
    "        if found[0] is not None:\n"
    "            found[0].close()\n";

static const char sitecustomize_doc[] =
    "Puts the system's module folder on sys.path, then runs the runtime's own sitecustomize.";

extern "C" void initsitecustomize(void)
{
    PyObject *globals = nullptr;
    PyObject *folder = nullptr;
    PyObject *result = nullptr;
    if (Py_InitModule3("sitecustomize", nullptr, sitecustomize_doc) == nullptr)
        goto done;
    globals = PyDict_New();
    folder = PyString_FromStringAndSize(module_folder.data(),
                                        static_cast<Py_ssize_t>(module_folder.size()));
    if (globals == nullptr || folder == nullptr)
        goto done;
    if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) < 0
        || PyDict_SetItemString(globals, "folder", folder) < 0)
        goto done;
    result = PyRun_String(site_setup, Py_file_input, globals, globals);
done:
    Py_XDECREF(result);
    Py_XDECREF(folder);
    Py_XDECREF(globals);
}

int main(int argc, char **argv)
{
    static char program_name[] = "kestrune-python";
    kestrune_runtime_places(python_home, module_folder);
    Py_SetPythonHome(&python_home[0]);
    // sys.executable is computed from the name the program was started by,
    // as python2.7 computes it.
    Py_SetProgramName(argc > 0 && argv[0] != nullptr ? argv[0] : program_name);
    PyImport_AppendInittab("sitecustomize", initsitecustomize);
    return Py_Main(argc, argv);
}
