// unpack(format, data[, offset[, functions]]): decodes values from a data
// string as the format string describes, by running the format's program,
// and reports the bytes consumed.
#include "ostrel/cache.h"
#include "ostrel/decode.h"
#include "ostrel/ostrel.h"
#include "ostrel/straight.h"

#include <climits>
#include <cstring>

namespace {

// What one walk holds: its position in the data. A repeated item's copies
// share it and put their values into a tuple of their own.
struct unpack_walk {
    PyObject *data_object;
    const unsigned char *data;
    int length;
    int position;
    PyObject *functions;
    bool big;
    bool movable;  // a buffer, not a string: Python code may move its bytes
};

// Where the values of a walk go: a tuple of the size that the steps fill,
// when no user function is handed the walk's list, or the value list.
struct unpack_sink {
    PyObject *tuple;
    Py_ssize_t filled;
    value_list *list;
};

__attribute__((cold)) int fail(const char *message)
{
    PyErr_SetString(PyExc_ValueError, message);
    return -1;
}

int not_enough_data()
{
    return fail("not enough data");
}

// Takes over the item's reference; a null item is a failure already set.
inline int put(unpack_sink *sink, PyObject *item)
{
    if (sink->tuple == nullptr)
        return values_append(sink->list, item);
    if (item == nullptr)
        return -1;
    PyTuple_SET_ITEM(sink->tuple, sink->filled++, item);
    return 0;
}

// A data object other than a string (an array, say) can be changed or
// resized by Python code: a user function, the release of its result, a
// collection. Its bytes are fetched again, as the argument conversion
// fetched them, before each item and after anything that may run such code.
__attribute__((noinline)) int fetch_data(unpack_walk *w)
{
    const void *data;
    Py_ssize_t length;
    if (PyObject_AsReadBuffer(w->data_object, &data, &length) < 0)
        return -1;
    if (length > INT_MAX) {
        PyErr_SetString(PyExc_OverflowError, "size does not fit in an int");
        return -1;
    }
    w->data = static_cast<const unsigned char *>(data);
    w->length = static_cast<int>(length);
    return 0;
}

inline int refresh_data(unpack_walk *w)
{
    return w->movable ? fetch_data(w) : 0;
}

// The preliminary step of every item: the bytes as they are now, and the
// position within them.
inline int begin_item(unpack_walk *w)
{
    if (refresh_data(w) < 0)
        return -1;
    if (w->position > w->length)
        return not_enough_data();
    return 0;
}

inline int64_t remaining(const unpack_walk *w)
{
    return static_cast<int64_t>(w->length) - w->position;
}

// A run of single item codes. Each item needs its bytes, which covers the
// preliminary step's test of the position, with the same message.
int unpack_run(unpack_walk *w, const program *prog, const step *s, unpack_sink *sink)
{
    if (refresh_data(w) < 0)
        return -1;
    const code_span *spans = prog->spans + s->first;
    if (remaining(w) >= s->bytes && sink->tuple != nullptr) {
        PyObject **out = &PyTuple_GET_ITEM(sink->tuple, sink->filled);
        sink->filled += s->values;  // the tuple releases what is made on failure
        if (decode_codes(prog, s, w->data + w->position, out) < 0)
            return -1;
        w->position += static_cast<int>(s->bytes);
        return 0;
    }
    // Short data is found before anything is decoded, unless a user function
    // holds the list: then it sees the values up to the item that is short.
    if (remaining(w) < s->bytes && (sink->tuple != nullptr || sink->list->list == nullptr))
        return not_enough_data();
    for (int32_t k = 0; k < s->parts; k++) {
        item_code code = spans[k].code;
        for (int32_t c = 0; c < spans[k].copies; c++) {
            if (remaining(w) < code.size)
                return not_enough_data();
            if (code.kind != item_pad
                && put(sink, decode_one(code, w->data + w->position, w->big)) < 0)
                return -1;
            w->position += code.size;
        }
    }
    return 0;
}

// A new tuple of n items, made before the data is read (making it may run a
// collection, and Python code with it), null with the error set.
PyObject *new_values(unpack_walk *w, int64_t n)
{
    if (n > PY_SSIZE_T_MAX / static_cast<int64_t>(sizeof(PyObject *))) {
        PyErr_NoMemory();
        return nullptr;
    }
    PyObject *tuple = PyTuple_New(static_cast<Py_ssize_t>(n));
    if (tuple != nullptr && refresh_data(w) < 0)
        Py_CLEAR(tuple);
    return tuple;
}

int unpack_repeated_code(unpack_walk *w, const program *prog, const step *s, unpack_sink *sink)
{
    // The copies' values are the nested call's own: nothing of them is seen
    // when the data is short.
    if (remaining(w) < s->bytes)
        return not_enough_data();
    PyObject *nested = new_values(w, s->values);
    if (nested == nullptr)
        return -1;
    if (remaining(w) < s->bytes) {
        Py_DECREF(nested);
        return not_enough_data();
    }
    if (decode_codes(prog, s, w->data + w->position, &PyTuple_GET_ITEM(nested, 0)) < 0) {
        Py_DECREF(nested);
        return -1;
    }
    w->position += static_cast<int>(s->bytes);
    return put(sink, nested);
}

int unpack_group(unpack_walk *w, const program *prog, const step *s, unpack_sink *sink)
{
    if (!s->aligned)
        return fail("bitfields not octet-aligned");
    if (remaining(w) < s->bytes)
        return fail("not enough data for bitfields");
    const int32_t *widths = prog->widths + s->first;
    const unsigned char *octets = w->data + w->position;
    if (sink->tuple != nullptr) {
        PyObject **out = &PyTuple_GET_ITEM(sink->tuple, sink->filled);
        if (unpack_bitfields(widths, s->parts, octets, out) < 0)
            return -1;
        sink->filled += s->parts;
    } else {
        // Into the list all at once: a failure appends nothing.
        PyObject *first[64];
        PyObject **fields = first;
        if (s->parts > 64) {
            fields = static_cast<PyObject **>(
                PyMem_Malloc(static_cast<size_t>(s->parts) * sizeof(PyObject *)));
            if (fields == nullptr) {
                PyErr_NoMemory();
                return -1;
            }
        }
        Py_ssize_t before = values_count(sink->list);
        int rc = unpack_bitfields(widths, s->parts, octets, fields);
        for (int32_t k = 0; k < s->parts && rc == 0; k++)
            rc = values_append(sink->list, fields[k]);
        if (rc < 0)
            values_truncate(sink->list, before);
        if (fields != first)
            PyMem_Free(fields);
        if (rc < 0)
            return -1;
    }
    w->position += static_cast<int>(s->bytes);
    return 0;
}

// The copies of a repeated group, decoded into one nested tuple. Every copy
// begins where the one before ended, within the data, so its preliminary
// step passes; a short copy fails as its group does.
int unpack_repeated_group(unpack_walk *w, const program *prog, const step *s, unpack_sink *sink)
{
    if (!s->aligned)
        return fail("bitfields not octet-aligned");
    int64_t need = (s->bytes > 0 && s->count > INT64_MAX / s->bytes)
                       ? INT64_MAX
                       : static_cast<int64_t>(s->count) * s->bytes;
    if (remaining(w) < need)
        return fail("not enough data for bitfields");
    PyObject *nested = new_values(w, static_cast<int64_t>(s->count) * s->parts);
    if (nested == nullptr)
        return -1;
    if (remaining(w) < need) {
        Py_DECREF(nested);
        return fail("not enough data for bitfields");
    }
    const unsigned char *octets = w->data + w->position;
    for (int32_t c = 0; c < s->count; c++) {
        PyObject **out = &PyTuple_GET_ITEM(nested, static_cast<Py_ssize_t>(c) * s->parts);
        if (unpack_bitfields(prog->widths + s->first, s->parts, octets + c * s->bytes, out) < 0) {
            Py_DECREF(nested);
            return -1;
        }
    }
    w->position += static_cast<int>(need);
    return put(sink, nested);
}

int bad_result()
{
    return fail("bad result from user function");
}

int unpack_call(unpack_walk *w, const step *s, value_list *values)
{
    PyObject *function = find_user_function(w->functions, s->name);
    if (function == nullptr)
        return -1;
    PyObject *list = values_as_list(values);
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
    PyObject *returned;
    int consumed;
    if (!PyTuple_Check(answer)
        || !PyArg_ParseTuple(answer, "O!i", &PyTuple_Type, &returned, &consumed)) {
        PyErr_Clear();
        bad_result();
    } else {
        long long position = static_cast<long long>(w->position) + consumed;
        if (position < 0) {
            fail("user function moved before the start of the data");
        } else if (position > INT_MAX) {
            fail("user function moved past the largest position");
        } else {
            rc = 0;
            // The values tuple is held by `answer`; the user function cannot
            // run again while it is copied.
            Py_ssize_t n = PyTuple_GET_SIZE(returned);
            for (Py_ssize_t k = 0; k < n && rc == 0; k++)
                rc = PyList_Append(list, PyTuple_GET_ITEM(returned, k));
            if (rc == 0)
                w->position = static_cast<int>(position);
        }
    }
    Py_DECREF(answer);
    return rc;
}

int unpack_repeated_function(unpack_walk *w, const step *s, unpack_sink *sink)
{
    value_list nested;
    values_init(&nested);
    int rc = 0;
    for (int32_t c = 0; c < s->count && rc == 0; c++) {
        if (c > 0 && begin_item(w) < 0)
            rc = -1;
        else
            rc = unpack_call(w, s, &nested);
    }
    if (rc == 0)
        rc = put(sink, values_as_tuple(&nested));
    values_release(&nested);
    return rc;
}

int run_unpack(unpack_walk *w, const program *prog, unpack_sink *sink)
{
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        if (s->op == op_codes) {
            if (unpack_run(w, prog, s, sink) < 0)
                return -1;
            continue;
        }
        if (s->op == op_fail_at_once)
            return fail(s->message);
        if (begin_item(w) < 0)
            return -1;
        int rc;
        switch (s->op) {
        case op_repeat_code:
            rc = unpack_repeated_code(w, prog, s, sink);
            break;
        case op_group:
            rc = unpack_group(w, prog, s, sink);
            break;
        case op_repeat_group:
            rc = unpack_repeated_group(w, prog, s, sink);
            break;
        case op_function:
            rc = unpack_call(w, s, sink->list);
            break;
        case op_repeat_function:
            rc = unpack_repeated_function(w, s, sink);
            break;
        default:  // op_fail, op_fail_copy: the first copy begins where the item does
            rc = fail(s->message);
            break;
        }
        if (rc < 0)
            return -1;
    }
    return 0;
}

