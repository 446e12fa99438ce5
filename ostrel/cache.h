// The cache of compiled formats: the programs of format strings, kept for
// the calls to come, with the common lookup inline for pack and unpack.
#ifndef KESTRUNE_OSTREL_CACHE_H
#define KESTRUNE_OSTREL_CACHE_H

#include "ostrel/ostrel.h"

#include <Python.h>

#include <cstdint>

// The program for the format text fmt[0 .. length) of the object `format`,
// pinned for the caller. A string's program is kept in the cache for the
// calls to come; any other object (a buffer, an array, a unicode text) gets
// a program of its own for this call, as Python code may change its text
// while the call runs. Returns null with MemoryError set when memory is out.
program *program_for_format(PyObject *format, const char *fmt, int length);

// The cache of the programs of format strings: sets of `format_cache_ways`
// entries, each set in the order of use, the most recent first. Set k is
// format_cache[k * format_cache_ways ..], of which a smaller cache (the
// tests') uses the first format_cache_set_size entries.
const int format_cache_default = 256;
const int format_cache_ways = 4;

struct format_cache_entry {
    PyObject *text;  // the latest call's format string of the program's text (owned)
    program *prog;
    long hash;       // the text's, kept here so that a search reads no string it passes
};

extern format_cache_entry format_cache[format_cache_default];
extern unsigned long format_cache_mask;  // sets - 1
extern int format_cache_set_size;        // entries per set

// In front of the sets, the strings of the latest calls by their address:
// a slot chosen by the object's address (no field of it read) holds a string
// that the cache holds with its program, and that program. A slot is set
// whenever a call finds or makes a string's program, and cleared when the
// cache lets the string go, so each slot names a live string and its live
// program; a string that meets another in its slot is looked up by its
// hash again.
struct recent_format {
    PyObject *text;
    program *prog;
};

const int recent_formats_size = 256;
extern recent_format recent_formats[recent_formats_size];

inline recent_format *recent_slot(PyObject *format)
{
    // Objects lie at least 16 bytes apart.
    return recent_formats + (reinterpret_cast<uintptr_t>(format) >> 4) % recent_formats_size;
}

// The program of `format` when its slot names it, not pinned; else null.
inline program *recent_program(PyObject *format)
{
    const recent_format *slot = recent_slot(format);
    return slot->text == format ? slot->prog : nullptr;
}

// program_for_format, with the common case (the same string as the last
// call of its set) inline.
inline program *program_for(PyObject *format, const char *fmt, int length)
{
    program *prog = recent_program(format);
    if (prog == nullptr)
        return program_for_format(format, fmt, length);
    prog->pins++;
    return prog;
}

// Cache controls for the C++ tests and the fuzzer (no module attribute): the
// number of entries (a power of two up to the default; the cache is
// emptied) and the entries in use.
void format_cache_set_capacity(int entries);
int format_cache_used();

#endif
