// The cache of compiled formats: the programs of format strings, kept for
// the calls to come, with the common lookup inline for pack and unpack.
#ifndef KESTRUNE_OSTREL_CACHE_H
#define KESTRUNE_OSTREL_CACHE_H

#include "ostrel/ostrel.h"

#include <Python.h>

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
};

extern format_cache_entry format_cache[format_cache_default];
extern unsigned long format_cache_mask;  // sets - 1
extern int format_cache_set_size;        // entries per set

// The program of the string `format` (a str, exactly) when the latest call
// of its set had that very string, not pinned; else null. (A string in the
// cache has its hash: so has `format`, when it is that string.)
inline program *recent_program(PyObject *format)
{
    auto hash = static_cast<unsigned long>(reinterpret_cast<PyStringObject *>(format)->ob_shash);
    const format_cache_entry *first = format_cache + (hash & format_cache_mask) * format_cache_ways;
    return first->text == format ? first->prog : nullptr;
}

// program_for_format, with the common case (the same string as the last
// call of its set) inline.
inline program *program_for(PyObject *format, const char *fmt, int length)
{
    program *prog = PyString_CheckExact(format) ? recent_program(format) : nullptr;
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