// The common case of the argument conversion, done directly: two strings, an
// int offset, a dictionary. It accepts only what the runtime's parser would
// accept for "s#s#|iO!", with the same results; anything else goes to the
// parser, which reports it.
bool quick_unpack_arguments(PyObject *args, const char **fmt, int *fmt_length, const char **data,
                            int *data_length, int *offset, PyObject **functions)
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

// The walk of any other program: its values as a new tuple, and its
// position in *position; null with the error set.
__attribute__((noinline)) PyObject *walk_values(const program *prog, PyObject *data_object,
                                                const char *data, int data_length, int *position,
                                                PyObject *functions)
{
    unpack_walk w = {data_object, reinterpret_cast<const unsigned char *>(data), data_length,
                     *position, functions, prog->big,
                     !PyString_Check(data_object) && !PyUnicode_Check(data_object)};
    value_list values;
    unpack_sink sink = {nullptr, 0, nullptr};
    PyObject *tuple = nullptr;
    if (prog->top_values >= 0) {
        sink.tuple = PyTuple_New(prog->top_values);
        if (sink.tuple == nullptr)
            return nullptr;
    } else {
        values_init(&values);
        sink.list = &values;
    }
    if (run_unpack(&w, prog, &sink) == 0) {
        if (sink.tuple != nullptr) {
            tuple = sink.tuple;
            sink.tuple = nullptr;
        } else {
            tuple = values_as_tuple(&values);
        }
        *position = w.position;
    }
    Py_XDECREF(sink.tuple);
    if (sink.list != nullptr)
        values_release(&values);
    return tuple;
}

