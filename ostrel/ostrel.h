// Internal declarations shared by the parts of the ostrel module: the format
// walk helpers, the bit-field group routines and the two module functions.
#ifndef KESTRUNE_OSTREL_H
#define KESTRUNE_OSTREL_H

#include <Python.h>

#include <array>

// Nonzero when the host stores multi-byte numbers most significant byte
// first. Written once by initostrel, read-only afterwards.
extern int host_big_endian;

// The values of one byte as unpack gives them, made once by initostrel: the
// integers 0 to 255 (code "b") and the one-character strings (code "c").
extern PyObject *byte_values[256];
extern PyObject *char_values[256];

// What a character of a format is, for both directions: one row per
// character, as the walk of pack, the walk of unpack, the item texts of
// repeated items and the size hints all read it. Classifying raises
// nothing; each direction decides when a character is judged.
enum item_kind : unsigned char {
    item_unknown,   // no item: "unknown format character" when judged
    item_digit,     // part of a repeat count
    item_integer,   // b, h, l: `size` bytes, in the resolved order
    item_char,      // c
    item_float,     // f, d: IEEE 754, `size` bytes, in the resolved order
    item_pad,       // x
    item_group,     // "(": a bit-field group up to ")"
    item_function,  // "[": a user function reference up to "]"
};

struct item_code {
    item_kind kind;
    unsigned char size;  // bytes of one item code in the record; 0 for the rest
};

extern const std::array<item_code, 256> item_codes;

inline item_code classify_item(char c)
{
    return item_codes[static_cast<unsigned char>(c)];
}

// b, c, h, l, f, d and x: the items of a fixed size.
inline bool is_item_code(item_kind kind)
{
    return kind >= item_integer && kind <= item_pad;
}

// The host's bytes of a float in the resolved order, or the other way:
// reversed when the order is not the host's.
void float_bytes_in_order(unsigned char *bytes, int size, bool big);

// Resolves the byte-order prefix of a format text ending at `end`. Stores 'B'
// or 'L' in *order and returns the index of the first item (0 or 1).
int resolve_byte_order(const char *fmt, int end, char *order);

// A format given as a buffer object (an array, say) could be changed or
// freed by a user function during the walk; its text is then copied once
// into a new string, returned in *copy (null for strings, whose text cannot
// change) and repointed at by *fmt. Returns 0, or -1 with the error set.
int keep_format_text(PyObject *format, const char **fmt, int length, PyObject **copy);

// Adds one decimal digit to a repeat count. Returns 0, or -1 with ValueError
// set when the count would leave the signed 32-bit range.
int add_count_digit(int *count, char digit);

// For a repeated item starting at fmt[i], returns the index just after its
// item text (an item code, "(...)" or "[...]"), or -1 with ValueError set.
int repeated_item_end(const char *fmt, int end, int i);

// Index of the "]" that ends the user function name whose "[" is at fmt[i],
// or -1 with ValueError "unterminated user function name" set.
int function_name_end(const char *fmt, int end, int i);

// Looks the name fmt[from..to) up in the functions dictionary (which may be
// null). Returns the callable, borrowed, or null with ValueError set.
PyObject *find_user_function(PyObject *functions, const char *name, int length);

// Appends the widths of the bit-field group whose text starts at fmt[i] (the
// character after "(") to `widths`. Returns the index after ")", or -1 with
// ValueError set. The list is borrowed.
int parse_bitfield_widths(PyObject *widths, const char *fmt, int end, int i);

// The values that one unpack walk has decoded so far. They are kept in a
// plain array of owned references until a user function has to be handed
// the result list; from then on they are in that Python list, which stays
// the walk's result (whatever the function does to it). A walk that calls no
// user function thus builds its result tuple without a list in between.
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
// Makes room for `expected` values in the array up front (a hint: failing
// to get the room is not an error, the array then grows as it goes).
void values_reserve(value_list *values, Py_ssize_t expected);
// Releases the values from index `keep` on.
void values_truncate(value_list *values, Py_ssize_t keep);
// The result list, made on first use (borrowed), or null on failure.
PyObject *values_as_list(value_list *values);
// A new tuple of the values, or null on failure. The values go over to the
// tuple: afterwards the list is empty (or, once made, stays as it is).
PyObject *values_as_tuple(value_list *values);
void values_release(value_list *values);

// Packs values[start ..] into whole octets as the width list describes.
// Returns a new string, or null with the error set.
PyObject *pack_bitfields(PyObject *widths, PyObject *values, Py_ssize_t start);

// Decodes one bit-field group from data[position ..], appending one integer
// per width to `result`. Returns the new position, or -1 with the error set
// and nothing appended.
int unpack_bitfields(PyObject *widths, value_list *result, const unsigned char *data,
                     int position, int length);

extern "C" PyObject *pack(PyObject *self, PyObject *args);
extern "C" PyObject *unpack(PyObject *self, PyObject *args);

#endif
