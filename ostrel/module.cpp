// The ostrel module: registration, the host byte order, and the parts of the
// format walk that pack and unpack share.
#include "ostrel.h"

#include <climits>
#include <cstring>

int host_big_endian = 0;
PyObject *byte_values[256];
PyObject *char_values[256];

static PyMethodDef ostrel_methods[] = {
    {"pack", pack, METH_VARARGS, nullptr},
    {"unpack", unpack, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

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

int keep_format_text(PyObject *format, const char **fmt, int length, PyObject **copy)
{
    *copy = nullptr;
    if (PyString_Check(format) || PyUnicode_Check(format))
        return 0;
    *copy = PyString_FromStringAndSize(*fmt, length);
    if (*copy == nullptr)
        return -1;
    *fmt = PyString_AS_STRING(*copy);
    return 0;
}

int add_count_digit(int *count, char digit)
{
    long long next = static_cast<long long>(*count) * 10 + (digit - '0');
    if (next > INT_MAX) {
        PyErr_SetString(PyExc_ValueError, "repeat count too large");
        return -1;
    }
    *count = static_cast<int>(next);
    return 0;
}

static int find_char(const char *fmt, int end, int from, char wanted)
{
    const void *hit = std::memchr(fmt + from, wanted, static_cast<size_t>(end - from));
    return hit ? static_cast<int>(static_cast<const char *>(hit) - fmt) : -1;
}

int repeated_item_end(const char *fmt, int end, int i)
{
    int close;
    switch (fmt[i]) {
    case 'b': case 'c': case 'h': case 'l': case 'f': case 'd': case 'x':
        return i + 1;
    case '(':
        close = find_char(fmt, end, i + 1, ')');
        if (close < 0) {
            PyErr_SetString(PyExc_ValueError, "unterminated bit field");
            return -1;
        }
        return close + 1;
    case '[':
        close = function_name_end(fmt, end, i);
        return close < 0 ? -1 : close + 1;
    default:
        PyErr_SetString(PyExc_ValueError, "unknown format character");
        return -1;
    }
}

int function_name_end(const char *fmt, int end, int i)
{
    int close = find_char(fmt, end, i + 1, ']');
    if (close < 0)
        PyErr_SetString(PyExc_ValueError, "unterminated user function name");
    return close;
}

PyObject *find_user_function(PyObject *functions, const char *name, int length)
{
    PyObject *function = nullptr;
    if (functions != nullptr) {
        PyObject *key = PyString_FromStringAndSize(name, length);
        if (key == nullptr)
            return nullptr;
        function = PyDict_GetItem(functions, key);
        Py_DECREF(key);
    }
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

static int append_width(PyObject *widths, long long width)
{
    PyObject *item = PyInt_FromLong(static_cast<long>(width));
    if (item == nullptr)
        return -1;
    int rc = PyList_Append(widths, item);
    Py_DECREF(item);
    return rc;
}

int parse_bitfield_widths(PyObject *widths, const char *fmt, int end, int i)
{
    // 64 bits, so that a width past the 32-bit range is seen before it
    // overflows where a long has 32 bits.
    long long width = 0;
    for (;;) {
        if (i >= end) {
            PyErr_SetString(PyExc_ValueError, "unterminated bitfield description");
            return -1;
        }
        char c = fmt[i++];
        if (c == ' ' || c == ')') {
            if (append_width(widths, width) < 0)
                return -1;
            if (c == ')')
                return i;
            width = 0;
        } else if (c >= '0' && c <= '9') {
            width = width * 10 + (c - '0');
            if (width > INT_MAX) {
                PyErr_SetString(PyExc_ValueError, "bit field width too large");
                return -1;
            }
        } else {
            PyErr_SetString(PyExc_ValueError, "bogus character in bitfield description");
            return -1;
        }
    }
}

extern "C" __attribute__((visibility("default"))) void initostrel(void)
{
    PyObject *module = Py_InitModule4("ostrel", ostrel_methods, nullptr, nullptr,
                                      PYTHON_API_VERSION);
    if (module != nullptr) {
        PyObject *dict = PyModule_GetDict(module);
        const unsigned short probe = 1;
        unsigned char first;
        std::memcpy(&first, &probe, 1);
        host_big_endian = first == 0;
        PyObject *endian = PyString_FromString(host_big_endian ? "big" : "little");
        if (dict != nullptr && endian != nullptr)
            PyDict_SetItemString(dict, "endian", endian);
        Py_XDECREF(endian);
        for (int k = 0; k < 256; k++) {
            char c = static_cast<char>(k);
            byte_values[k] = PyInt_FromLong(k);
            char_values[k] = PyString_FromStringAndSize(&c, 1);
        }
    }
    if (PyErr_Occurred())
        Py_FatalError("Can't initialize module ostrel");
}