// The pair (values, consumed), as Py_BuildValue("Oi") would make it; takes
// over the tuple. Null with the error set.
inline __attribute__((always_inline)) PyObject *answer_of(PyObject *tuple, int used)
{
    bool small = used >= 0 && used < 256;  // below 0 when a function moved back
    PyObject *consumed = small ? byte_values[used] : PyInt_FromLong(used);
    if (small)
        Py_INCREF(consumed);
    PyObject *answer = consumed != nullptr ? PyTuple_New(2) : nullptr;
    if (answer != nullptr) {
        PyTuple_SET_ITEM(answer, 0, tuple);
        PyTuple_SET_ITEM(answer, 1, consumed);
    } else {
        Py_DECREF(tuple);
        Py_XDECREF(consumed);
    }
    return answer;
}

// The program of a call that unpack's straight path takes as it stands, not
// pinned, and its offset: unpack(format, data[, offset[, functions]]) with a
// format string whose program can run straight and is in its slot of the
// latest calls, a string of data that holds the record from an offset of 0
// or an int, and a dictionary (which no item reads). Null for any other call.
inline program *straight_program(PyObject *args, long *offset)
{
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n < 2 || n > 4)
        return nullptr;
    *offset = 0;
    if (n >= 3) {
        PyObject *at = PyTuple_GET_ITEM(args, 2);
        if (!PyInt_CheckExact(at) || (n == 4 && !PyDict_Check(PyTuple_GET_ITEM(args, 3))))
            return nullptr;
        *offset = PyInt_AS_LONG(at);
    }
    const recent_format *slot = recent_slot(PyTuple_GET_ITEM(args, 0));
    if (slot->text != PyTuple_GET_ITEM(args, 0))
        return nullptr;
    program *prog = slot->prog;  // a slot that names a string has its program
    if (prog == nullptr)
        __builtin_unreachable();
    PyObject *data = PyTuple_GET_ITEM(args, 1);
    return PyString_CheckExact(data) && PyString_GET_SIZE(data) <= INT_MAX
                   && static_cast<unsigned long>(*offset) <= INT_MAX
                   && static_cast<int64_t>(PyString_GET_SIZE(data)) - *offset
                          >= prog->unpack_needs
               ? prog
               : nullptr;
}

