// Internal declarations shared by the parts of the ostrel module: the format
// walk helpers, the bit-field group routines and the two module functions.
#ifndef KESTRUNE_OSTREL_H
#define KESTRUNE_OSTREL_H

#include <Python.h>

// Nonzero when the host stores multi-byte numbers most significant byte
// first. Written once by initostrel, read-only afterwards.
extern int host_big_endian;

// Resolves the byte-order prefix of a format text ending at `end`. Stores 'B'
// or 'L' in *order and returns the index of the first item (0 or 1).
int resolve_byte_order(const char *fmt, int end, char *order);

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

// Packs values[start ..] into whole octets as the width list describes.
// Returns a new string, or null with the error set.
PyObject *pack_bitfields(PyObject *widths, PyObject *values, Py_ssize_t start);

// Decodes one bit-field group from data[position ..], appending one integer
// per width to `result`. Returns the new position, or -1 with the error set.
int unpack_bitfields(PyObject *widths, PyObject *result, const unsigned char *data,
                     int position, int length);

extern "C" PyObject *pack(PyObject *self, PyObject *args);
extern "C" PyObject *unpack(PyObject *self, PyObject *args);

#endif
