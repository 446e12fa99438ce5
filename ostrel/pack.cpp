// pack(format, values[, functions]): builds a byte string from a tuple of
// values as the format string describes.
#include "ostrel.h"

#include <climits>
#include <cstdint>
#include <cstring>

// The record being built. It starts in the call's own storage and grows
// geometrically on the heap, so a record of n items costs O(n); a repeated
// item's copies are written straight into it.
struct pack_output {
    char *data;
    Py_ssize_t length;
    Py_ssize_t capacity;
    char first[256];
};

// What one walk over a tuple of values holds. A repeated item gets its own
// (its tuple and value index) and shares the output with the enclosing walk.
struct pack_walk {
    PyObject *values;
    Py_ssize_t next_value;
    PyObject *functions;
    char order;
    pack_output *out;
};

static int out_append(pack_output *out, const void *bytes, Py_ssize_t n)
{
    if (n > out->capacity - out->length) {
        if (n > PY_SSIZE_T_MAX - out->length) {
            PyErr_NoMemory();
            return -1;
        }
        Py_ssize_t need = out->length + n;
        Py_ssize_t cap = out->capacity;
        while (cap < need)
            cap = cap > PY_SSIZE_T_MAX / 2 ? need : cap * 2;
        char *grown;
        if (out->data == out->first) {
            grown = static_cast<char *>(PyMem_Malloc(static_cast<size_t>(cap)));
            if (grown != nullptr)
                std::memcpy(grown, out->first, static_cast<size_t>(out->length));
        } else {
            grown = static_cast<char *>(PyMem_Realloc(out->data, static_cast<size_t>(cap)));
        }
        if (grown == nullptr) {
            PyErr_NoMemory();
            return -1;
        }
        out->data = grown;
        out->capacity = cap;
    }
    if (n > 0)
        std::memcpy(out->data + out->length, bytes, static_cast<size_t>(n));
    out->length += n;
    return 0;
}

static int bad_type()
{
    PyErr_SetString(PyExc_ValueError, "bad argument type to pack");
    return -1;
}

// Reads an integer value as the device does: a Python int within the signed
// 32-bit range (a device int is 32 bits; anything else would be a long there).
static int int_value(PyObject *value, int32_t *v)
{
    if (!PyInt_Check(value))
        return bad_type();
    long x = PyInt_AS_LONG(value);
    if (x < INT32_MIN || x > INT32_MAX)
        return bad_type();
    *v = static_cast<int32_t>(x);
    return 0;
}

static int pack_number(pack_walk *w, item_code code, PyObject *value)
{
    unsigned char scratch[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32_t v;
    switch (code.kind) {
    case item_integer: {
        if (int_value(value, &v) < 0)
            return -1;
        uint32_t u = static_cast<uint32_t>(v);
        for (int k = 0; k < code.size; k++) {
            int shift = w->order == 'B' ? 8 * (code.size - 1 - k) : 8 * k;
            scratch[k] = static_cast<unsigned char>((u >> shift) & 255);
        }
        break;
    }
    case item_float: {
        if (!PyFloat_Check(value))
            return bad_type();
        double d = PyFloat_AS_DOUBLE(value);
        if (code.size == 8) {
            std::memcpy(scratch, &d, 8);
        } else {
            float f = static_cast<float>(d);
            std::memcpy(scratch, &f, 4);
        }
        float_bytes_in_order(scratch, code.size, w->order == 'B');
        break;
    }
    case item_char:
        if (!PyString_Check(value) || PyString_GET_SIZE(value) != 1)
            return bad_type();
        scratch[0] = static_cast<unsigned char>(PyString_AS_STRING(value)[0]);
        break;
    default:  // x
        break;
    }
    return out_append(w->out, scratch, code.size);
}

static int pack_group(pack_walk *w, const char *fmt, int end, int i)
{
    Py_ssize_t first = w->next_value - 1;
    PyObject *octets = nullptr;
    PyObject *widths = PyList_New(0);
    if (widths == nullptr)
        return -1;
    int next = parse_bitfield_widths(widths, fmt, end, i + 1);
    if (next >= 0) {
        octets = pack_bitfields(widths, w->values, first);
        if (octets == nullptr
            || out_append(w->out, PyString_AS_STRING(octets), PyString_GET_SIZE(octets)) < 0)
            next = -1;
        else
            w->next_value = first + PyList_GET_SIZE(widths);
    }
    Py_XDECREF(octets);
    Py_DECREF(widths);
    return next;
}

static int pack_call(pack_walk *w, const char *fmt, int end, int i, PyObject *value)
{
    int close = function_name_end(fmt, end, i);
    if (close < 0)
        return -1;
    PyObject *function = find_user_function(w->functions, fmt + i + 1, close - i - 1);
    if (function == nullptr)
        return -1;
    // The function may drop its own dictionary entry while it runs.
    Py_INCREF(function);
    PyObject *result = PyObject_CallFunctionObjArgs(function, value, nullptr);
    Py_DECREF(function);
    int rc = -1;
    if (result == nullptr || !PyString_Check(result)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_ValueError, "user function did not return a string");
    } else {
        rc = out_append(w->out, PyString_AS_STRING(result), PyString_GET_SIZE(result));
    }
    Py_XDECREF(result);
    return rc < 0 ? -1 : close + 1;
}