// Every call but the one that the straight path takes at once: the arguments
// converted, the program found or compiled, and the walk; or, once the
// program is in its slot and the straight path takes the call, that path.
__attribute__((noinline)) PyObject *unpack_other(PyObject *args)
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
    program *prog = program_for(PyTuple_GET_ITEM(args, 0), fmt, fmt_length);
    if (prog == nullptr)
        return nullptr;
    long straight_offset;
    bool straight = straight_program(args, &straight_offset) == prog;
    int position = offset;
    PyObject *tuple = nullptr;
    if (!straight)
        tuple = walk_values(prog, PyTuple_GET_ITEM(args, 1), data, data_length, &position,
                            functions);
    program_release(prog);
    if (straight)
        return unpack(nullptr, args);
    return tuple != nullptr ? answer_of(tuple, position - offset) : nullptr;
}

}  // namespace

// The jumps from one operation to the next take the address of a label, an
// extension of the language that GCC and Clang share.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

extern "C" PyObject *unpack(PyObject *, PyObject *args)
{
    // The straight path: the address of each operation's code, by kind, for
    // the jump from one operation to the next.
    static void *const next[] = {
        &&one_b, &&one_c, &&one_x, &&one_h_little, &&one_h_big, &&one_l_little, &&one_l_big,
        &&one_f_host, &&one_f_swapped, &&one_d_host, &&one_d_swapped, &&run, &&nested, &&group,
        &&end,
    };
    static_assert(sk_run == oc_d_swapped + 1 && sk_end == sk_run + 3, "a label per kind");
    long offset;
    program *prog = straight_program(args, &offset);
    const unsigned char *p;
    const straight_op *op;
    PyObject *tuple;
    PyObject **out;
    PyObject **to;
    int used;
    PyObject *answer = nullptr;
    if (prog == nullptr)
        goto other;
    // Pinned, as making the tuples may start a collection, which may run
    // Python code.
    prog->pins++;
    tuple = PyTuple_New(prog->top_values);
    if (tuple == nullptr)
        goto release;
    p = reinterpret_cast<const unsigned char *>(PyString_AS_STRING(PyTuple_GET_ITEM(args, 1)))
        + offset;
    out = &PyTuple_GET_ITEM(tuple, 0);
    op = prog->ops;
    goto *next[op->kind];

one_b:
    out[op->value] = straight::decode_one<oc_b>(p + op->at);
    goto *next[(++op)->kind];
one_c:
    out[op->value] = straight::decode_one<oc_c>(p + op->at);
    goto *next[(++op)->kind];
one_x:  // its byte is stepped over
    goto *next[(++op)->kind];
one_h_little:
    if ((out[op->value] = straight::decode_one<oc_h_little>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_h_big:
    if ((out[op->value] = straight::decode_one<oc_h_big>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_l_little:
    if ((out[op->value] = straight::decode_one<oc_l_little>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_l_big:
    if ((out[op->value] = straight::decode_one<oc_l_big>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_f_host:
    if ((out[op->value] = straight::decode_one<oc_f_host>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_f_swapped:
    if ((out[op->value] = straight::decode_one<oc_f_swapped>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_d_host:
    if ((out[op->value] = straight::decode_one<oc_d_host>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
one_d_swapped:
    if ((out[op->value] = straight::decode_one<oc_d_swapped>(p + op->at)) == nullptr)
        goto failed;
    goto *next[(++op)->kind];
run:
    to = out + op->value;
span:
    if (!straight::decode_span(op->code, p + op->at, op->count, to))
        goto failed;
    goto *next[(++op)->kind];
nested:
    // The copies' values in a tuple of their own (an empty one for x).
    if ((out[op->value] = PyTuple_New(op->count)) == nullptr)
        goto failed;
    to = &PyTuple_GET_ITEM(out[op->value], 0);
    goto span;
group:
    if (!straight::decode_group(op, prog->fields + op->field, p + op->at, out + op->value))
        goto failed;
    goto *next[(++op)->kind];
end:
    used = static_cast<int>(prog->size_hint);
    program_release(prog);
    answer = answer_of(tuple, used);
    goto done;

failed:  // memory is out: the tuple releases what was made
    Py_DECREF(tuple);
release:
    program_release(prog);
    goto done;
other:
    answer = unpack_other(args);
done:
    return answer;
}

#pragma GCC diagnostic pop
