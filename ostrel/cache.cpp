// The cache of compiled formats: the programs of format strings, kept for
// the calls to come and found again by the string's hash.
#include "ostrel/cache.h"

#include <cstring>

namespace {

bool same_text(PyObject *a, PyObject *b)
{
    Py_ssize_t n = PyString_GET_SIZE(a);
    return n == PyString_GET_SIZE(b)
           && std::memcmp(PyString_AS_STRING(a), PyString_AS_STRING(b),
                          static_cast<size_t>(n)) == 0;
}

// The cache lets the string `text` go: its slot no longer names it.
void forget_recent(PyObject *text)
{
    recent_format *slot = recent_slot(text);
    if (slot->text == text)
        *slot = {nullptr, nullptr};
}

void release_entry(format_cache_entry *e)
{
    if (e->prog != nullptr) {
        forget_recent(e->text);
        Py_DECREF(e->text);
        program_release(e->prog);
    }
    *e = {nullptr, nullptr, 0};
}

}  // namespace

// The cache: format strings and their programs, in sets of entries chosen
// by the string's hash. Each set is kept in the order of use, the most
// recent first, so the common call finds its format in the set's first
// entry (the inline lookup) and a miss lets the last entry go. An entry holds
// the string of the latest call with its text, which is the object that the
// next call from the same place brings (a text made again for each call, or
// one of several equal constants, is found by its text and taken over).
format_cache_entry format_cache[format_cache_default];
recent_format recent_formats[recent_formats_size];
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
    format_cache_entry *set =
        format_cache + (static_cast<unsigned long>(hash) & format_cache_mask) * format_cache_ways;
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
        release_entry(&set[found]);
        Py_INCREF(format);
        entry = {format, prog, hash};
    }
    if (entry.text != format) {
        // The same text in another string: the entry keeps the one of the
        // latest call, which the next call of the same code will bring.
        Py_INCREF(format);
        forget_recent(entry.text);
        Py_DECREF(entry.text);
        entry.text = format;
    }
    std::memmove(set + 1, set, static_cast<size_t>(found) * sizeof *set);
    set[0] = entry;
    *recent_slot(format) = {format, entry.prog};
    entry.prog->pins++;
    return entry.prog;
}

void format_cache_set_capacity(int entries)
{
    for (format_cache_entry &e : format_cache)
        release_entry(&e);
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
