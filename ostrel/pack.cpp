// pack(format, values[, functions]): builds a byte string from a tuple of
// values as the format string describes, by running the format's program.
#include "ostrel/cache.h"
#include "ostrel/ostrel.h"
#include "ostrel/straight.h"

#include <climits>
#include <cstring>

namespace {

// The record being built: a string object that grows geometrically and is
// cut to its length at the end, so the record is never copied whole.
struct pack_output {
    PyObject *string;
    char *data;
    Py_ssize_t length;
    Py_ssize_t capacity;
};

// What one walk over a tuple of values holds. A repeated item gets its own
// (its tuple and value index) and shares the output with the enclosing walk.
struct pack_walk {
    PyObject *values;
    Py_ssize_t count;  // of values
    Py_ssize_t next;   // index of the next value to take
    PyObject *functions;
    bool big;
    pack_output *out;
};

// Room for n more bytes; returns the place for them, or null with the error
// set.
__attribute__((noinline)) char *grow_output(pack_output *out, int64_t n)
{
    if (n > PY_SSIZE_T_MAX - out->length) {
        PyErr_NoMemory();
        return nullptr;
    }
    Py_ssize_t need = out->length + static_cast<Py_ssize_t>(n);
    Py_ssize_t capacity = out->capacity > PY_SSIZE_T_MAX / 2 ? need : out->capacity * 2;
    if (capacity < need)
        capacity = need;
    if (capacity < 1)
        capacity = 1;  // a string of its own, never the runtime's shared empty one
    if (out->string == nullptr) {
        out->string = PyString_FromStringAndSize(nullptr, capacity);
        if (out->string == nullptr)
            return nullptr;
    } else if (_PyString_Resize(&out->string, capacity) < 0) {
        return nullptr;  // the string is gone
    }
    out->data = PyString_AS_STRING(out->string);
    out->capacity = capacity;
    return out->data + out->length;
}

inline char *room(pack_output *out, int64_t n)
{
    if (out->string != nullptr && n <= out->capacity - out->length)
        return out->data + out->length;
    return grow_output(out, n);
}

__attribute__((cold)) int fail(PyObject *type, const char *message)
{
    PyErr_SetString(type, message);
    return -1;
}

int not_enough_values()
{
    return fail(PyExc_ValueError, "not enough arguments for pack");
}

int bad_type()
{
    return fail(PyExc_ValueError, "bad argument type to pack");
}

// The values of a long run lie all over memory: they are asked for this
// many items ahead.
const int64_t prefetch_distance = 128;

// Encodes n values of one item code (not x) from items into p, each checked
// as it is reached. Returns n, or the number encoded before a value of the
// wrong type, with the error set.
int64_t encode_values(item_code code, PyObject *const *items, int64_t n, bool big,
                      unsigned char *p)
{
    int64_t done = with_code(code, [&](auto tag) {
        constexpr char c = decltype(tag)::value;
        int64_t k = 0;
        for (; k < n; k++, p += classify_item(c).size) {
            if (k + prefetch_distance < n)
                __builtin_prefetch(items[k + prefetch_distance]);
            if (!encode_item<c>(items[k], p, big))
                break;
        }
        return k;
    });
    if (done < n)
        bad_type();
    return done;
}

// Takes the value of an item: the next value of the tuple, or the tuple
// itself for x. Null with the error set when none is left.
inline PyObject *take_value(pack_walk *w, bool pad)
{
    if (pad)
        return w->values;
    if (w->next >= w->count) {
        not_enough_values();
        return nullptr;
    }
    return PyTuple_GET_ITEM(w->values, w->next++);
}

// `copies` single items of one code, each taking its value from the walk.
int pack_copies(pack_walk *w, item_code code, int64_t copies)
{
    // A value-taking code needs a value per copy: room for as many as the
    // tuple holds, the others fail.
    int64_t n = copies;
    if (code.kind != item_pad && n > w->count - w->next)
        n = w->count - w->next;
    unsigned char *p = reinterpret_cast<unsigned char *>(room(w->out, n * code.size));
    if (p == nullptr)
        return -1;
    if (code.kind == item_pad) {
        std::memset(p, 0, static_cast<size_t>(copies * code.size));
        w->out->length += static_cast<Py_ssize_t>(copies * code.size);
        return 0;
    }
    int64_t done = encode_values(code, &PyTuple_GET_ITEM(w->values, w->next), n, w->big, p);
    // room() took the bytes, so the counts fit the output's size type.
    w->next += static_cast<Py_ssize_t>(done);
    w->out->length += static_cast<Py_ssize_t>(done * code.size);
    if (done < n)
        return -1;
    return n < copies ? not_enough_values() : 0;
}

int pack_run(pack_walk *w, const program *prog, const step *s)
{
    const code_span *span = prog->spans + s->first;
    const code_span *end = span + s->parts;
    if (w->count - w->next < s->values) {
        // Some items find no value: item by item, to fail where the walk does.
        for (; span != end; span++) {
            if (pack_copies(w, span->code, span->copies) < 0)
                return -1;
        }
        return 0;
    }
    unsigned char *p = reinterpret_cast<unsigned char *>(room(w->out, s->bytes));
    if (p == nullptr)
        return -1;
    PyObject *const *items = &PyTuple_GET_ITEM(w->values, w->next);
    for (; span != end; span++) {
        int64_t n = span->copies;
        if (span->code.kind == item_pad) {
            std::memset(p, 0, static_cast<size_t>(n * span->code.size));
        } else {
            if (encode_values(span->code, items, n, w->big, p) < n)
                return -1;
            items += n;
        }
        p += n * span->code.size;
    }
    w->next += s->values;
    w->out->length += static_cast<Py_ssize_t>(s->bytes);
    return 0;
}

// A group whose first value the walk took last.
int pack_group(pack_walk *w, const program *prog, const step *s)
{
    Py_ssize_t first = w->next - 1;
    if (first + s->parts > w->count)
        return fail(PyExc_ValueError, "not enough data for bitfields");
    if (!s->aligned)
        return fail(PyExc_ValueError, "bitfields not octet-aligned");
    unsigned char *p = reinterpret_cast<unsigned char *>(room(w->out, s->bytes));
    if (p == nullptr)
        return -1;
    std::memset(p, 0, static_cast<size_t>(s->bytes));
    if (pack_bitfields(prog->widths + s->first, s->parts, w->values, first, p) < 0)
        return -1;
    w->out->length += static_cast<Py_ssize_t>(s->bytes);
    w->next = first + s->parts;
    return 0;
}

int pack_call(pack_walk *w, const step *s, PyObject *value)
{
    PyObject *function = find_user_function(w->functions, s->name);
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
        Py_ssize_t n = PyString_GET_SIZE(result);
        char *p = room(w->out, n);
        if (p != nullptr) {
            std::memcpy(p, PyString_AS_STRING(result), static_cast<size_t>(n));
            w->out->length += n;
            rc = 0;
        }
    }
    Py_XDECREF(result);
    return rc;
}

