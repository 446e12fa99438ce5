// Registration and errors of the platform modules.
#include "apimodules/common/apimodule.h"

// Creates a Python module with its `error` object and turns failed platform calls into exceptions
// built on that object, so register_api_module has to run before raise_api_error.
PyObject *module_error = nullptr;

PyObject *register_api_module(const char *name, PyMethodDef *methods)
{
    PyObject *module = Py_InitModule4(name, methods, "", nullptr, PYTHON_API_VERSION);
    if (module == nullptr)
        return nullptr;
    PyObject *dict = PyModule_GetDict(module);
    if (dict == nullptr)
        return nullptr;
    module_error = PyString_FromString("error");
    if (module_error != nullptr)
        PyDict_SetItemString(dict, "error", module_error);
    return dict;
}

PyObject *raise_api_error(const char *name, DWORD code)
{
    PyObject *value = Py_BuildValue("(si)", name, static_cast<int>(code));
    if (value == nullptr)
        return nullptr;
    PyErr_SetObject(module_error, value);
    // PyErr_SetObject takes its own reference, so the one from Py_BuildValue is dropped here.
    Py_DECREF(value);
    return nullptr;
}

PyObject *none_result(void)
{
    Py_INCREF(Py_None);
    return Py_None;
}
