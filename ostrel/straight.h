// The straight-line paths of pack and unpack: a program of item codes and
// fixed groups alone (compile.cpp says which, and flattens its steps into
// pieces) is done without the walk. One count check, the result made once at
// its exact size, and every value encoded or decoded in one loop over the
// pieces, with one switch whose every case is a code's loop for the byte
// order, its encoder or decoder inlined, and a group's bits gathered in a
// 64-bit register. Whatever the loop does not expect (a value of the wrong
// type or range, data too short) it leaves to the walk, having run no Python
// code and changed nothing anyone can see, and the walk reports it as it
// does. Inline, as pack and unpack are compiled around them.
#ifndef KESTRUNE_OSTREL_STRAIGHT_H
#define KESTRUNE_OSTREL_STRAIGHT_H

#include "ostrel/ostrel.h"

#include <cstring>

namespace straight {

inline uint64_t field_mask(int32_t width)
{
    return (uint64_t(1) << width) - 1;  // the fields of a fixed group are 0 to 32 bits
}

// ---- a float's bytes ---------------------------------------------------------

// Writes a float value of `size` bytes at p, its host bytes reversed when
// `swap`. False when the value is no float.
template <int size, bool swap>
inline bool encode_float(PyObject *value, unsigned char *p)
{
    if (!PyFloat_Check(value))
        return false;
    double d = PyFloat_AS_DOUBLE(value);
    if constexpr (size == 8) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        if constexpr (swap)
            bits = __builtin_bswap64(bits);
        std::memcpy(p, &bits, 8);
    } else {
        float f = static_cast<float>(d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        if constexpr (swap)
            bits = __builtin_bswap32(bits);
        std::memcpy(p, &bits, 4);
    }
    return true;
}

// The float of `size` bytes at p (a float of 4 widened exactly): a new
// reference, or null with MemoryError set.
template <int size, bool swap>
inline PyObject *decode_float(const unsigned char *p)
{
    if constexpr (size == 8) {
        uint64_t bits;
        std::memcpy(&bits, p, 8);
        if constexpr (swap)
            bits = __builtin_bswap64(bits);
        double d;
        std::memcpy(&d, &bits, 8);
        return PyFloat_FromDouble(d);
    } else {
        uint32_t bits;
        std::memcpy(&bits, p, 4);
        if constexpr (swap)
            bits = __builtin_bswap32(bits);
        float f;
        std::memcpy(&f, &bits, 4);
        return PyFloat_FromDouble(f);
    }
}

// ---- pack -------------------------------------------------------------------

// Encodes n values of code c from items into p, advancing both; `order` is
// big for an integer, swap for a float. False when a value does not fit its
// code.
template <char c, bool order>
inline __attribute__((always_inline)) bool encode_run(PyObject *const *&items, unsigned char *&p,
                                                     int32_t n)
{
    constexpr item_code code = classify_item(c);
    if constexpr (c == 'x') {
        std::memset(p, 0, static_cast<size_t>(n));
        p += n;
    } else {
        int32_t k = 0;
        do {  // a piece has one item at least
            bool ok;
            if constexpr (code.kind == item_float)
                ok = encode_float<code.size, order>(items[k], p + k * code.size);
            else
                ok = encode_item<c>(items[k], p + k * code.size, order);
            if (!ok)
                return false;
        } while (++k < n);
        items += n;
        p += static_cast<int64_t>(n) * code.size;
    }
    return true;
}

// Encodes a fixed group from items into p, advancing both: its fields
// gathered in one register, each at its place, then written out most
// significant octet first.
// False when a value is no int within the device's range, or too big for its
// width.
inline bool encode_group(const int32_t *widths, const straight_piece *piece,
                         PyObject *const *&items, unsigned char *&p)
{
    uint64_t bits = 0;
    int left = piece->bytes * 8;  // bits after the field
    for (int32_t k = 0; k < piece->count; k++) {
        int32_t w = widths[k];
        PyObject *value = items[k];
        if (!PyInt_CheckExact(value))
            return false;
        // Within the signed 32 bits and below 2**w (which a width of 31 or
        // more leaves to the first test); a negative value gives its low bits.
        long v = PyInt_AS_LONG(value);
        uint64_t mask = field_mask(w);
        if (static_cast<uint64_t>(v) - static_cast<uint64_t>(INT32_MIN) > UINT32_MAX
            || v > static_cast<long>(mask))
            return false;
        // Each field put at its place, so that no field waits for the one
        // before it to be shifted.
        left -= w;
        if (w > 0)
            bits |= (static_cast<uint64_t>(v) & mask) << left;
    }
    items += piece->count;
    for (int32_t k = piece->bytes - 1; k >= 0; k--) {
        p[k] = static_cast<unsigned char>(bits);
        bits >>= 8;
    }
    p += piece->bytes;
    return true;
}

// Encodes one piece from items into p, advancing both.
inline __attribute__((always_inline)) bool encode_piece(const program *prog,
                                                       const straight_piece *piece,
                                                       PyObject *const *&items, unsigned char *&p)
{
    int32_t n = piece->count;
    switch (piece->code) {
    case oc_b: return encode_run<'b', false>(items, p, n);
    case oc_c: return encode_run<'c', false>(items, p, n);
    case oc_x: return encode_run<'x', false>(items, p, n);
    case oc_h_little: return encode_run<'h', false>(items, p, n);
    case oc_h_big: return encode_run<'h', true>(items, p, n);
    case oc_l_little: return encode_run<'l', false>(items, p, n);
    case oc_l_big: return encode_run<'l', true>(items, p, n);
    case oc_f_host: return encode_run<'f', false>(items, p, n);
    case oc_f_swapped: return encode_run<'f', true>(items, p, n);
    case oc_d_host: return encode_run<'d', false>(items, p, n);
    case oc_d_swapped: return encode_run<'d', true>(items, p, n);
    default: return encode_group(prog->widths + piece->first_width, piece, items, p);
    }
}

// Encodes every value of the program from items into p, which has its size:
// a repeated code's from its own tuple, which holds at least its copies.
inline bool encode_record(const program *prog, PyObject *const *items, unsigned char *p)
{
    const straight_piece *end = prog->pieces + prog->piece_count;
    for (const straight_piece *piece = prog->pieces; piece != end; piece++) {
        if (!piece->nested) {
            if (!encode_piece(prog, piece, items, p))
                return false;
            continue;
        }
        PyObject *value = *items++;
        if (!PyTuple_Check(value) || PyTuple_GET_SIZE(value) < piece->count)
            return false;
        PyObject *const *copies = &PyTuple_GET_ITEM(value, 0);
        if (!encode_piece(prog, piece, copies, p))
            return false;
    }
    return true;
}

// ---- unpack -----------------------------------------------------------------

// Decodes n values of code c from p into out, advancing both; `order` as
// for encode_run. False when memory is out (MemoryError set).
template <char c, bool order>
inline __attribute__((always_inline)) bool decode_run(const unsigned char *&p, PyObject **&out,
                                                     int32_t n)
{
    constexpr item_code code = classify_item(c);
    if constexpr (c == 'x') {
        p += n;
    } else {
        do {  // a piece has one item at least
            PyObject *item;
            if constexpr (code.kind == item_float)
                item = decode_float<code.size, order>(p);
            else
                item = decode_item<c>(p, order);
            if (!decodes_from_table(code) && item == nullptr)
                return false;
            *out++ = item;
            p += code.size;
        } while (--n > 0);
    }
    return true;
}

// Decodes a fixed group from p into out, advancing both: the octets read
// into one register, each field cut from it. False when memory is out.
inline bool decode_group(const int32_t *widths, const straight_piece *piece,
                         const unsigned char *&p, PyObject **&out)
{
    uint64_t bits = 0;
    for (int32_t k = 0; k < piece->bytes; k++)
        bits = bits << 8 | p[k];
    p += piece->bytes;
    int left = piece->bytes * 8;  // bits not yet cut
    for (int32_t k = 0; k < piece->count; k++) {
        left -= widths[k];
        uint32_t v = left < 64 ? static_cast<uint32_t>((bits >> left) & field_mask(widths[k])) : 0;
        PyObject *item;
        if (v < 256) {
            item = byte_values[v];
            Py_INCREF(item);
        } else {
            item = PyInt_FromLong(static_cast<int32_t>(v));
            if (item == nullptr)
                return false;
        }
        *out++ = item;
    }
    return true;
}

// Decodes one piece from p into out (a repeated code's values into a tuple
// of their own there), advancing both. False when memory is out.
inline __attribute__((always_inline)) bool decode_piece(const program *prog,
                                                       const straight_piece *piece,
                                                       const unsigned char *&p, PyObject **&out)
{
    int32_t n = piece->count;
    switch (piece->code) {
    case oc_b: return decode_run<'b', false>(p, out, n);
    case oc_c: return decode_run<'c', false>(p, out, n);
    case oc_x: return decode_run<'x', false>(p, out, n);
    case oc_h_little: return decode_run<'h', false>(p, out, n);
    case oc_h_big: return decode_run<'h', true>(p, out, n);
    case oc_l_little: return decode_run<'l', false>(p, out, n);
    case oc_l_big: return decode_run<'l', true>(p, out, n);
    case oc_f_host: return decode_run<'f', false>(p, out, n);
    case oc_f_swapped: return decode_run<'f', true>(p, out, n);
    case oc_d_host: return decode_run<'d', false>(p, out, n);
    case oc_d_swapped: return decode_run<'d', true>(p, out, n);
    default: return decode_group(prog->widths + piece->first_width, piece, p, out);
    }
}

// The values of the program from p, which holds all the bytes it takes,
// into out[0 .. top_values). False when memory is out (MemoryError set; out
// keeps what was made, nulls for the rest).
inline bool decode_record(const program *prog, const unsigned char *p, PyObject **out)
{
    const straight_piece *end = prog->pieces + prog->piece_count;
    for (const straight_piece *piece = prog->pieces; piece != end; piece++) {
        if (!piece->nested) {
            if (!decode_piece(prog, piece, p, out))
                return false;
            continue;
        }
        PyObject *nested = PyTuple_New(piece->code == oc_x ? 0 : piece->count);
        if (nested == nullptr)
            return false;
        *out++ = nested;
        PyObject **items = &PyTuple_GET_ITEM(nested, 0);
        if (!decode_piece(prog, piece, p, items))
            return false;
    }
    return true;
}

}  // namespace straight

