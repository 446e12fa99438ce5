// Internal declarations shared by the parts of the ostrel module: compiled
// formats, the bit-field group routines, the value list of unpack and the
// two module functions (the item codes are in codes.h, the cache of compiled
// formats in cache.h).
#ifndef KESTRUNE_OSTREL_H
#define KESTRUNE_OSTREL_H

#include "ostrel/codes.h"

#include <Python.h>

#include <cstdint>

// ---- the walk's helpers ---------------------------------------------------

// Resolves the byte-order prefix of a format text ending at `end`. Stores 'B'
// or 'L' in *order and returns the index of the first item (0 or 1).
int resolve_byte_order(const char *fmt, int end, char *order);

// Looks a user function up in the functions dictionary (which may be null).
// Returns the callable, borrowed, or null with ValueError set.
PyObject *find_user_function(PyObject *functions, PyObject *name);

// A growing array (of steps, spans or widths) while a program is compiled:
// in its owner's own storage first, then on the heap.
struct growing {
    void *items;
    int32_t count;
    int32_t capacity;
};

// Room in `array` for one more item of `size` bytes; `first` is the owner's
// own storage, which is never freed. Returns false with MemoryError set.
bool make_room(growing *array, void *first, size_t size);

// ---- compiled formats ---------------------------------------------------

// A format text is compiled once into a program: the walk's items as steps,
// in the walk's order. Compiling never fails but for memory: a character
// that cannot be an item becomes a failing step, which raises its message
// when the walk reaches it (after the direction's preliminary step), and
// nothing after it is compiled, as nothing after it can be reached. User
// functions are steps that look their name up in the dictionary each time
// they run. Steps are read-only: calls that run one program at the same
// time (a user function calling pack or unpack again) share it.
enum step_op : unsigned char {
    op_codes,            // single item codes, one after another (spans)
    op_repeat_code,      // one item code `count` times (one span): one nested tuple
    op_group,            // a single bit-field group
    op_repeat_group,     // a group `count` times: one nested tuple
    op_function,         // a single user function reference
    op_repeat_function,  // a reference `count` times: one nested tuple
    op_fail,             // the preliminary step, then `message`
    op_fail_copy,        // a repeated item whose copies fail: the item's
                         // preliminary step and its first copy's, then `message`
    op_fail_at_once,     // `message` before any preliminary step (a count)
};

// `copies` single items of one code, back to back.
struct code_span {
    item_code code;
    unsigned char order_code;  // the code and the program's byte order, for
                               // the straight paths (span_order_code)
    int32_t copies;
};

// The straight paths' number for a code in a byte order: one dense range,
// so that their one switch over it is a table. An integer's bytes are in the
// record's order; a float's are the host's own, or the host's reversed.
enum order_code : unsigned char {
    oc_b, oc_c, oc_x, oc_h_little, oc_h_big, oc_l_little, oc_l_big,
    oc_f_host, oc_f_swapped, oc_d_host, oc_d_swapped,
};

inline unsigned char span_order_code(item_code code, bool big)
{
    switch (code.kind) {
    case item_char:
        return oc_c;
    case item_pad:
        return oc_x;
    case item_integer:
        if (code.size == 1)
            return oc_b;
        return static_cast<unsigned char>((code.size == 2 ? oc_h_little : oc_l_little) + big);
    default: {
        bool swapped = big != (host_big_endian != 0);
        return static_cast<unsigned char>((code.size == 4 ? oc_f_host : oc_d_host) + swapped);
    }
    }
}

struct step {
    step_op op;
    item_code code;        // op_repeat_code
    int32_t count;         // copies of a repeated item
    int32_t first;         // codes: their first span; groups: their first width
    int32_t parts;         // codes: their spans; groups: their widths
    int32_t values;        // codes: the values they take or give (x has none)
    bool aligned;          // groups: the widths add up to whole octets
    int64_t bytes;         // codes: bytes of all of them; groups: octets of one copy
    const char *message;   // failing steps
    PyObject *name;        // functions: the name, as a dictionary key (owned)
};

// What the straight paths do for a fixed record: its steps flattened into
// operations, in the record's order, each knowing the offset of its first
// byte in the record and the index of its first value (in pack's values,
// or in unpack's result), so that the paths run them without a walk; both
// directions run the same ones. Kinds up to oc_d_swapped are one item of that
// order code.
enum straight_kind : unsigned char {
    sk_run = oc_d_swapped + 1,  // `count` items (two or more) of the order code `code`
    sk_nested,                  // a repeated code: its `count` items in a tuple of their own
    sk_group,                   // a fixed group of `count` fields
    sk_end,                     // the end of the record
};

struct straight_op {
    unsigned char kind;   // an order_code or a straight_kind
    unsigned char code;   // runs and repeated codes: their order_code
    unsigned char bytes;  // groups: their octets (0 to 8)
    int32_t count;        // items of a run or a repeated code, fields of a group
    int32_t value;        // the index of the first value
    int32_t at;           // the offset of the first byte
    int32_t field;        // groups: the first of their fields
};