// The nested walk of a repeated item, over its value, which must be a tuple
// (as the argument check of a nested pack call demands).
int enter_repeated(pack_walk *inner, const pack_walk *w, PyObject *value)
{
    if (!PyTuple_Check(value)) {
        PyErr_Format(PyExc_TypeError, "argument 2 must be tuple, not %.50s",
                     value == Py_None ? "None" : Py_TYPE(value)->tp_name);
        return -1;
    }
    *inner = {value, PyTuple_GET_SIZE(value), 0, w->functions, w->big, w->out};
    return 0;
}

int run_pack(pack_walk *w, const program *prog)
{
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        pack_walk inner;
        PyObject *value;
        // Each step but a run of codes takes its value first: the
        // preliminary step of the walk, before the item is judged.
        if (s->op == op_codes) {
            if (pack_run(w, prog, s) < 0)
                return -1;
            continue;
        }
        if (s->op == op_fail_at_once)
            return fail(PyExc_ValueError, s->message);
        value = take_value(w, s->op == op_repeat_code && s->code.kind == item_pad);
        if (value == nullptr)
            return -1;
        switch (s->op) {
        case op_repeat_code:
            if (enter_repeated(&inner, w, value) < 0 || pack_copies(&inner, s->code, s->count) < 0)
                return -1;
            break;
        case op_group:
            if (pack_group(w, prog, s) < 0)
                return -1;
            break;
        case op_repeat_group:
            if (enter_repeated(&inner, w, value) < 0)
                return -1;
            for (int32_t c = 0; c < s->count; c++) {
                if (take_value(&inner, false) == nullptr || pack_group(&inner, prog, s) < 0)
                    return -1;
            }
            break;
        case op_function:
            if (pack_call(w, s, value) < 0)
                return -1;
            break;
        case op_repeat_function:
            if (enter_repeated(&inner, w, value) < 0)
                return -1;
            for (int32_t c = 0; c < s->count; c++) {
                PyObject *item = take_value(&inner, false);
                if (item == nullptr || pack_call(&inner, s, item) < 0)
                    return -1;
            }
            break;
        case op_fail_copy:
            if (enter_repeated(&inner, w, value) < 0 || take_value(&inner, false) == nullptr)
                return -1;
            return fail(PyExc_ValueError, s->message);
        default:  // op_fail
            return fail(PyExc_ValueError, s->message);
        }
    }
    return 0;
}

