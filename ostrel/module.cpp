// The ostrel module: registration, the host byte order and the byte tables
// made at import, and the parts of the walk that pack and unpack share.
#include "ostrel/ostrel.h"

#include "base/export.h"

#include <cstring>

// Importing the module runs initostrel, which fills these globals once; later calls rely on them.
// Compiled formats take their byte order from resolve_byte_order, which falls back on
// host_big_endian, and unpack returns consumed counts below 256 straight from byte_values, so
// neither may run before the import is complete.
int host_big_endian = 0;
PyObject *byte_values[256];
PyObject *char_values[256];

PyDoc_STRVAR(pack_doc,
"pack(format, values[, functions]) -> string\n"
"\n"
"Packs the tuple values into a binary record as the format describes: a\n"
"byte order B, L or N, then items b c h l f d x, (widths) and [name].\n"
"functions maps each [name] to a callable f(value) -> string.");

PyDoc_STRVAR(unpack_doc,
"unpack(format, data[, offset[, functions]]) -> (values, consumed)\n"
"\n"
"Decodes the values of a record from data, starting at byte offset (0),\n"
"as the format describes; consumed is the number of bytes read. functions\n"
"maps each [name] to f(values, data, position) -> (tuple, byte count).");

static PyMethodDef ostrel_methods[] = {
    {"pack", pack, METH_VARARGS, pack_doc},
    {"unpack", unpack, METH_VARARGS, unpack_doc},
    {nullptr, nullptr, 0, nullptr},
};

// On a little-endian host "Nh" stores 'L' and returns 1, while "h" stores 'L' and returns 0. With
// end 0, fmt is not read.
int resolve_byte_order(const char *fmt, int end, char *order)
{
    char host = host_big_endian ? 'B' : 'L';
    if (end > 0 && (fmt[0] == 'B' || fmt[0] == 'L')) {
        *order = fmt[0];
        return 1;
    }
    *order = host;
    return (end > 0 && fmt[0] == 'N') ? 1 : 0;
}

PyObject *find_user_function(PyObject *functions, PyObject *name)
{
    // PyDict_GetItem sets no exception for a missing key, so a null dictionary and an unknown name
    // share the error below.
    PyObject *function = functions != nullptr ? PyDict_GetItem(functions, name) : nullptr;
    if (function == nullptr) {
        PyErr_SetString(PyExc_ValueError, "unknown user function");
        return nullptr;
    }
    if (!PyCallable_Check(function)) {
        PyErr_SetString(PyExc_ValueError, "not a callable function");
        return nullptr;
    }
    return function;
}

KESTRUNE_API void initostrel(void)
{
    PyObject *module = Py_InitModule4("ostrel", ostrel_methods, nullptr, nullptr,
                                      PYTHON_API_VERSION);
    if (module != nullptr) {
        PyObject *dict = PyModule_GetDict(module);
        const unsigned short probe = 1;
        unsigned char first;
        // The 1 lies in memory as 00 01 on a big-endian host, so a first byte of 0 means big.
        std::memcpy(&first, &probe, 1);
        host_big_endian = first == 0;
        PyObject *endian = PyString_FromString(host_big_endian ? "big" : "little");
        if (dict != nullptr && endian != nullptr)
            PyDict_SetItemString(dict, "endian", endian);
        // The dictionary holds its own reference.
        Py_XDECREF(endian);
        for (int k = 0; k < 256; k++) {
            char c = static_cast<char>(k);
            // The table keeps this reference for good; unpack adds another before its answer tuple
            // takes one over.
            byte_values[k] = PyInt_FromLong(k);
            // The explicit length makes k = 0 a one-character string, not an empty one.
            char_values[k] = PyString_FromStringAndSize(&c, 1);
        }
    }
    // A failed step above leaves its exception pending, and this single check ends the process.
    if (PyErr_Occurred())
        Py_FatalError("Can't initialize module ostrel");
}