// Takes the value for the item at fmt[i]: the next value of the tuple, or
// the tuple itself for "x". Returns null with the error set when none is left.
static PyObject *take_value(pack_walk *w, char c)
{
    if (classify_item(c).kind == item_pad)
        return w->values;
    if (w->next_value >= PyTuple_GET_SIZE(w->values)) {
        PyErr_SetString(PyExc_ValueError, "not enough arguments for pack");
        return nullptr;
    }
    return PyTuple_GET_ITEM(w->values, w->next_value++);
}

// Packs the single item (no repeat count) at fmt[i] with its value; returns
// the index after it, or -1 with the error set.
static int pack_single(pack_walk *w, const char *fmt, int end, int i, PyObject *value)
{
    item_code code = classify_item(fmt[i]);
    if (is_item_code(code.kind))
        return pack_number(w, code, value) < 0 ? -1 : i + 1;
    if (code.kind == item_group)
        return pack_group(w, fmt, end, i);
    if (code.kind == item_function)
        return pack_call(w, fmt, end, i, value);
    PyErr_SetString(PyExc_ValueError, "unknown format character");
    return -1;
}

// A repeated item is packed as its sub-format would be: the item text
// repeated count times, walked over the value, which must be a tuple (as the
// argument check of a nested pack call demands). The copies are walked in
// place rather than from a built string; each copy is exactly one item.
static int pack_repeated(pack_walk *w, const char *fmt, int end, int i, int count,
                         PyObject *value)
{
    int item_end = repeated_item_end(fmt, end, i);
    if (item_end < 0)
        return -1;
    if (!PyTuple_Check(value)) {
        PyErr_Format(PyExc_TypeError, "argument 2 must be tuple, not %.50s",
                     value == Py_None ? "None" : Py_TYPE(value)->tp_name);
        return -1;
    }
    pack_walk inner = {value, 0, w->functions, w->order, w->out};
    for (int k = 0; k < count; k++) {
        PyObject *item = take_value(&inner, fmt[i]);
        if (item == nullptr || pack_single(&inner, fmt, item_end, i, item) < 0)
            return -1;
    }
    return item_end;
}

// The common case of the argument conversion, done directly: a string, a
// tuple, a dictionary. It accepts only what the runtime's parser would accept
// for "s#O!|O!", with the same results; anything else goes to the parser,
// which reports it.
static bool quick_pack_arguments(PyObject *args, const char **fmt, int *length,
                                 PyObject **values, PyObject **functions)
{
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n < 2 || n > 3)
        return false;
    PyObject *f = PyTuple_GET_ITEM(args, 0);
    PyObject *v = PyTuple_GET_ITEM(args, 1);
    if (!PyString_CheckExact(f) || PyString_GET_SIZE(f) > INT_MAX || !PyTuple_Check(v))
        return false;
    if (n == 3) {
        if (!PyDict_Check(PyTuple_GET_ITEM(args, 2)))
            return false;
        *functions = PyTuple_GET_ITEM(args, 2);
    }
    *fmt = PyString_AS_STRING(f);
    *length = static_cast<int>(PyString_GET_SIZE(f));
    *values = v;
    return true;
}

extern "C" PyObject *pack(PyObject *, PyObject *args)
{
    const char *fmt;
    int length;
    PyObject *values;
    PyObject *functions = nullptr;
    if (!quick_pack_arguments(args, &fmt, &length, &values, &functions)
        && !PyArg_ParseTuple(args, "s#O!|O!", &fmt, &length, &PyTuple_Type, &values,
                             &PyDict_Type, &functions))
        return nullptr;
    PyObject *format_copy;
    if (keep_format_text(PyTuple_GET_ITEM(args, 0), &fmt, length, &format_copy) < 0)
        return nullptr;

    pack_output out;
    out.data = out.first;
    out.length = 0;
    out.capacity = sizeof out.first;
    pack_walk w = {values, 0, functions, 'L', &out};
    PyObject *result = nullptr;
    int end = static_cast<int>(strnlen(fmt, static_cast<size_t>(length)));
    int i = resolve_byte_order(fmt, end, &w.order);
    int count = 0;
    while (i < end) {
        char c = fmt[i];
        if (classify_item(c).kind == item_digit) {
            if (add_count_digit(&count, c) < 0)
                goto done;
            i++;
            continue;
        }
        PyObject *value = take_value(&w, c);
        if (value == nullptr)
            goto done;
        i = count > 0 ? pack_repeated(&w, fmt, end, i, count, value)
                      : pack_single(&w, fmt, end, i, value);
        if (i < 0)
            goto done;
        count = 0;
    }
    result = PyString_FromStringAndSize(out.data, out.length);

done:
    if (out.data != out.first)
        PyMem_Free(out.data);
    Py_XDECREF(format_copy);
    return result;
}