// The common case of the argument conversion, done directly: a string, a
// tuple, a dictionary. It accepts only what the runtime's parser would accept
// for "s#O!|O!", with the same results; anything else goes to the parser,
// which reports it.
bool quick_pack_arguments(PyObject *args, const char **fmt, int *length, PyObject **values,
                          PyObject **functions)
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

// The walk over the program, for every call that the straight path does
// not take: the record, or null with the error set.
__attribute__((noinline)) PyObject *pack_walk_all(const program *prog, PyObject *values,
                                                  PyObject *functions)
{
    // Room for the record as far as the program knows it, up to a limit:
    // beyond that the output grows as values are found for it.
    pack_output out = {nullptr, nullptr, 0, 0};
    PyObject *result = nullptr;
    if (prog->size_hint > 0
        && room(&out, prog->size_hint < (1 << 16) ? prog->size_hint : (1 << 16)) == nullptr)
        goto done;
    {
        pack_walk w = {values, PyTuple_GET_SIZE(values), 0, functions, prog->big, &out};
        if (run_pack(&w, prog) < 0)
            goto done;
    }
    if (out.length <= 1) {
        // The runtime's own strings of no or one character.
        result = PyString_FromStringAndSize(out.data, out.length);
    } else if (out.length == out.capacity || _PyString_Resize(&out.string, out.length) == 0) {
        result = out.string;
        out.string = nullptr;
    }

done:
    Py_XDECREF(out.string);
    return result;
}

// The program of a call that pack's straight path takes as it stands, not
// pinned: pack(format, values[, functions]) with a format string whose
// program can run straight and is in its slot of the latest calls, a tuple
// holding the values it takes and a dictionary (which no item reads). Null
// for any other call.
inline const program *straight_program(PyObject *args)
{
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    if (n != 2 && (n != 3 || !PyDict_Check(PyTuple_GET_ITEM(args, 2))))
        return nullptr;
    const recent_format *slot = recent_slot(PyTuple_GET_ITEM(args, 0));
    if (slot->text != PyTuple_GET_ITEM(args, 0))
        return nullptr;
    const program *prog = slot->prog;  // a slot that names a string has its program
    if (prog == nullptr)
        __builtin_unreachable();
    PyObject *values = PyTuple_GET_ITEM(args, 1);
    return PyTuple_Check(values) && PyTuple_GET_SIZE(values) >= prog->pack_needs ? prog : nullptr;
}

// Every call but the one that the straight path takes at once: the arguments
// converted, the program found or compiled, and the walk; or, once the
// program is in its slot and the straight path takes the call, that path
// (unless it has refused the call: `walk`).
__attribute__((noinline)) PyObject *pack_other(PyObject *args, bool walk)
{
    const char *fmt;
    int length;
    PyObject *values;
    PyObject *functions = nullptr;
    if (!quick_pack_arguments(args, &fmt, &length, &values, &functions)
        && !PyArg_ParseTuple(args, "s#O!|O!", &fmt, &length, &PyTuple_Type, &values,
                             &PyDict_Type, &functions))
        return nullptr;
    program *prog = program_for(PyTuple_GET_ITEM(args, 0), fmt, length);
    if (prog == nullptr)
        return nullptr;
    bool straight = !walk && straight_program(args) == prog;
    PyObject *result = straight ? nullptr : pack_walk_all(prog, values, functions);
    program_release(prog);
    return straight ? pack(nullptr, args) : result;
}

}  // namespace

