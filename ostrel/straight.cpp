// The straight-line paths of pack and unpack: a program of item codes and
// fixed groups alone (compile.cpp says which) is done without the walk. One
// count check, the result made once at its exact size, and every value
// encoded or decoded in one loop over the steps, the codes' encoders and
// decoders inlined into it and a group's bits gathered in a 64-bit
// register. Whatever the loop does not expect (a value of the wrong type or
// range, data too short) it leaves to the walk, having run no Python code
// and changed nothing anyone can see, and the walk reports it as it does.
#include "ostrel/ostrel.h"

#include <cstring>
#include <type_traits>

namespace {

template <bool big>
using order_tag = std::integral_constant<bool, big>;

// Calls f(code_tag<c>(), order_tag<big>()) for a span's order code: the one
// switch of the straight paths, a table over the dense codes, each case its
// own loop with the byte order a constant.
template <typename F>
inline __attribute__((always_inline)) bool with_order_code(unsigned char code, F f)
{
    switch (code) {
    case oc_b:
        return f(code_tag<'b'>(), order_tag<false>());
    case oc_c:
        return f(code_tag<'c'>(), order_tag<false>());
    case oc_h_little:
        return f(code_tag<'h'>(), order_tag<false>());
    case oc_h_big:
        return f(code_tag<'h'>(), order_tag<true>());
    case oc_l_little:
        return f(code_tag<'l'>(), order_tag<false>());
    case oc_l_big:
        return f(code_tag<'l'>(), order_tag<true>());
    case oc_f_little:
        return f(code_tag<'f'>(), order_tag<false>());
    case oc_f_big:
        return f(code_tag<'f'>(), order_tag<true>());
    case oc_d_little:
        return f(code_tag<'d'>(), order_tag<false>());
    case oc_d_big:
        return f(code_tag<'d'>(), order_tag<true>());
    default:
        return f(code_tag<'x'>(), order_tag<false>());
    }
}

// ---- pack -------------------------------------------------------------------

// Encodes a step of single item codes from items into p, which has room for
// its bytes. False when a value does not fit its code.
inline __attribute__((always_inline)) bool encode_codes(const program *prog, const step *s,
                                                       PyObject *const *items, unsigned char *p)
{
    const code_span *end = prog->spans + s->first + s->parts;
    for (const code_span *span = prog->spans + s->first; span != end; span++) {
        bool ok = with_order_code(span->order_code, [&](auto tag, auto order)
                                                        __attribute__((always_inline)) {
            constexpr char c = decltype(tag)::value;
            constexpr bool big = decltype(order)::value;
            constexpr int size = classify_item(c).size;
            int32_t n = span->copies;
            if constexpr (c == 'x') {
                std::memset(p, 0, static_cast<size_t>(n));
                p += n;
            } else {
                do {
                    if (!encode_item<c>(*items++, p, big))
                        return false;
                    p += size;
                } while (--n > 0);
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}

inline uint64_t field_mask(int32_t width)
{
    return (uint64_t(1) << width) - 1;  // widths of a fixed group are 0 to 32
}

// Encodes a fixed group from items into p: its fields gathered in one
// 64-bit register, then written out most significant octet first. False when
// a value is no int within the device's range, or too big for its width.
inline bool encode_group(const program *prog, const step *s, PyObject *const *items,
                         unsigned char *p)
{
    const int32_t *widths = prog->widths + s->first;
    uint64_t bits = 0;
    for (int32_t k = 0; k < s->parts; k++) {
        int32_t w = widths[k];
        PyObject *value = items[k];
        if (!PyInt_CheckExact(value))
            return false;
        long v = PyInt_AS_LONG(value);
        if (v > INT32_MAX || v < INT32_MIN || (w < 31 && v >= (1L << w)))
            return false;
        bits = bits << w | (static_cast<uint32_t>(v) & field_mask(w));
    }
    for (int64_t k = s->bytes - 1; k >= 0; k--) {
        p[k] = static_cast<unsigned char>(bits);
        bits >>= 8;
    }
    return true;
}

// Encodes every value of the program from items into p, which has its size.
inline bool encode_record(const program *prog, PyObject *const *items, unsigned char *p)
{
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        bool ok = s->op == op_codes ? encode_codes(prog, s, items, p)
                                    : encode_group(prog, s, items, p);
        if (!ok)
            return false;
        items += s->op == op_codes ? s->values : s->parts;
        p += s->bytes;
    }
    return true;
}

// ---- unpack -----------------------------------------------------------------

// Decodes a step of item codes (a run, or the copies of a repeated code)
// from p, which holds all its bytes, into out. False when memory is out
// (MemoryError set; out keeps what was made).
inline __attribute__((always_inline)) bool decode_span_codes(const program *prog, const step *s,
                                                            const unsigned char *p, PyObject **out)
{
    const code_span *end = prog->spans + s->first + s->parts;
    for (const code_span *span = prog->spans + s->first; span != end; span++) {
        bool ok = with_order_code(span->order_code, [&](auto tag, auto order)
                                                        __attribute__((always_inline)) {
            constexpr char c = decltype(tag)::value;
            constexpr bool big = decltype(order)::value;
            constexpr item_code code = classify_item(c);
            int32_t n = span->copies;
            if constexpr (c == 'x') {
                p += n;
            } else {
                do {
                    PyObject *item = decode_item<c>(p, big);
                    if (!decodes_from_table(code) && item == nullptr)
                        return false;
                    *out++ = item;
                    p += code.size;
                } while (--n > 0);
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}

// Decodes a fixed group from p into out: the octets read into one 64-bit
// register, each field cut from it.
inline void decode_group(const program *prog, const step *s, const unsigned char *p,
                         PyObject **out)
{
    uint64_t bits = 0;
    for (int64_t k = 0; k < s->bytes; k++)
        bits = bits << 8 | p[k];
    const int32_t *widths = prog->widths + s->first;
    int left = static_cast<int>(s->bytes) * 8;  // bits not yet cut
    for (int32_t k = 0; k < s->parts; k++) {
        left -= widths[k];
        uint32_t v = left < 64 ? static_cast<uint32_t>((bits >> left) & field_mask(widths[k])) : 0;
        PyObject *item = v < 256 ? byte_values[v] : PyInt_FromLong(static_cast<int32_t>(v));
        if (v < 256)
            Py_INCREF(item);
        out[k] = item;
    }
}

// The values of the program from p, which holds all the bytes it takes,
// into out[0 .. top_values). Returns 0, or -1 with MemoryError set (out
// keeps what was made, nulls for the rest).
inline int decode_record(const program *prog, const unsigned char *p, PyObject **out)
{
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        PyObject **items = out;
        if (s->op == op_group) {
            decode_group(prog, s, p, out);
            for (int32_t f = 0; f < s->parts; f++) {
                if (out[f] == nullptr)
                    return -1;
            }
            out += s->parts;
            p += s->bytes;
            continue;
        }
        if (s->op == op_codes) {
            out += s->values;
        } else {  // a repeated code: its values in a nested tuple
            PyObject *nested = PyTuple_New(s->values);
            if (nested == nullptr)
                return -1;
            *out++ = nested;
            items = &PyTuple_GET_ITEM(nested, 0);
        }
        if (!decode_span_codes(prog, s, p, items))
            return -1;
        p += s->bytes;
    }
    return 0;
}

}  // namespace

PyObject *pack_straight(const program *prog, PyObject *values, bool *done)
{
    *done = false;
    if (PyTuple_GET_SIZE(values) < prog->top_values)
        return nullptr;
    PyObject *const *items = &PyTuple_GET_ITEM(values, 0);
    Py_ssize_t size = static_cast<Py_ssize_t>(prog->size_hint);
    if (size <= 1) {
        // The runtime's own strings of no or one character, made by no one.
        unsigned char octet = 0;
        if (!encode_record(prog, items, &octet))
            return nullptr;
        *done = true;
        return PyString_FromStringAndSize(reinterpret_cast<char *>(&octet), size);
    }
    PyObject *result = PyString_FromStringAndSize(nullptr, size);
    if (result == nullptr) {
        *done = true;
        return nullptr;
    }
    if (!encode_record(prog, items, reinterpret_cast<unsigned char *>(PyString_AS_STRING(result)))) {
        Py_DECREF(result);
        return nullptr;
    }
    *done = true;
    return result;
}

PyObject *unpack_straight(const program *prog, const char *data, int length, int *position,
                          bool *done)
{
    // (A format without items reads nothing, wherever the offset is.)
    *done = prog->step_count == 0 || static_cast<int64_t>(length) - *position >= prog->size_hint;
    if (!*done)
        return nullptr;
    PyObject *tuple = PyTuple_New(prog->top_values);
    if (tuple != nullptr
        && decode_record(prog, reinterpret_cast<const unsigned char *>(data) + *position,
                         &PyTuple_GET_ITEM(tuple, 0))
               < 0)
        Py_CLEAR(tuple);
    *position += static_cast<int>(prog->size_hint);
    return tuple;
}