// pack of a program that can run straight (straight_pack). When the values
// are all there and each fits its item, sets *done and returns the record,
// or null with MemoryError set. Otherwise returns null with *done false and
// nothing set or changed: the walk is to run the call.
inline PyObject *pack_straight(const program *prog, PyObject *values, bool *done)
{
    if (PyTuple_GET_SIZE(values) < prog->top_values)
        return nullptr;
    PyObject *const *items = &PyTuple_GET_ITEM(values, 0);
    auto size = static_cast<Py_ssize_t>(prog->size_hint);
    if (size <= 1) {
        // The runtime's own strings of no or one character, made by no one.
        unsigned char octet = 0;
        if (!straight::encode_record(prog, items, &octet))
            return nullptr;
        *done = true;
        return PyString_FromStringAndSize(reinterpret_cast<char *>(&octet), size);
    }
    PyObject *result = PyString_FromStringAndSize(nullptr, size);
    if (result != nullptr
        && !straight::encode_record(prog, items,
                                    reinterpret_cast<unsigned char *>(PyString_AS_STRING(result)))) {
        Py_DECREF(result);
        return nullptr;
    }
    *done = true;
    return result;
}

// unpack of a program that can run straight (straight_unpack) from the
// bytes of a string. When the bytes are all there, sets *done, advances
// *position past the record and returns its values as a new tuple, or null
// with MemoryError set. Otherwise returns null with *done false and nothing
// set: the walk is to run the call.
inline PyObject *unpack_straight(const program *prog, const char *data, int length, int *position,
                                 bool *done)
{
    // (A format without items reads nothing, wherever the offset is.)
    if (prog->step_count > 0 && static_cast<int64_t>(length) - *position < prog->size_hint)
        return nullptr;
    *done = true;
    PyObject *tuple = PyTuple_New(prog->top_values);
    if (tuple != nullptr
        && !straight::decode_record(prog, reinterpret_cast<const unsigned char *>(data) + *position,
                                    &PyTuple_GET_ITEM(tuple, 0)))
        Py_CLEAR(tuple);
    *position += static_cast<int>(prog->size_hint);
    return tuple;
}

#endif