// The jumps from one operation to the next take the address of a label, an
// extension of the language that GCC and Clang share.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

extern "C" PyObject *pack(PyObject *, PyObject *args)
{
    // The straight path: the address of each operation's code, by kind, for
    // the jump from one operation to the next.
    static void *const next[] = {
        &&one_b, &&one_c, &&one_x, &&one_h_little, &&one_h_big, &&one_l_little, &&one_l_big,
        &&one_f_host, &&one_f_swapped, &&one_d_host, &&one_d_swapped, &&run, &&nested, &&group,
        &&end,
    };
    static_assert(sk_run == oc_d_swapped + 1 && sk_end == sk_run + 3, "a label per kind");
    const program *prog = straight_program(args);
    PyObject *const *items;
    const straight_op *op;
    Py_ssize_t size;
    // A record of no or one octet is the runtime's own string of it, made by
    // no one (char_values holds the runtime's own): it is built here, and
    // its octet is the last one written (taken as it is written, rather
    // than read back after a store whose place came late).
    unsigned char small[8];
    unsigned char *p = small;
    unsigned char octet = 0;
    PyObject *result = nullptr;
    PyObject *copies;
    uint64_t wide = straight::all_in_range;  // the ints' range (straight::note_range)
    if (prog == nullptr)
        goto other;
    // It runs no Python code, so nothing can let the program go meanwhile: it
    // is not pinned.
    size = static_cast<Py_ssize_t>(prog->size_hint);
    if (size > 1) {
        result = PyString_FromStringAndSize(nullptr, size);
        if (result == nullptr)
            goto done;
        p = reinterpret_cast<unsigned char *>(PyString_AS_STRING(result));
    }
    items = &PyTuple_GET_ITEM(PyTuple_GET_ITEM(args, 1), 0);
    op = prog->ops;
    goto *next[op->kind];

one_b:
    if (!straight::encode_octet<oc_b>(items[op->value], &octet, &wide))
        goto refused;
    p[op->at] = octet;
    goto *next[(++op)->kind];
one_c:
    if (!straight::encode_octet<oc_c>(items[op->value], &octet, &wide))
        goto refused;
    p[op->at] = octet;
    goto *next[(++op)->kind];
one_x:
    octet = 0;
    p[op->at] = 0;
    goto *next[(++op)->kind];
one_h_little:
    if (!straight::encode_one<oc_h_little>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_h_big:
    if (!straight::encode_one<oc_h_big>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_l_little:
    if (!straight::encode_one<oc_l_little>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_l_big:
    if (!straight::encode_one<oc_l_big>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_f_host:
    if (!straight::encode_one<oc_f_host>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_f_swapped:
    if (!straight::encode_one<oc_f_swapped>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_d_host:
    if (!straight::encode_one<oc_d_host>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
one_d_swapped:
    if (!straight::encode_one<oc_d_swapped>(items[op->value], p + op->at, &wide))
        goto refused;
    goto *next[(++op)->kind];
run:
    wide &= straight::encode_span(op->code, items + op->value, op->count, p + op->at);
    octet = p[op->at];
    goto *next[(++op)->kind];
nested:
    // The copies' values come from the item's own tuple, which holds as many
    // at least (a tuple of more gives its first ones).
    copies = items[op->value];
    if (!PyTuple_Check(copies) || PyTuple_GET_SIZE(copies) < op->count)
        goto refused;
    wide &= straight::encode_span(op->code, &PyTuple_GET_ITEM(copies, 0), op->count, p + op->at);
    octet = p[op->at];
    goto *next[(++op)->kind];
group:
    if (!straight::encode_group(op, prog->fields + op->field, items + op->value, p + op->at,
                                &octet))
        goto refused;
    goto *next[(++op)->kind];
end:
    if (!straight::in_range(wide))
        goto refused;
    if (result == nullptr) {  // no or one octet
        if (size == 1) {
            result = char_values[octet];
            Py_INCREF(result);
        } else {
            result = PyString_FromStringAndSize(nullptr, 0);
        }
    }
    goto done;

refused:  // a value that does not fit: the walk raises what it raises
    Py_CLEAR(result);
    result = pack_other(args, true);
    goto done;
other:
    result = pack_other(args, false);
done:
    return result;
}

#pragma GCC diagnostic pop
