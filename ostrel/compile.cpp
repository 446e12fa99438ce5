// The compiler of format texts: the walk over a format turned, once, into a
// program of steps that pack and unpack run.
#include "ostrel/ostrel.h"

#include <climits>
#include <cstring>

bool make_room(growing *array, void *first, size_t size)
{
    if (array->count < array->capacity)
        return true;
    if (array->capacity > INT32_MAX / 2) {
        PyErr_NoMemory();
        return false;
    }
    int32_t capacity = array->capacity * 2;
    void *grown;
    if (array->items == first) {
        grown = PyMem_Malloc(static_cast<size_t>(capacity) * size);
        if (grown != nullptr)
            std::memcpy(grown, first, static_cast<size_t>(array->count) * size);
    } else {
        grown = PyMem_Realloc(array->items, static_cast<size_t>(capacity) * size);
    }
    if (grown == nullptr) {
        PyErr_NoMemory();
        return false;
    }
    array->items = grown;
    array->capacity = capacity;
    return true;
}

namespace {

// Runs of this many copies or fewer are single items, each an operation of
// its own: they cost less than a loop does to start.
const int32_t single_copies = 4;

struct builder {
    growing steps;
    growing spans;
    width_list widths;
    bool run_open;  // the last step is an op_codes step that takes more spans
    int32_t ops;    // the operations of the straight paths, the end's included,
                    // when the program can run straight
    step first_steps[8];
    code_span first_spans[16];
};

step *steps_of(builder *b)
{
    return static_cast<step *>(b->steps.items);
}

code_span *spans_of(builder *b)
{
    return static_cast<code_span *>(b->spans.items);
}

void builder_init(builder *b)
{
    b->steps = {b->first_steps, 0, 8};
    b->spans = {b->first_spans, 0, 16};
    widths_init(&b->widths);
    b->run_open = false;
    b->ops = 1;
}

void builder_release(builder *b)
{
    for (int32_t k = 0; k < b->steps.count; k++)
        Py_XDECREF(steps_of(b)[k].name);
    if (b->steps.items != b->first_steps)
        PyMem_Free(b->steps.items);
    if (b->spans.items != b->first_spans)
        PyMem_Free(b->spans.items);
    widths_release(&b->widths);
}

// A new step of the given kind, zeroed but for it; null with MemoryError.
step *add_step(builder *b, step_op op)
{
    if (!make_room(&b->steps, b->first_steps, sizeof(step)))
        return nullptr;
    step *s = &steps_of(b)[b->steps.count++];
    std::memset(s, 0, sizeof *s);
    s->op = op;
    b->run_open = op == op_codes;
    return s;
}

bool add_failure(builder *b, step_op op, const char *message)
{
    step *s = add_step(b, op);
    if (s == nullptr)
        return false;
    s->message = message;
    return true;
}

// One more single item code, into the open run of codes or a new one.
bool add_single_code(builder *b, item_code code)
{
    step *run;
    if (b->run_open) {
        run = &steps_of(b)[b->steps.count - 1];
        code_span *last = &spans_of(b)[b->spans.count - 1];
        if (last->code.kind == code.kind && last->code.size == code.size) {
            // Up to single_copies a single item each, then one run.
            if (last->copies < single_copies)
                b->ops++;
            else if (last->copies == single_copies)
                b->ops -= single_copies - 1;
            last->copies++;
            run->bytes += code.size;
            run->values += code.kind != item_pad;
            return true;
        }
    } else {
        run = add_step(b, op_codes);
        if (run == nullptr)
            return false;
        run->first = b->spans.count;
    }
    if (!make_room(&b->spans, b->first_spans, sizeof(code_span)))
        return false;
    spans_of(b)[b->spans.count++] = {code, 0, 1};
    b->ops++;
    run->parts++;
    run->bytes += code.size;
    run->values += code.kind != item_pad;
    return true;
}

// An item code, alone when `copies` is 0, else wrapped in a step of its
// copies: one span of its own, whose values go into a nested tuple.
bool add_code(builder *b, item_code code, int32_t copies)
{
    if (copies == 0)
        return add_single_code(b, code);
    if (!make_room(&b->spans, b->first_spans, sizeof(code_span)))
        return false;
    step *s = add_step(b, op_repeat_code);
    if (s == nullptr)
        return false;
    s->code = code;
    s->count = copies;
    s->first = b->spans.count;
    s->parts = 1;
    s->values = code.kind != item_pad ? copies : 0;
    s->bytes = static_cast<int64_t>(copies) * code.size;
    spans_of(b)[b->spans.count++] = {code, 0, copies};
    b->ops++;
    return true;
}

// A group whose widths the builder's width list holds from `first` on.
bool add_group(builder *b, step_op op, int32_t first, int32_t count)
{
    step *s = add_step(b, op);
    if (s == nullptr)
        return false;
    long long bits = 0;
    for (int32_t k = first; k < b->widths.count; k++)
        bits += b->widths.items[k];
    s->first = first;
    s->parts = b->widths.count - first;
    s->aligned = bits % 8 == 0;
    s->bytes = bits / 8;
    s->count = count;
    b->ops++;
    return true;
}

bool add_function(builder *b, step_op op, const char *name, int length, int32_t count)
{
    PyObject *key = PyString_FromStringAndSize(name, length);
    if (key == nullptr)
        return false;
    PyString_InternInPlace(&key);
    step *s = add_step(b, op);
    if (s == nullptr) {
        Py_DECREF(key);
        return false;
    }
    s->name = key;
    s->count = count;
    return true;
}

int find_char(const char *fmt, int end, int from, char wanted)
{
    const void *hit = std::memchr(fmt + from, wanted, static_cast<size_t>(end - from));
    return hit ? static_cast<int>(static_cast<const char *>(hit) - fmt) : -1;
}

// A group or a user function reference as its text gives it, read once
// whether it stands alone or has a repeat count.
struct item_text {
    int next;              // the index after the item's text
    int32_t first_width;   // groups: their first width in the builder's list
    int name_length;       // functions: the name is the text after "["
    const char *message;   // why the item cannot be compiled, or null
    bool in_copy;          // the message comes from the text that a repeated
                           // item's copies read, found after their first
                           // preliminary step
};

// Reads the group or the reference at fmt[i]. Returns false with MemoryError
// set; an item that cannot be compiled has its message set instead.
bool read_item(builder *b, const char *fmt, int end, int i, item_kind kind, item_text *item)
{
    *item = {i + 1, 0, 0, nullptr, false};
    if (kind == item_group) {
        item->first_width = b->widths.count;
        item->next = parse_bitfield_widths(&b->widths, fmt, end, i + 1, &item->message);
        if (item->next == -2)
            return false;
        item->in_copy = item->message != nullptr;
    } else {
        int close = find_char(fmt, end, i + 1, ']');
        if (close < 0)
            item->message = "unterminated user function name";
        item->name_length = close - i - 1;
        item->next = close + 1;
    }
    return true;
}

// The walk over the format text, as both directions perform it, turned into
// steps: each item read once, and wrapped in a step of its copies when it
// has a repeat count. Returns false with MemoryError set.
bool compile_walk(builder *b, const char *fmt, int end, int i)
{
    long long count = 0;
    while (i < end) {
        item_code code = classify_item(fmt[i]);
        if (code.kind == item_digit) {
            count = count * 10 + (fmt[i] - '0');
            if (count > INT_MAX)
                return add_failure(b, op_fail_at_once, "repeat count too large");
            i++;
            continue;
        }
        int32_t copies = static_cast<int32_t>(count);
        bool repeated = copies > 0;
        count = 0;
        if (is_item_code(code.kind)) {  // its text is its one character
            if (!add_code(b, code, copies))
                return false;
            i++;
            continue;
        }
        if (code.kind != item_group && code.kind != item_function)
            return add_failure(b, op_fail, "unknown format character");
        // The copies of a group read its text up to the first ")".
        if (repeated && code.kind == item_group && find_char(fmt, end, i + 1, ')') < 0)
            return add_failure(b, op_fail, "unterminated bit field");
        item_text item;
        if (!read_item(b, fmt, end, i, code.kind, &item))
            return false;
        if (item.message != nullptr)
            return add_failure(b, repeated && item.in_copy ? op_fail_copy : op_fail, item.message);
        bool added = code.kind == item_group
                         ? add_group(b, repeated ? op_repeat_group : op_group, item.first_width,
                                     copies)
                         : add_function(b, repeated ? op_repeat_function : op_function,
                                        fmt + i + 1, item.name_length, copies);
        if (!added)
            return false;
        i = item.next;
    }
    return true;
}

int64_t saturating_add(int64_t a, int64_t b)
{
    return a > INT64_MAX - b ? INT64_MAX : a + b;
}

int64_t saturating_mul(int64_t a, int64_t b)
{
    return (b != 0 && a > INT64_MAX / b) ? INT64_MAX : a * b;
}

size_t round_up(size_t n)
{
    return (n + alignof(step) - 1) / alignof(step) * alignof(step);
}

// A group that the straight paths do in one 64-bit register: whole octets,
// at most 8 of them, no field wider than 32 bits.
bool fixed_group(const program *prog, const step *s)
{
    if (s->op != op_group || !s->aligned || s->bytes > 8)
        return false;
    for (int32_t k = 0; k < s->parts; k++) {
        if (prog->widths[s->first + k] > 32)
            return false;
    }
    return true;
}

// Values at the walk's own level and bytes of the record, from the steps,
// and which straight paths can run the program.
void summarise(program *prog)
{
    int64_t values = 0;
    int64_t bytes = 0;
    bool straight_pack = true;
    bool straight_unpack = true;
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        bool fixed = s->op == op_codes || fixed_group(prog, s);
        straight_pack = straight_pack && (fixed || s->op == op_repeat_code);
        straight_unpack = straight_unpack && (fixed || s->op == op_repeat_code);
        // A repeated code's copies take their values from its own tuple (but
        // x's copies take none, and pack hands them the record's tuple).
        if (s->op == op_repeat_code)
            straight_pack = straight_pack && s->code.kind != item_pad;
        switch (s->op) {
        case op_codes:
            values += s->values;
            bytes = saturating_add(bytes, s->bytes);
            break;
        case op_repeat_code:
            values += 1;
            bytes = saturating_add(bytes, s->bytes);
            break;
        case op_group:
            values += s->parts;
            bytes = saturating_add(bytes, s->bytes);
            break;
        case op_repeat_group:
            values += 1;
            bytes = saturating_add(bytes, saturating_mul(s->count, s->bytes));
            break;
        case op_function:  // it is handed this level's list
            values = INT64_MIN / 2;
            bytes = saturating_add(bytes, 16);
            break;
        case op_repeat_function:  // its copies have a list of their own
            values += 1;
            bytes = saturating_add(bytes, 16);
            break;
        default:  // a failure: the walk ends there
            break;
        }
    }
    prog->top_values = (values < 0 || values > INT32_MAX) ? -1 : static_cast<int32_t>(values);
    prog->size_hint = bytes;
    // Records beyond the size type of the runtime's strings go the walk's way.
    bool fits = bytes < INT32_MAX && prog->top_values >= 0;
    prog->straight_pack = straight_paths && straight_pack && fits;
    prog->straight_unpack = straight_paths && straight_unpack && fits;
    prog->pack_needs = prog->straight_pack ? prog->top_values : INT64_MAX;
    prog->unpack_needs = !prog->straight_unpack ? INT64_MAX
                         : prog->step_count > 0 ? bytes
                                                : INT64_MIN;
}

