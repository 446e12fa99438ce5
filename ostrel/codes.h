// The item codes of a format: the table of what each character is, and each
// code's encoder and decoder, whose sizes and byte order come from its row.
#ifndef KESTRUNE_OSTREL_CODES_H
#define KESTRUNE_OSTREL_CODES_H

#include <Python.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Nonzero when the host stores multi-byte numbers most significant byte
// first. Written once by initostrel, read-only afterwards.
extern int host_big_endian;

// The values of one byte as unpack gives them, made once by initostrel: the
// integers 0 to 255 (code "b") and the one-character strings (code "c").
extern PyObject *byte_values[256];
extern PyObject *char_values[256];

// What a character of a format is, for both directions: one row per
// character, as the compiler of formats, the item texts of repeated items,
// the size hints and the encoders and decoders below all read it.
// Classifying raises nothing; each direction decides when a character is
// judged.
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

constexpr std::array<item_code, 256> build_item_codes()
{
    std::array<item_code, 256> rows{};
    for (char d = '0'; d <= '9'; d++)
        rows[static_cast<unsigned char>(d)] = {item_digit, 0};
    rows['b'] = {item_integer, 1};
    rows['h'] = {item_integer, 2};
    rows['l'] = {item_integer, 4};
    rows['c'] = {item_char, 1};
    rows['f'] = {item_float, 4};
    rows['d'] = {item_float, 8};
    rows['x'] = {item_pad, 1};
    rows['('] = {item_group, 0};
    rows['['] = {item_function, 0};
    return rows;
}

inline constexpr std::array<item_code, 256> item_codes = build_item_codes();

constexpr item_code classify_item(char c)
{
    return item_codes[static_cast<unsigned char>(c)];
}

// b, c, h, l, f, d and x: the items of a fixed size.
constexpr bool is_item_code(item_kind kind)
{
    return kind >= item_integer && kind <= item_pad;
}

// One number for a code's kind and size, to switch on.
constexpr int layout(item_code code)
{
    return code.kind << 4 | code.size;
}

// The code of a character as a type, for the per-code functions below.
template <char c>
using code_tag = std::integral_constant<char, c>;

// Calls f(code_tag<c>()) for the character c of the code (one of fixed size):
// the one switch over the codes, from which each direction's per-code loops
// are made, so that each loop is compiled for each code.
template <typename F>
inline __attribute__((always_inline)) auto with_code(item_code code, F f)
{
    switch (layout(code)) {
    case layout(classify_item('b')):
        return f(code_tag<'b'>());
    case layout(classify_item('h')):
        return f(code_tag<'h'>());
    case layout(classify_item('l')):
        return f(code_tag<'l'>());
    case layout(classify_item('c')):
        return f(code_tag<'c'>());
    case layout(classify_item('f')):
        return f(code_tag<'f'>());
    case layout(classify_item('d')):
        return f(code_tag<'d'>());
    default:
        return f(code_tag<'x'>());
    }
}

// ---- byte order -----------------------------------------------------------

// An integer of `size` bytes at p in the resolved order, least significant
// byte first when it is L. Four bytes are a signed 32-bit number, fewer an
// unsigned one. The loops are unrolled, so that the compiler makes each
// order one load; both orders are read and one is chosen.
template <int size>
inline long read_number(const unsigned char *p, bool big)
{
    uint32_t high_first = 0;
    uint32_t low_first = 0;
#pragma GCC unroll 8
    for (int k = 0; k < size; k++) {
        high_first = high_first << 8 | p[k];
        low_first |= uint32_t(p[k]) << 8 * k;
    }
    return static_cast<int32_t>(big ? high_first : low_first);
}

template <int size>
inline void write_number(unsigned char *p, uint32_t v, bool big)
{
    if (big) {
#pragma GCC unroll 8
        for (int k = 0; k < size; k++)
            p[k] = static_cast<unsigned char>(v >> 8 * (size - 1 - k));
    } else {
#pragma GCC unroll 8
        for (int k = 0; k < size; k++)
            p[k] = static_cast<unsigned char>(v >> 8 * k);
    }
}

