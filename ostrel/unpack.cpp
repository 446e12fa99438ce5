// unpack(format, data[, offset[, functions]]): decodes values from a data
// string as the format string describes, and reports the bytes consumed.
#include "ostrel.h"

#include <climits>
#include <cstdint>
#include <cstring>

// What one walk holds: its result list and position. A repeated item gets its
// own walk (its own list, handed to user functions inside it) over the same
// data.
struct unpack_walk {
    PyObject *data_object;
    const unsigned char *data;
    int length;
    int position;
    PyObject *functions;
    char order;
    PyObject *result;
};

static int not_enough_data()
{
    PyErr_SetString(PyExc_ValueError, "not enough data");
    return -1;
}

static int append_new(PyObject *list, PyObject *item)
{
    if (item == nullptr)
        return -1;
    int rc = PyList_Append(list, item);
    Py_DECREF(item);
    return rc;
}

static int unpack_number(unpack_walk *w, char code)
{
    int size;
    switch (code) {
    case 'h': size = 2; break;
    case 'l': case 'f': size = 4; break;
    case 'd': size = 8; break;
    default: size = 1; break;
    }
    if (static_cast<long long>(w->position) + size > w->length)
        return not_enough_data();
    const unsigned char *p = w->data + w->position;
    PyObject *item = nullptr;
    switch (code) {
    case 'b':
        item = PyInt_FromLong(p[0]);
        break;
    case 'c':
        item = PyString_FromStringAndSize(reinterpret_cast<const char *>(p), 1);
        break;
    case 'h':
    case 'l': {
        uint32_t u = 0;
        for (int k = 0; k < size; k++) {
            unsigned char byte = w->order == 'B' ? p[k] : p[size - 1 - k];
            u = (u << 8) | byte;
        }
        item = PyInt_FromLong(code == 'h' ? static_cast<long>(u) : static_cast<int32_t>(u));
        break;
    }
    case 'f':
    case 'd': {
        unsigned char bytes[8];
        std::memcpy(bytes, p, static_cast<size_t>(size));
        if ((w->order == 'B') != (host_big_endian != 0)) {
            for (int k = 0; k < size / 2; k++) {
                unsigned char t = bytes[k];
                bytes[k] = bytes[size - 1 - k];
                bytes[size - 1 - k] = t;
            }
        }
        double d;
        if (code == 'd') {
            std::memcpy(&d, bytes, 8);
        } else {
            float f;
            std::memcpy(&f, bytes, 4);
            d = f;
        }
        item = PyFloat_FromDouble(d);
        break;
    }
    default:  // 'x' skips its byte
        w->position += size;
        return 0;
    }
    if (append_new(w->result, item) < 0)
        return -1;
    w->position += size;
    return 0;
}

static int unpack_group(unpack_walk *w, const char *fmt, int end, int i)
{
    PyObject *widths = PyList_New(0);
    if (widths == nullptr)
        return -1;
    int next = parse_bitfield_widths(widths, fmt, end, i + 1);
    if (next >= 0) {
        int position = unpack_bitfields(widths, w->result, w->data, w->position, w->length);
        if (position < 0)
            next = -1;
        else
            w->position = position;
    }
    Py_DECREF(widths);
    return next;
}

// A data object other than a string (an array, say) can be changed or
// resized by a user function; its bytes are fetched again after each call,
// as the argument conversion fetched them.
static int refresh_data(unpack_walk *w)
{
    if (PyString_Check(w->data_object) || PyUnicode_Check(w->data_object))
        return 0;  // immutable
    const void *data;
    Py_ssize_t length;
    if (PyObject_AsReadBuffer(w->data_object, &data, &length) < 0)
        return -1;
    if (length > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "size does not fit in an int");
        return -1;
    }
    w->data = reinterpret_cast<const unsigned char *>(data);
    w->length = static_cast<int>(length);
    return 0;
}

static int bad_result()
{
    PyErr_SetString(PyExc_ValueError, "bad result from user function");
    return -1;
}

