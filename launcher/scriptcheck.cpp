// The device language check before a /shell run, as KESTRUNE_CHECK asks
// (off, warn or error: docs/kestrune.md#host-settings); the desktop build's
// alone, a device has no checker. Its default is off under the device
// profile too: the profile is the device, which refuses nothing before the
// run. The checker is the Python module kestcheck of the module folder.
#include "launcher/kestrune.h"

#include "host/settings.h"
#include "host/warning.h"

#include <unistd.h>

namespace {

// Runs kestcheck.main([script], sys.stderr, sys.stderr): its exit status,
// or -1 when the checker itself failed (its exception printed).
int run_checker(const char *script)
{
    int status = -1;
    PyObject *module = nullptr, *result = nullptr;
    PyObject *err = PySys_GetObject(const_cast<char *>("stderr"));  // borrowed
    module = PyImport_ImportModule("kestcheck");
    if (module != nullptr && err != nullptr)
        result = PyObject_CallMethod(module, const_cast<char *>("main"), const_cast<char *>("[s]OO"),
                                     script, err, err);
    if (result != nullptr && PyInt_Check(result))
        status = static_cast<int>(PyInt_AsLong(result));
    else if (PyErr_Occurred())
        PyErr_Print();
    Py_XDECREF(result);
    Py_XDECREF(module);
    return status;
}

}  // namespace

int kestrune_check_script(const char *script)
{
    host_check_mode mode = host_setting_check();
    // A file that cannot be read is left to the run, which reports it.
    if (mode == HOST_CHECK_OFF || access(script, R_OK) != 0)
        return 0;
    int status = run_checker(script);
    if (status == 0 || mode == HOST_CHECK_WARN)
        return 0;
    // Through the runtime's stderr first, so the line follows the findings.
    PyObject *err = PySys_GetObject(const_cast<char *>("stderr"));  // borrowed
    PyObject *flushed = err != nullptr ? PyObject_CallMethod(err, const_cast<char *>("flush"), nullptr)
                                       : nullptr;
    if (flushed == nullptr)
        PyErr_Clear();
    Py_XDECREF(flushed);
    host_warning("'" + std::string(script) + "' not run: "
                 + (status < 0 ? "the device language check failed"
                               : "it uses what the device's Python 2.2 cannot run")
                 + " (KESTRUNE_CHECK=error)");
    return 1;
}
