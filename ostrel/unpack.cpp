// unpack(format, data[, offset[, functions]]): decodes values from a data
// string as the format string describes, and reports the bytes consumed.
#include "ostrel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

// What one walk holds: its values and position. A repeated item gets its own
// walk (its own values, handed to user functions inside it as their list)
// over the same data.
struct unpack_walk {
    PyObject *data_object;
    const unsigned char *data;
    int length;
    int position;
    PyObject *functions;
    char order;
    value_list *result;
};

__attribute__((cold, noinline)) static int not_enough_data()
{
    PyErr_SetString(PyExc_ValueError, "not enough data");
    return -1;
}

// What decode_code returns for a character that is not an item code.
const int not_a_code = 1;

// Decodes one item code at the position: 0, -1 with the error set, or
// not_a_code (nothing done). The walk has checked that the position lies
// within the data.
static inline __attribute__((always_inline)) int decode_code(const unsigned char *data, int length,
                                                         int *position, bool big,
                                                         value_list *values, char c)
{
    item_code code = classify_item(c);
    if (!is_item_code(code.kind))
        return not_a_code;
    const unsigned char *p = data + *position;
    if (length - *position < code.size)
        return not_enough_data();
    PyObject *item;
    switch (code.kind) {
    case item_pad:
        *position += 1;
        return 0;
    case item_char:
        item = char_values[p[0]];
        Py_INCREF(item);
        break;
    case item_integer:
        if (code.size == 1) {
            item = byte_values[p[0]];
            Py_INCREF(item);
        } else if (code.size == 2) {
            item = PyInt_FromLong(big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
        } else {
            uint32_t u = big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                             : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            item = PyInt_FromLong(static_cast<int32_t>(u));
        }
        break;
    default: {  // float: the host's own representation in the resolved order
        unsigned char bytes[8];
        std::memcpy(bytes, p, code.size);
        float_bytes_in_order(bytes, code.size, big);
        double d;
        if (code.size == 8) {
            std::memcpy(&d, bytes, 8);
        } else {
            float f;
            std::memcpy(&f, bytes, 4);
            d = f;
        }
        item = PyFloat_FromDouble(d);
        break;
    }
    }
    if (values_append(values, item) < 0)
        return -1;
    *position += code.size;
    return 0;
}

static inline __attribute__((always_inline)) int unpack_number(unpack_walk *w, char code)
{
    return decode_code(w->data, w->length, &w->position, w->order == 'B', w->result, code);
}

// Runs of item codes are decoded here with the walk's state in locals: the
// common shape of a record: the run of codes at fmt[i ..] (count 0), or one
// code `count` times (the copies of a repeated item).
// Returns the index after the run, or -1 with the error set.
static int unpack_plain_run(unpack_walk *w, const char *fmt, int end, int i, int count)
{
    const unsigned char *data = w->data;
    int length = w->length;
    int position = w->position;
    bool big = w->order == 'B';
    value_list *values = w->result;
    int rc = 0;
    if (count > 0) {
        char code = fmt[i];
        for (int k = 0; k < count && rc == 0; k++)
            rc = decode_code(data, length, &position, big, values, code);
        i++;
    } else {
        while (i < end && (rc = decode_code(data, length, &position, big, values, fmt[i])) == 0)
            i++;
        if (rc == not_a_code)
            rc = 0;  // the run ends at the first character that is no code
    }
    // Each code tests for its own bytes, which covers the walk's test that
    // the position lies within the data, with the same message.
    w->position = position;
    return rc < 0 ? -1 : i;
}

// A data object other than a string (an array, say) can be changed or
// resized by Python code run during the walk: a user function, the release
// of its result, a collection. Its bytes are fetched again, as the argument
// conversion fetched them, before each item and before a group reads them.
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

static int unpack_group(unpack_walk *w, const char *fmt, int end, int i)
{
    PyObject *widths = PyList_New(0);
    if (widths == nullptr)
        return -1;
    int next = parse_bitfield_widths(widths, fmt, end, i + 1);
    if (next >= 0 && refresh_data(w) < 0)
        next = -1;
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
    PyObject *list = values_as_list(w->result);
    if (list == nullptr)
        return -1;
    PyObject *args = Py_BuildValue("OOi", list, w->data_object, w->position);
    if (args == nullptr)
        return -1;
    // The function may drop its own dictionary entry while it runs.
    Py_INCREF(function);
    PyObject *answer = PyEval_CallObjectWithKeywords(function, args, nullptr);
    Py_DECREF(function);
    Py_DECREF(args);
    if (answer == nullptr)
        return -1;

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
                rc = PyList_Append(list, PyTuple_GET_ITEM(values, k));
            if (rc == 0)
                w->position = static_cast<int>(position);
        }
    }
    Py_DECREF(answer);
    return rc < 0 ? -1 : close + 1;
}