static int unpack_call(unpack_walk *w, const char *fmt, int end, int i)
{
    int close = function_name_end(fmt, end, i);
    if (close < 0)
        return -1;
    PyObject *function = find_user_function(w->functions, fmt + i + 1, close - i - 1);
    if (function == nullptr)
        return -1;
    PyObject *args = Py_BuildValue("OOi", w->result, w->data_object, w->position);
    if (args == nullptr)
        return -1;
    // The function may drop its own dictionary entry while it runs.
    Py_INCREF(function);
    PyObject *answer = PyEval_CallObjectWithKeywords(function, args, nullptr);
    Py_DECREF(function);
    Py_DECREF(args);
    if (answer == nullptr || refresh_data(w) < 0) {
        Py_XDECREF(answer);
        return -1;
    }

    int rc = -1;
    PyObject *values;
    int consumed;
    if (!PyTuple_Check(answer) || !PyArg_ParseTuple(answer, "O!i", &PyTuple_Type, &values, &consumed)) {
        PyErr_Clear();
        bad_result();
    } else {
        long long position = static_cast<long long>(w->position) + consumed;
        if (position < 0) {
            PyErr_SetString(PyExc_ValueError, "user function moved before the start of the data");
        } else if (position > INT_MAX) {
            PyErr_SetString(PyExc_ValueError, "user function moved past the largest position");
        } else {
            rc = 0;
            // The values tuple is held by `answer`; the user function cannot
            // run again while it is copied.
            Py_ssize_t n = PyTuple_GET_SIZE(values);
            for (Py_ssize_t k = 0; k < n && rc == 0; k++)
                rc = PyList_Append(w->result, PyTuple_GET_ITEM(values, k));
            if (rc == 0)
                w->position = static_cast<int>(position);
        }
    }
    Py_DECREF(answer);
    return rc < 0 ? -1 : close + 1;
}

// Decodes the single item (no repeat count) at fmt[i]; returns the index
// after it, or -1 with the error set.
static int unpack_single(unpack_walk *w, const char *fmt, int end, int i)
{
    switch (fmt[i]) {
    case 'b': case 'c': case 'h': case 'l': case 'f': case 'd': case 'x':
        return unpack_number(w, fmt[i]) < 0 ? -1 : i + 1;
    case '(':
        return unpack_group(w, fmt, end, i);
    case '[':
        return unpack_call(w, fmt, end, i);
    default:
        PyErr_SetString(PyExc_ValueError, "unknown format character");
        return -1;
    }
}

// A repeated item is decoded as its sub-format would be by a nested call: the
// item text repeated count times, into a list of its own, which then becomes
// one tuple element of this walk. The copies are walked in place rather than
// from a built string; each copy is exactly one item.
static int unpack_repeated(unpack_walk *w, const char *fmt, int end, int i, int count)
{
    int item_end = repeated_item_end(fmt, end, i);
    if (item_end < 0)
        return -1;
    unpack_walk inner = *w;
    inner.result = PyList_New(0);
    if (inner.result == nullptr)
        return -1;
    int rc = 0;
    for (int k = 0; k < count && rc == 0; k++) {
        if (inner.position > inner.length)
            rc = not_enough_data();
        else if (unpack_single(&inner, fmt, item_end, i) < 0)
            rc = -1;
    }
    if (rc == 0) {
        rc = append_new(w->result, PyList_AsTuple(inner.result));
        if (rc == 0)
            w->position = inner.position;
    }
    w->data = inner.data;
    w->length = inner.length;
    Py_DECREF(inner.result);
    return rc < 0 ? -1 : item_end;
}

extern "C" PyObject *unpack(PyObject *, PyObject *args)
{
    const char *fmt;
    int fmt_length;
    const char *data;
    int data_length;
    int offset = 0;
    PyObject *functions = nullptr;
    if (!PyArg_ParseTuple(args, "s#s#|iO!", &fmt, &fmt_length, &data, &data_length, &offset,
                          &PyDict_Type, &functions))
        return nullptr;
    if (offset < 0) {
        PyErr_SetString(PyExc_ValueError, "negative offset");
        return nullptr;
    }

    unpack_walk w = {PyTuple_GET_ITEM(args, 1), reinterpret_cast<const unsigned char *>(data),
                     data_length, offset, functions, 'L', PyList_New(0)};
    if (w.result == nullptr)
        return nullptr;
    PyObject *answer = nullptr;
    int end = static_cast<int>(strnlen(fmt, static_cast<size_t>(fmt_length)));
    int i = resolve_byte_order(fmt, end, &w.order);
    int count = 0;
    while (i < end) {
        char c = fmt[i];
        if (c >= '0' && c <= '9') {
            if (add_count_digit(&count, c) < 0)
                goto done;
            i++;
            continue;
        }
        if (w.position > w.length) {
            not_enough_data();
            goto done;
        }
        i = count > 0 ? unpack_repeated(&w, fmt, end, i, count) : unpack_single(&w, fmt, end, i);
        if (i < 0)
            goto done;
        count = 0;
    }
    {
        PyObject *values = PyList_AsTuple(w.result);
        if (values != nullptr) {
            answer = Py_BuildValue("Oi", values, w.position - offset);
            Py_DECREF(values);
        }
    }

done:
    Py_DECREF(w.result);
    return answer;
}
