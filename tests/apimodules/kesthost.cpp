// _kesthost: a test-only module that lets Python tests reach the host
// layer's test support (live local blocks, the allocation failure switch,
// the handle table, the last-error code) and the wide-text conversions directly.
#include "pyconvert/pyconvert.h"

#include "base/errors.h"
#include "base/handles.h"
#include "base/memory.h"

namespace {

PyObject *units_list(LPCWSTR text)
{
    if (text == nullptr) {
        Py_INCREF(Py_None);
        return Py_None;
    }
    size_t length = 0;
    while (text[length] != 0)
        length++;
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(length));
    for (size_t i = 0; list != nullptr && i < length; i++) {
        PyObject *unit = PyInt_FromLong(text[i]);
        if (unit == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), unit);
    }
    return list;
}

PyObject *kesthost_live_blocks(PyObject *, PyObject *)
{
    return PyInt_FromLong(host_local_live_blocks());
}

PyObject *kesthost_fail(PyObject *, PyObject *args)
{
    long successes = 0, failures = 0;
    if (!PyArg_ParseTuple(args, "ll:fail", &successes, &failures))
        return nullptr;
    host_local_fail(successes, failures);
    Py_INCREF(Py_None);
    return Py_None;
}

PyObject *kesthost_handle_kind(PyObject *, PyObject *args)
{
    int handle = 0;
    if (!PyArg_ParseTuple(args, "i:handle_kind", &handle))
        return nullptr;
    return PyInt_FromLong(host_handle_kind(static_cast<HANDLE>(handle)));
}

// The calling thread's last-error code, as the last host function left it.
PyObject *kesthost_last_error(PyObject *, PyObject *)
{
    return PyInt_FromLong(static_cast<long>(GetLastError()));
}

// probe(text, [text_or_none, [text]]) parses "t|nt:probe" and returns the
// UTF-16 units of each converted text (None for an absent or null one) and
// the first text built back with "t".
PyObject *kesthost_probe(PyObject *, PyObject *args)
{
    LPWSTR first = nullptr, second = nullptr, third = nullptr;
    if (!pyconvert_parse_tuple(args, "t|nt:probe", &first, &second, &third))
        return nullptr;
    PyObject *a = units_list(first);
    PyObject *b = units_list(second);
    PyObject *c = units_list(third);
    PyObject *back = pyconvert_build_value("t", first);
    PyObject *result = nullptr;
    if (a != nullptr && b != nullptr && c != nullptr && back != nullptr)
        result = Py_BuildValue("(OOOO)", a, b, c, back);
    Py_XDECREF(a);
    Py_XDECREF(b);
    Py_XDECREF(c);
    Py_XDECREF(back);
    LocalFree(first);
    LocalFree(second);
    LocalFree(third);
    return result;
}

// build(units, none) builds "tn" from a list of UTF-16 units and a null
// pointer.
PyObject *kesthost_build(PyObject *, PyObject *args)
{
    PyObject *units = nullptr;
    if (!PyArg_ParseTuple(args, "O!:build", &PyList_Type, &units))
        return nullptr;
    Py_ssize_t length = PyList_GET_SIZE(units);
    LPWSTR text = static_cast<LPWSTR>(LocalAlloc(LMEM_ZEROINIT,
                                                 static_cast<size_t>(length + 1) * sizeof(WCHAR)));
    if (text == nullptr)
        return PyErr_NoMemory();
    for (Py_ssize_t i = 0; i < length; i++)
        text[i] = static_cast<WCHAR>(PyInt_AsLong(PyList_GET_ITEM(units, i)));
    PyObject *result = pyconvert_build_value("tni", text, static_cast<LPCWSTR>(nullptr), 7);
    LocalFree(text);
    return result;
}

PyMethodDef kesthost_methods[] = {
    {"live_blocks", kesthost_live_blocks, METH_NOARGS, nullptr},
    {"fail", kesthost_fail, METH_VARARGS, nullptr},
    {"handle_kind", kesthost_handle_kind, METH_VARARGS, nullptr},
    {"probe", kesthost_probe, METH_VARARGS, nullptr},
    {"last_error", kesthost_last_error, METH_NOARGS, nullptr},
    {"build", kesthost_build, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

KESTRUNE_API void init_kesthost(void)
{
    Py_InitModule4("_kesthost", kesthost_methods, "", nullptr, PYTHON_API_VERSION);
}
