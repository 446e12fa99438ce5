// Formats compiled into programs of steps, and the cache that keeps the
// programs of format strings for the calls to come.
#include "ostrel/ostrel.h"

#include <climits>
#include <cstring>

namespace {

// A growing array of steps or spans while a program is compiled: in the
// compiler's own storage first, then on the heap.
struct growing {
    void *items;
    int32_t count;
    int32_t capacity;
};

// Room for one more item of `size` bytes. Returns false with MemoryError set.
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

struct builder {
    growing steps;
    growing spans;
    width_list widths;
    bool run_open;  // the last step is an op_codes step that takes more spans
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
bool add_code(builder *b, item_code code)
{
    step *run;
    if (b->run_open) {
        run = &steps_of(b)[b->steps.count - 1];
        code_span *last = &spans_of(b)[b->spans.count - 1];
        if (last->code.kind == code.kind && last->code.size == code.size) {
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
    spans_of(b)[b->spans.count++] = {code, 1};
    run->parts++;
    run->bytes += code.size;
    run->values += code.kind != item_pad;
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

// The walk over the format text, as both directions perform it, turned into
// steps. Returns false with MemoryError set.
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
        const char *message = nullptr;
        if (count > 0) {
            int32_t copies = static_cast<int32_t>(count);
            if (is_item_code(code.kind)) {
                step *s = add_step(b, op_repeat_code);
                if (s == nullptr)
                    return false;
                s->code = code;
                s->count = copies;
                i++;
            } else if (code.kind == item_group) {
                int close = find_char(fmt, end, i + 1, ')');
                if (close < 0)
                    return add_failure(b, op_fail, "unterminated bit field");
                // The copies' text is walked by the nested call: the widths
                // are read within the item text.
                int32_t first = b->widths.count;
                int next = parse_bitfield_widths(&b->widths, fmt, close + 1, i + 1, &message);
                if (next == -2)
                    return false;
                if (next < 0)
                    return add_failure(b, op_fail_copy, message);
                if (!add_group(b, op_repeat_group, first, copies))
                    return false;
                i = next;
            } else if (code.kind == item_function) {
                int close = find_char(fmt, end, i + 1, ']');
                if (close < 0)
                    return add_failure(b, op_fail, "unterminated user function name");
                if (!add_function(b, op_repeat_function, fmt + i + 1, close - i - 1, copies))
                    return false;
                i = close + 1;
            } else {
                return add_failure(b, op_fail, "unknown format character");
            }
        } else if (is_item_code(code.kind)) {
            if (!add_code(b, code))
                return false;
            i++;
        } else if (code.kind == item_group) {
            int32_t first = b->widths.count;
            int next = parse_bitfield_widths(&b->widths, fmt, end, i + 1, &message);
            if (next == -2)
                return false;
            if (next < 0)
                return add_failure(b, op_fail, message);
            if (!add_group(b, op_group, first, 0))
                return false;
            i = next;
        } else if (code.kind == item_function) {
            int close = find_char(fmt, end, i + 1, ']');
            if (close < 0)
                return add_failure(b, op_fail, "unterminated user function name");
            if (!add_function(b, op_function, fmt + i + 1, close - i - 1, 0))
                return false;
            i = close + 1;
        } else {
            return add_failure(b, op_fail, "unknown format character");
        }
        count = 0;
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

// Values at the walk's own level and bytes of the record, from the steps.
void summarise(program *prog)
{
    int64_t values = 0;
    int64_t bytes = 0;
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        switch (s->op) {
        case op_codes:
            values += s->values;
            bytes = saturating_add(bytes, s->bytes);
            break;
        case op_repeat_code:
            values += 1;
            bytes = saturating_add(bytes, saturating_mul(s->count, s->code.size));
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
    prog->plain = true;
    for (int32_t k = 0; k < prog->step_count; k++) {
        step_op op = prog->steps[k].op;
        prog->plain = prog->plain && (op == op_codes || op == op_repeat_code);
    }
    prog->plain_bytes = bytes;
    prog->top_values = (values < 0 || values > INT32_MAX) ? -1 : static_cast<int32_t>(values);
    prog->size_hint = bytes;
}

Py_ssize_t live_programs = 0;

// The program of the builder's steps, in one block; the steps' names go
// over to it. Null with MemoryError set.
program *finish(builder *b, PyObject *text, bool big)
{
    int32_t count = b->steps.count;
    size_t head = round_up(sizeof(program));
    size_t steps = round_up(static_cast<size_t>(count) * sizeof(step));
    size_t spans = round_up(static_cast<size_t>(b->spans.count) * sizeof(code_span));
    size_t widths = static_cast<size_t>(b->widths.count) * sizeof(int32_t);
    char *block = static_cast<char *>(PyMem_Malloc(head + steps + spans + widths));
    if (block == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    program *prog = reinterpret_cast<program *>(block);
    step *s = reinterpret_cast<step *>(block + head);
    code_span *sp = reinterpret_cast<code_span *>(block + head + steps);
    int32_t *w = reinterpret_cast<int32_t *>(block + head + steps + spans);
    std::memcpy(s, b->steps.items, static_cast<size_t>(count) * sizeof(step));
    std::memcpy(sp, b->spans.items, static_cast<size_t>(b->spans.count) * sizeof(code_span));
    std::memcpy(w, b->widths.items, widths);
    b->steps.count = 0;  // the names are the program's now

    prog->pins = 1;
    Py_INCREF(text);
    prog->text = text;
    prog->big = big;
    prog->step_count = count;
    prog->steps = s;
    prog->spans = sp;
    prog->widths = w;
    summarise(prog);
    live_programs++;
    return prog;
}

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

bool same_text(PyObject *a, PyObject *b)
{
    Py_ssize_t n = PyString_GET_SIZE(a);
    return n == PyString_GET_SIZE(b)
           && std::memcmp(PyString_AS_STRING(a), PyString_AS_STRING(b),
                          static_cast<size_t>(n)) == 0;
}

}  // namespace

void widths_init(width_list *widths)
{
    widths->items = widths->first;
    widths->count = 0;
    widths->capacity = static_cast<int32_t>(sizeof widths->first / sizeof widths->first[0]);
}

void widths_release(width_list *widths)
{
    if (widths->items != widths->first)
        PyMem_Free(widths->items);
    widths_init(widths);
}

int parse_bitfield_widths(width_list *widths, const char *fmt, int end, int i,
                          const char **message)
{
    growing array = {widths->items, widths->count, widths->capacity};
    // 64 bits, so that a width past the 32-bit range is seen before it
    // overflows where a long has 32 bits.
    long long width = 0;
    int next = -1;
    for (;;) {
        if (i >= end) {
            *message = "unterminated bitfield description";
            break;
        }
        char c = fmt[i++];
        if (c == ' ' || c == ')') {
            if (!make_room(&array, widths->first, sizeof(int32_t))) {
                next = -2;
                break;
            }
            static_cast<int32_t *>(array.items)[array.count++] = static_cast<int32_t>(width);
            if (c == ')') {
                next = i;
                break;
            }
            width = 0;
        } else if (classify_item(c).kind == item_digit) {
            width = width * 10 + (c - '0');
            if (width > INT_MAX) {
                *message = "bit field width too large";
                break;
            }
        } else {
            *message = "bogus character in bitfield description";
            break;
        }
    }
    widths->items = static_cast<int32_t *>(array.items);
    widths->count = array.count;
    widths->capacity = array.capacity;
    return next;
}

void free_program(program *prog)
{
    for (int32_t k = 0; k < prog->step_count; k++)
        Py_XDECREF(prog->steps[k].name);
    Py_DECREF(prog->text);
    PyMem_Free(prog);
    live_programs--;
}

// The cache: format strings and their programs, in sets of entries chosen
// by the string's hash. Each set is kept in the order of use, the most
// recent first, so the common call finds its format in the set's first
// entry (the inline lookup) and a miss lets the last entry go.
format_cache_entry format_cache[format_cache_default];
unsigned long format_cache_mask = format_cache_default / format_cache_ways - 1;
int format_cache_set_size = format_cache_ways;

program *program_for_format(PyObject *format, const char *fmt, int length)
{
    if (!PyString_CheckExact(format))
        return compile_program(format, fmt, length);
    long hash = reinterpret_cast<PyStringObject *>(format)->ob_shash;
    if (hash == -1)
        hash = PyObject_Hash(format);  // a string's hash cannot fail
    int ways = format_cache_set_size;
    format_cache_entry *set = format_cache
                              + (static_cast<unsigned long>(hash) & format_cache_mask)
                                    * static_cast<unsigned long>(ways);
    int found = -1;
    for (int k = 0; k < ways && found < 0; k++) {
        if (set[k].text == format)
            found = k;
    }
    for (int k = 0; k < ways && found < 0; k++) {
        if (set[k].text != nullptr && set[k].hash == hash && same_text(set[k].text, format))
            found = k;
    }
    format_cache_entry entry;
    if (found >= 0) {
        entry = set[found];
    } else {
        program *prog = compile_program(format, fmt, length);
        if (prog == nullptr)
            return nullptr;
        found = ways - 1;
        if (set[found].prog != nullptr)
            program_release(set[found].prog);
        entry = {prog->text, prog, hash};
    }
    std::memmove(set + 1, set, static_cast<size_t>(found) * sizeof *set);
    set[0] = entry;
    entry.prog->pins++;
    return entry.prog;
}

void format_cache_set_capacity(int entries)
{
    for (format_cache_entry &e : format_cache) {
        if (e.prog != nullptr)
            program_release(e.prog);
        e = {nullptr, nullptr, 0};
    }
    int capacity = 1;
    while (capacity * 2 <= entries && capacity * 2 <= format_cache_default)
        capacity *= 2;
    format_cache_set_size = capacity < format_cache_ways ? capacity : format_cache_ways;
    format_cache_mask = static_cast<unsigned long>(capacity / format_cache_set_size) - 1;
}

int format_cache_used()
{
    int used = 0;
    for (const format_cache_entry &e : format_cache)
        used += e.prog != nullptr;
    return used;
}

Py_ssize_t programs_alive()
{
    return live_programs;
}