// The operations of `copies` single items of one code from out[n] on;
// returns the index after them.
int32_t add_code_ops(const code_span *span, int32_t value, int64_t at, straight_op *out, int32_t n)
{
    unsigned char oc = span->order_code;
    if (span->copies > single_copies) {
        out[n] = {sk_run, oc, 0, span->copies, value, static_cast<int32_t>(at), 0};
        return n + 1;
    }
    int32_t step = span->code.kind == item_pad ? 0 : 1;
    auto place = static_cast<int32_t>(at);
    for (int32_t k = 0; k < span->copies; k++) {
        out[n + k] = {oc, oc, 0, 1, value, place, 0};
        value += step;
        place += span->code.size;
    }
    return n + span->copies;
}

// The steps of a program that a straight path runs, as its operations,
// ending with sk_end, into `out`, which has room for them (builder::ops).
// Offsets fit: the record is shorter than INT32_MAX bytes.
void flatten(const program *prog, straight_op *out)
{
    int32_t n = 0;
    int32_t value = 0;
    int64_t at = 0;
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        if (s->op == op_group) {
            out[n++] = {sk_group, 0, static_cast<unsigned char>(s->bytes), s->parts, value,
                        static_cast<int32_t>(at), s->first};
            value += s->parts;
            at += s->bytes;
            continue;
        }
        for (int32_t j = 0; j < s->parts; j++) {
            const code_span *span = &prog->spans[s->first + j];
            bool pad = span->code.kind == item_pad;
            if (s->op == op_repeat_code) {
                // Its copies' values, in a tuple of their own (none for x).
                out[n++] = {sk_nested, span->order_code, 0, pad ? 0 : span->copies, value,
                            static_cast<int32_t>(at), 0};
                value += 1;
            } else {
                n = add_code_ops(span, value, at, out, n);
                value += pad ? 0 : span->copies;
            }
            at += static_cast<int64_t>(span->copies) * span->code.size;
        }
    }
    out[n] = {sk_end, 0, 0, 0, 0, 0, 0};
}