// A field of a fixed group: where its bits stand in the group's 64-bit
// register, counted from its least significant bit, and their mask (0 for a
// field of no bits, whose place is then 0); and the values it takes, as
// their distance from INT32_MIN: at most `limit` (a device int below 2**w).
struct straight_field {
    uint64_t mask;
    uint64_t limit;
    int32_t shift;
};

struct program {
    // What the inline tests of the straight paths read, first.
    int64_t pack_needs;     // values that straight pack needs in the tuple;
                            // INT64_MAX when it cannot run
    int64_t unpack_needs;   // bytes that straight unpack needs from the
                            // position; INT64_MAX when it cannot run, and
                            // INT64_MIN for a record of no items (read
                            // wherever the position is)
    const straight_op *ops;         // when straight: ending with sk_end (unpack
                                    // steps over the bytes of x)
    const straight_field *fields;   // of the fixed groups, as their widths
    Py_ssize_t pins;        // the cache's hold and each running call's
    PyObject *text;         // what it was compiled from (owned)
    bool big;               // resolved byte order B
    bool straight_pack;     // single item codes and fixed groups alone
    bool straight_unpack;   // item codes, single or repeated, and fixed groups
    int32_t top_values;     // values the walk gives at its own level, or -1
                            // when a user function is among its steps
    int64_t size_hint;      // bytes of the record as far as the steps tell:
                            // when straight, exactly the bytes it takes
    int32_t step_count;
    const step *steps;
    const code_span *spans;
    const int32_t *widths;
};

// A new program, pinned once, for the format text fmt[0 .. length) of the
// object `format`, which it holds. Returns null with MemoryError set.
program *compile_program(PyObject *format, const char *fmt, int length);

// Frees a program that no one holds any more.
void free_program(program *prog);

// Lets go of a pinned program; the last hold frees it.
inline void program_release(program *prog)
{
    if (--prog->pins == 0)
        free_program(prog);
}

// Whether programs compiled from now on may take the straight paths; the
// tests and the fuzzer turn it off to run the same calls through the walk.
extern bool straight_paths;
// The programs alive, for the C++ tests and the fuzzer.
Py_ssize_t programs_alive();

// A growing list of bit-field widths: in `first`, then on the heap.
struct width_list {
    int32_t *items;
    int32_t count;
    int32_t capacity;
    int32_t first[32];
};

void widths_init(width_list *widths);
void widths_release(width_list *widths);

// Appends the widths of the bit-field group whose text starts at fmt[i] (the
// character after "(") to `widths`. Returns the index after ")"; or -1 with
// *message set to the failure's text ("unterminated bitfield description",
// "bogus character in bitfield description", "bit field width too large"),
// no Python error set; or -2 when memory is out (MemoryError set).
int parse_bitfield_widths(width_list *widths, const char *fmt, int end, int i,
                          const char **message);

// ---- bit-field groups -----------------------------------------------------

// Packs values[start .. start + fields) into octets[0 .. bits / 8), which
// the caller has zeroed, as the widths say; checks each value as it is
// reached. The caller has checked the number of values and the alignment.
// Returns 0, or -1 with the error set.
int pack_bitfields(const int32_t *widths, int32_t fields, PyObject *values, Py_ssize_t start,
                   unsigned char *octets);

// Decodes one group from octets (the caller has checked that bits / 8 of
// them are there) into out[0 .. fields): new references. Returns 0, or -1
// with MemoryError set and nothing left in out.
int unpack_bitfields(const int32_t *widths, int32_t fields, const unsigned char *octets,
                     PyObject **out);

// ---- the values of an unpack walk ---------------------------------------

// The values that one unpack walk whose steps call user functions has
// decoded so far. They are kept in a plain array of owned references until a
// user function has to be handed the result list; from then on they are in
// that Python list, which stays the walk's result (whatever the function
// does to it).
struct value_list {
    PyObject **items;
    Py_ssize_t count;
    Py_ssize_t capacity;
    PyObject *list;
    PyObject *first[64];
};

void values_init(value_list *values);
int values_append_slow(value_list *values, PyObject *item);
// Appends `item`, taking over its reference (also on failure, when it is
// released). A null item is a failure already reported. Returns 0 or -1.
inline int values_append(value_list *values, PyObject *item)
{
    if (item != nullptr && values->list == nullptr && values->count < values->capacity) {
        values->items[values->count++] = item;
        return 0;
    }
    return values_append_slow(values, item);
}
Py_ssize_t values_count(const value_list *values);
// Releases the values from index `keep` on.
void values_truncate(value_list *values, Py_ssize_t keep);
// The result list, made on first use (borrowed), or null on failure.
PyObject *values_as_list(value_list *values);
// A new tuple of the values, or null on failure. The values go over to the
// tuple: afterwards the list is empty (or, once made, stays as it is).
PyObject *values_as_tuple(value_list *values);
void values_release(value_list *values);

extern "C" PyObject *pack(PyObject *self, PyObject *args);
extern "C" PyObject *unpack(PyObject *self, PyObject *args);

#endif
