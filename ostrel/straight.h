// The straight-line paths of pack and unpack, for a program of item codes
// and fixed groups alone. compile.cpp flattens its steps into operations,
// each with the offset of its bytes in the record and the index of its first
// value: a single item (short runs of one code become single items), a run of
// one code, a repeated code whose values are a tuple of their own, a fixed
// group. pack and unpack check the count of values or bytes once, make the
// result once at its exact size, and run the operations one after another,
// each ending with the jump to the next one's code (a table of their
// addresses, indexed by the next operation's kind): a single item is its
// encoder or decoder below, inlined for its code and byte order; a run is one
// loop for its code, four items a turn (straight.cpp); a group's bits are
// gathered in a 64-bit register. Whatever pack does not expect (a value of
// another type than the code's own, one out of range) it leaves to the walk,
// having run no Python code and changed nothing anyone can see, and the walk
// reports it as it does; an int's range is gathered for the whole record and
// tested once, at its end.
#ifndef KESTRUNE_OSTREL_STRAIGHT_H
#define KESTRUNE_OSTREL_STRAIGHT_H

#include "ostrel/ostrel.h"

#include <cstddef>
#include <cstring>

namespace straight {

// The character of an order code, and its order: big-endian for an integer,
// the host's bytes reversed for a float.
constexpr char code_char(unsigned char oc)
{
    constexpr const char chars[] = "bcxhhllffdd";
    return chars[oc];
}

constexpr bool code_order(unsigned char oc)
{
    return oc == oc_h_big || oc == oc_l_big || oc == oc_f_swapped || oc == oc_d_swapped;
}

constexpr int code_size(unsigned char oc)
{
    return classify_item(code_char(oc)).size;
}

// ---- pack -------------------------------------------------------------------

// The ints of a record are device ints (within the signed 32 bits) while
// `wide`, the and of each one's distance from 2**31 below it (x - 2**31,
// whose high half is all ones exactly for those), keeps its high half; the
// record tests it once, at its end.
const uint64_t all_in_range = ~uint64_t(0);

inline void note_range(long x, uint64_t *wide)
{
    *wide &= static_cast<uint64_t>(x) - (uint64_t(1) << 31);
}

inline bool in_range(uint64_t wide)
{
    return wide >> 32 == UINT32_MAX;
}

// Writes the value of one item of the order code oc at p. False when the
// value is not of the code's own type exactly (an int, a float, a string of
// one character: a subtype is the walk's); an int's range goes to `wide`.
template <unsigned char oc>
inline __attribute__((always_inline)) bool encode_one(PyObject *value, unsigned char *p,
                                                     uint64_t *wide)
{
    constexpr item_code code = classify_item(code_char(oc));
    if constexpr (code.kind == item_pad) {
        *p = 0;
    } else if constexpr (code.kind == item_char) {
        if (Py_TYPE(value) != &PyString_Type || PyString_GET_SIZE(value) != 1)
            return false;
        *p = static_cast<unsigned char>(PyString_AS_STRING(value)[0]);
    } else if constexpr (code.kind == item_integer) {
        if (Py_TYPE(value) != &PyInt_Type)
            return false;
        long x = PyInt_AS_LONG(value);
        note_range(x, wide);
        write_number<code.size>(p, static_cast<uint32_t>(x), code_order(oc));
    } else {
        if (Py_TYPE(value) != &PyFloat_Type)
            return false;
        double d = PyFloat_AS_DOUBLE(value);
        if constexpr (code.size == 8) {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            if constexpr (code_order(oc))
                bits = __builtin_bswap64(bits);
            std::memcpy(p, &bits, 8);
        } else {
            float f = static_cast<float>(d);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            if constexpr (code_order(oc))
                bits = __builtin_bswap32(bits);
            std::memcpy(p, &bits, 4);
        }
    }
    return true;
}

// The octet of one item of b or c, as encode_one.
template <unsigned char oc>
inline __attribute__((always_inline)) bool encode_octet(PyObject *value, unsigned char *octet,
                                                       uint64_t *wide)
{
    if constexpr (oc == oc_c) {
        if (Py_TYPE(value) != &PyString_Type || PyString_GET_SIZE(value) != 1)
            return false;
        *octet = static_cast<unsigned char>(PyString_AS_STRING(value)[0]);
    } else {
        static_assert(oc == oc_b, "an item of one octet");
        if (Py_TYPE(value) != &PyInt_Type)
            return false;
        long x = PyInt_AS_LONG(value);
        note_range(x, wide);
        *octet = static_cast<unsigned char>(x);
    }
    return true;
}

// Encodes n items of the order code oc from items into p. Returns their
// ints' range (see note_range), or 0 when a value is refused.
template <unsigned char oc>
inline __attribute__((always_inline)) uint64_t encode_items(PyObject *const *items, int32_t n,
                                                           unsigned char *p)
{
    constexpr int size = code_size(oc);
    uint64_t range = all_in_range;
    if constexpr (oc == oc_x) {
        std::memset(p, 0, static_cast<size_t>(n));
    } else {
        bool ok = true;
        int32_t k = 0;
        for (; k + 4 <= n && ok; k += 4) {
            ok = encode_one<oc>(items[k], p + static_cast<std::ptrdiff_t>(k) * size, &range)
                 && encode_one<oc>(items[k + 1], p + static_cast<std::ptrdiff_t>(k + 1) * size,
                                   &range)
                 && encode_one<oc>(items[k + 2], p + static_cast<std::ptrdiff_t>(k + 2) * size,
                                   &range)
                 && encode_one<oc>(items[k + 3], p + static_cast<std::ptrdiff_t>(k + 3) * size,
                                   &range);
        }
        for (; k < n && ok; k++)
            ok = encode_one<oc>(items[k], p + static_cast<std::ptrdiff_t>(k) * size, &range);
        if (!ok)
            range = 0;
    }
    return range;
}

// Encodes a fixed group from items into p: each field put at its place in
// one register, then the octets written out, most significant first. False
// when a value is no int, or no device int, or too big for its field (a
// negative one gives its low bits). *octet is the first octet (the last
// written), when it has one.
inline __attribute__((always_inline)) bool encode_group(const straight_op *op,
                                                       const straight_field *fields,
                                                       PyObject *const *items, unsigned char *p,
                                                       unsigned char *octet)
{
    uint64_t bits = 0;
    for (int32_t k = 0; k < op->count; k++) {
        PyObject *value = items[k];
        if (Py_TYPE(value) != &PyInt_Type)
            return false;
        long v = PyInt_AS_LONG(value);
        if (static_cast<uint64_t>(v) - static_cast<uint64_t>(INT32_MIN) > fields[k].limit)
            return false;
        bits |= (static_cast<uint64_t>(v) & fields[k].mask) << fields[k].shift;
    }
    for (int32_t k = op->bytes - 1; k >= 0; k--) {
        *octet = static_cast<unsigned char>(bits);
        p[k] = *octet;
        bits >>= 8;
    }
    return true;
}

// ---- unpack -----------------------------------------------------------------

// The value of one item of the order code oc (not x) at p: a new reference,
// or null with MemoryError set (never for b and c, from the tables; a float
// of 4 bytes widened exactly).
template <unsigned char oc>
inline __attribute__((always_inline)) PyObject *decode_one(const unsigned char *p)
{
    constexpr item_code code = classify_item(code_char(oc));
    if constexpr (oc == oc_b || oc == oc_c) {
        PyObject *item = oc == oc_c ? char_values[p[0]] : byte_values[p[0]];
        Py_INCREF(item);
        return item;
    } else if constexpr (code.kind == item_integer) {
        return PyInt_FromLong(read_number<code.size>(p, code_order(oc)));
    } else if constexpr (code.size == 8) {
        uint64_t bits;
        std::memcpy(&bits, p, 8);
        if constexpr (code_order(oc))
            bits = __builtin_bswap64(bits);
        double d;
        std::memcpy(&d, &bits, 8);
        return PyFloat_FromDouble(d);
    } else {
        uint32_t bits;
        std::memcpy(&bits, p, 4);
        if constexpr (code_order(oc))
            bits = __builtin_bswap32(bits);
        float f;
        std::memcpy(&f, &bits, 4);
        return PyFloat_FromDouble(f);
    }
}

// Decodes n items of the order code oc from p into out. False when memory
// is out (out keeps what was made).
template <unsigned char oc>
inline __attribute__((always_inline)) bool decode_items(const unsigned char *p, int32_t n,
                                                       PyObject **out)
{
    constexpr int size = code_size(oc);
    if constexpr (oc == oc_x) {
        return true;
    } else if constexpr (oc == oc_b || oc == oc_c) {
        PyObject *const *table = oc == oc_c ? char_values : byte_values;
        int32_t k = 0;
        for (; k + 4 <= n; k += 4) {
            PyObject *a = table[p[k]];
            PyObject *b = table[p[k + 1]];
            PyObject *c = table[p[k + 2]];
            PyObject *d = table[p[k + 3]];
            Py_INCREF(a);
            Py_INCREF(b);
            Py_INCREF(c);
            Py_INCREF(d);
            out[k] = a;
            out[k + 1] = b;
            out[k + 2] = c;
            out[k + 3] = d;
        }
        for (; k < n; k++) {
            PyObject *item = table[p[k]];
            Py_INCREF(item);
            out[k] = item;
        }
        return true;
    } else {
        for (int32_t k = 0; k < n; k++) {
            PyObject *item = decode_one<oc>(p + static_cast<std::ptrdiff_t>(k) * size);
            if (item == nullptr)
                return false;
            out[k] = item;
        }
        return true;
    }
}

// Decodes a fixed group from p into out: its octets read into one register,
// each field cut from it. False when memory is out (out keeps what was made).
inline __attribute__((always_inline)) bool decode_group(const straight_op *op,
                                                       const straight_field *fields,
                                                       const unsigned char *p, PyObject **out)
{
    uint64_t bits = 0;
    for (int32_t k = 0; k < op->bytes; k++)
        bits = bits << 8 | p[k];
    for (int32_t k = 0; k < op->count; k++) {
        auto v = static_cast<uint32_t>((bits >> fields[k].shift) & fields[k].mask);
        PyObject *item;
        if (v < 256) {
            item = byte_values[v];
            Py_INCREF(item);
        } else {
            item = PyInt_FromLong(static_cast<int32_t>(v));
            if (item == nullptr)
                return false;
        }
        out[k] = item;
    }
    return true;
}

// The items of a run or of a repeated code's copies: n of the order code
// oc, as encode_items. Out of line, so that the single items' code keeps its
// registers.
uint64_t encode_span(unsigned char oc, PyObject *const *items, int32_t n, unsigned char *p);

// Decodes n items of the order code oc from p into out, as decode_items.
bool decode_span(unsigned char oc, const unsigned char *p, int32_t n, PyObject **out);

}  // namespace straight

#endif