// Where the fields of each fixed group stand in its register: the first
// field's bits are the most significant of the group's octets.
void place_fields(const program *prog, straight_field *fields)
{
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        if (s->op != op_group)
            continue;
        int32_t left = static_cast<int32_t>(s->bytes) * 8;  // bits after the field
        for (int32_t j = s->first; j < s->first + s->parts; j++) {
            int32_t w = prog->widths[j];
            left -= w;
            uint64_t mask = w > 0 ? (uint64_t(1) << w) - 1 : 0;
            // From INT32_MIN up to 2**w - 1, or INT32_MAX for 31 bits and more.
            uint64_t limit = mask + (uint64_t(1) << 31);
            if (limit > UINT32_MAX)
                limit = UINT32_MAX;
            fields[j] = {mask, limit, w > 0 ? left : 0};
        }
    }
}

Py_ssize_t live_programs = 0;

}  // namespace

bool straight_paths = true;

namespace {

// The program of the builder's steps, in one block; the steps' names go
// over to it. Null with MemoryError set.
program *finish(builder *b, PyObject *text, bool big)
{
    int32_t count = b->steps.count;
    size_t head = round_up(sizeof(program));
    size_t steps = round_up(static_cast<size_t>(count) * sizeof(step));
    size_t spans = round_up(static_cast<size_t>(b->spans.count) * sizeof(code_span));
    size_t ops = round_up(static_cast<size_t>(b->ops) * sizeof(straight_op));
    size_t fields = round_up(static_cast<size_t>(b->widths.count) * sizeof(straight_field));
    size_t widths = static_cast<size_t>(b->widths.count) * sizeof(int32_t);
    char *block = static_cast<char *>(PyMem_Malloc(head + steps + spans + ops + fields + widths));
    if (block == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    auto *prog = reinterpret_cast<program *>(block);
    char *at = block + head;
    auto *s = reinterpret_cast<step *>(at);
    auto *sp = reinterpret_cast<code_span *>(at += steps);
    auto *o = reinterpret_cast<straight_op *>(at += spans);
    auto *f = reinterpret_cast<straight_field *>(at += ops);
    auto *w = reinterpret_cast<int32_t *>(at += fields);
    std::memcpy(s, b->steps.items, static_cast<size_t>(count) * sizeof(step));
    std::memcpy(sp, b->spans.items, static_cast<size_t>(b->spans.count) * sizeof(code_span));
    std::memcpy(w, b->widths.items, widths);
    b->steps.count = 0;  // the names are the program's now

    prog->pins = 1;
    Py_INCREF(text);
    prog->text = text;
    prog->big = big;
    for (int32_t k = 0; k < b->spans.count; k++)
        sp[k].order_code = span_order_code(sp[k].code, big);
    prog->step_count = count;
    prog->steps = s;
    prog->spans = sp;
    prog->widths = w;
    summarise(prog);
    prog->ops = o;
    prog->fields = f;
    o[0] = {sk_end, 0, 0, 0, 0, 0, 0};
    if (prog->straight_pack || prog->straight_unpack) {
        flatten(prog, o);
        place_fields(prog, f);
    }
    live_programs++;
    return prog;
}

}  // namespace

program *compile_program(PyObject *text, const char *fmt, int length)
{
    int end = static_cast<int>(strnlen(fmt, static_cast<size_t>(length)));
    char order;
    int i = resolve_byte_order(fmt, end, &order);
    builder b;
    builder_init(&b);
    program *prog = nullptr;
    if (compile_walk(&b, fmt, end, i))
        prog = finish(&b, text, order == 'B');
    builder_release(&b);
    return prog;
}

void free_program(program *prog)
{
    for (int32_t k = 0; k < prog->step_count; k++)
        Py_XDECREF(prog->steps[k].name);
    Py_DECREF(prog->text);
    PyMem_Free(prog);
    live_programs--;
}

Py_ssize_t programs_alive()
{
    return live_programs;
}