// Decodes the single item (no repeat count) at fmt[i]; returns the index
// after it, or -1 with the error set.
static inline __attribute__((always_inline)) int unpack_single(unpack_walk *w, const char *fmt, int end,
                                                                int i)
{
    item_kind kind = classify_item(fmt[i]).kind;
    if (is_item_code(kind))
        return unpack_number(w, fmt[i]) < 0 ? -1 : i + 1;
    if (kind == item_group)
        return unpack_group(w, fmt, end, i);
    if (kind == item_function)
        return unpack_call(w, fmt, end, i);
    PyErr_SetString(PyExc_ValueError, "unknown format character");
    return -1;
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
    value_list inner_values;
    values_init(&inner_values);
    // Each copy of an item code takes at least one byte of the data.
    item_kind kind = classify_item(fmt[i]).kind;
    if (is_item_code(kind) && kind != item_pad)
        values_reserve(&inner_values, std::min(count, w->length - w->position));
    unpack_walk inner = *w;
    inner.result = &inner_values;
    int rc = 0;
    if (is_item_code(classify_item(fmt[i]).kind)) {
        rc = unpack_plain_run(&inner, fmt, item_end, i, count) < 0 ? -1 : 0;
    } else {
        for (int k = 0; k < count && rc == 0; k++) {
            if (refresh_data(&inner) < 0)
                rc = -1;
            else if (inner.position > inner.length)
                rc = not_enough_data();
            else if (unpack_single(&inner, fmt, item_end, i) < 0)
                rc = -1;
        }
    }
    if (rc == 0) {
        rc = values_append(w->result, values_as_tuple(&inner_values));
        if (rc == 0)
            w->position = inner.position;
    }
    w->data = inner.data;
    w->length = inner.length;
    values_release(&inner_values);
    return rc < 0 ? -1 : item_end;
}

// The common case of the argument conversion, done directly: two strings, an
// int offset, a dictionary. It accepts only what the runtime's parser would
// accept for "s#s#|iO!", with the same results; anything else goes to the
// parser, which reports it.
static bool quick_unpack_arguments(PyObject *args, const char **fmt, int *fmt_length,
                                   const char **data, int *data_length, int *offset,
                                   PyObject **functions)
{
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n < 2 || n > 4)
        return false;
    PyObject *f = PyTuple_GET_ITEM(args, 0);
    PyObject *d = PyTuple_GET_ITEM(args, 1);
    if (!PyString_CheckExact(f) || !PyString_CheckExact(d) || PyString_GET_SIZE(f) > INT_MAX
        || PyString_GET_SIZE(d) > INT_MAX)
        return false;
    if (n >= 3) {
        PyObject *o = PyTuple_GET_ITEM(args, 2);
        if (!PyInt_CheckExact(o) || PyInt_AS_LONG(o) < INT_MIN || PyInt_AS_LONG(o) > INT_MAX)
            return false;
        *offset = static_cast<int>(PyInt_AS_LONG(o));
    }
    if (n == 4) {
        if (!PyDict_Check(PyTuple_GET_ITEM(args, 3)))
            return false;
        *functions = PyTuple_GET_ITEM(args, 3);
    }
    *fmt = PyString_AS_STRING(f);
    *fmt_length = static_cast<int>(PyString_GET_SIZE(f));
    *data = PyString_AS_STRING(d);
    *data_length = static_cast<int>(PyString_GET_SIZE(d));
    return true;
}

extern "C" PyObject *unpack(PyObject *, PyObject *args)
{
    const char *fmt;
    int fmt_length;
    const char *data;
    int data_length;
    int offset = 0;
    PyObject *functions = nullptr;
    if (!quick_unpack_arguments(args, &fmt, &fmt_length, &data, &data_length, &offset, &functions)
        && !PyArg_ParseTuple(args, "s#s#|iO!", &fmt, &fmt_length, &data, &data_length, &offset,
                             &PyDict_Type, &functions))
        return nullptr;
    if (offset < 0) {
        PyErr_SetString(PyExc_ValueError, "negative offset");
        return nullptr;
    }
    PyObject *format_copy;
    if (keep_format_text(PyTuple_GET_ITEM(args, 0), &fmt, fmt_length, &format_copy) < 0)
        return nullptr;

    value_list values;
    values_init(&values);
    unpack_walk w = {PyTuple_GET_ITEM(args, 1), reinterpret_cast<const unsigned char *>(data),
                     data_length, offset, functions, 'L', &values};
    PyObject *answer = nullptr;
    int end = static_cast<int>(strnlen(fmt, static_cast<size_t>(fmt_length)));
    int i = resolve_byte_order(fmt, end, &w.order);
    int count = 0;
    // A flat format yields about one value per character, and a value of an
    // item code takes at least one byte: room for that many, as a hint.
    values_reserve(&values, std::min<Py_ssize_t>(end - i, Py_ssize_t(data_length) - offset + 16));
    while (i < end) {
        char c = fmt[i];
        if (classify_item(c).kind == item_digit) {
            if (add_count_digit(&count, c) < 0)
                goto done;
            i++;
            continue;
        }
        if (refresh_data(&w) < 0)
            goto done;
        if (w.position > w.length) {
            not_enough_data();
            goto done;
        }
        if (count > 0)
            i = unpack_repeated(&w, fmt, end, i, count);
        else if (is_item_code(classify_item(c).kind))
            i = unpack_plain_run(&w, fmt, end, i, 0);
        else
            i = unpack_single(&w, fmt, end, i);
        if (i < 0)
            goto done;
        count = 0;
    }
    {
        // The pair (values, consumed), as Py_BuildValue("Oi") would make it.
        PyObject *tuple = values_as_tuple(&values);
        PyObject *consumed = PyInt_FromLong(w.position - offset);
        if (tuple != nullptr && consumed != nullptr)
            answer = PyTuple_Pack(2, tuple, consumed);
        Py_XDECREF(tuple);
        Py_XDECREF(consumed);
    }

done:
    values_release(&values);
    Py_XDECREF(format_copy);
    return answer;
}