// The bytes of a float (its host representation, 4 or 8 bytes) in the
// resolved order, or the other way: reversed when the order is not the
// host's. Written to p, read from `from`; the two may be the same.
inline void float_bytes_in_order(unsigned char *p, const unsigned char *from, int size, bool big)
{
    bool reverse = big != (host_big_endian != 0);
    if (size == 8) {
        uint64_t bits;
        std::memcpy(&bits, from, 8);
        if (reverse)
            bits = __builtin_bswap64(bits);
        std::memcpy(p, &bits, 8);
    } else {
        uint32_t bits;
        std::memcpy(&bits, from, 4);
        if (reverse)
            bits = __builtin_bswap32(bits);
        std::memcpy(p, &bits, 4);
    }
}

// ---- the values of pack ---------------------------------------------------

// Reads an integer value as the device does: a Python int within the signed
// 32-bit range (a device int is 32 bits; anything else would be a long there).
inline bool int_value(PyObject *value, uint32_t *v)
{
    if (!PyInt_Check(value))
        return false;
    long x = PyInt_AS_LONG(value);
    if (x < INT32_MIN || x > INT32_MAX)
        return false;
    *v = static_cast<uint32_t>(x);
    return true;
}

template <int size>
inline bool float_value(PyObject *value, unsigned char *p, bool big)
{
    if (!PyFloat_Check(value))
        return false;
    double d = PyFloat_AS_DOUBLE(value);
    if (size == 8) {
        std::memcpy(p, &d, 8);
    } else {
        float f = static_cast<float>(d);
        std::memcpy(p, &f, 4);
    }
    float_bytes_in_order(p, p, size, big);
    return true;
}

inline bool char_value(PyObject *value, unsigned char *p)
{
    if (!PyString_Check(value) || PyString_GET_SIZE(value) != 1)
        return false;
    *p = static_cast<unsigned char>(PyString_AS_STRING(value)[0]);
    return true;
}

// ---- each code's encoder and decoder --------------------------------------

// Writes the value of one item of code c at p, which has the row's size in
// bytes. Returns false, setting nothing, when the value has the wrong type
// or range for the code. x takes no value: its byte is 0.
template <char c>
inline bool encode_item(PyObject *value, unsigned char *p, bool big)
{
    constexpr item_code code = classify_item(c);
    if constexpr (code.kind == item_integer) {
        uint32_t v;
        if (!int_value(value, &v))
            return false;
        write_number<code.size>(p, v, big);
        return true;
    } else if constexpr (code.kind == item_float) {
        return float_value<code.size>(value, p, big);
    } else if constexpr (code.kind == item_char) {
        return char_value(value, p);
    } else {
        *p = 0;
        return true;
    }
}

// Codes whose values are the tables made at import: decoding them cannot
// fail.
constexpr bool decodes_from_table(item_code code)
{
    return code.kind == item_char || (code.kind == item_integer && code.size == 1);
}

// The value of one item of code c at p: a new reference, or null with
// MemoryError set. x has no value (null, which no caller asks for).
template <char c>
inline PyObject *decode_item(const unsigned char *p, bool big)
{
    constexpr item_code code = classify_item(c);
    if constexpr (decodes_from_table(code)) {
        PyObject *item = code.kind == item_char ? char_values[p[0]] : byte_values[p[0]];
        Py_INCREF(item);
        return item;
    } else if constexpr (code.kind == item_integer) {
        return PyInt_FromLong(read_number<code.size>(p, big));
    } else if constexpr (code.kind == item_float) {
        // A float of 4 bytes is widened exactly to a double.
        unsigned char bytes[code.size];
        float_bytes_in_order(bytes, p, code.size, big);
        if constexpr (code.size == sizeof(double)) {
            double d;
            std::memcpy(&d, bytes, sizeof d);
            return PyFloat_FromDouble(d);
        } else {
            float f;
            std::memcpy(&f, bytes, sizeof f);
            return PyFloat_FromDouble(f);
        }
    } else {
        return nullptr;
    }
}

#endif
