// Bit-field groups: the widths of a group's text, and the integers stored in
// runs of whole octets, one field after another, most significant bit
// first, across octet boundaries. Both directions run one pass over the
// fields with a 64-bit accumulator: whole octets are shifted in or out of
// it, fields are masked out of it.
#include "ostrel/ostrel.h"

#include <climits>
#include <cstring>

namespace {

inline uint32_t low_bits(int32_t width)
{
    return width >= 32 ? 0xffffffffu : (1u << width) - 1;
}

}  // namespace

void widths_init(width_list *widths)
{
    widths->items = widths->first;
    widths->count = 0;
    widths->capacity = static_cast<int32_t>(sizeof widths->first / sizeof widths->first[0]);
}

void widths_release(width_list *widths)
{
    if (widths->items != widths->first)
        PyMem_Free(widths->items);
    widths_init(widths);
}

int parse_bitfield_widths(width_list *widths, const char *fmt, int end, int i,
                          const char **message)
{
    growing array = {widths->items, widths->count, widths->capacity};
    // 64 bits, so that a width past the 32-bit range is seen before it
    // overflows where a long has 32 bits.
    long long width = 0;
    int next = -1;
    for (;;) {
        if (i >= end) {
            *message = "unterminated bitfield description";
            break;
        }
        char c = fmt[i++];
        if (c == ' ' || c == ')') {
            if (!make_room(&array, widths->first, sizeof(int32_t))) {
                next = -2;
                break;
            }
            static_cast<int32_t *>(array.items)[array.count++] = static_cast<int32_t>(width);
            if (c == ')') {
                next = i;
                break;
            }
            width = 0;
        } else if (classify_item(c).kind == item_digit) {
            width = width * 10 + (c - '0');
            if (width > INT_MAX) {
                *message = "bit field width too large";
                break;
            }
        } else {
            *message = "bogus character in bitfield description";
            break;
        }
    }
    widths->items = static_cast<int32_t *>(array.items);
    widths->count = array.count;
    widths->capacity = array.capacity;
    return next;
}

int pack_bitfields(const int32_t *widths, int32_t fields, PyObject *values, Py_ssize_t start,
                   unsigned char *octets)
{
    uint64_t acc = 0;  // the bits not yet written, in its low `pending` bits
    int pending = 0;
    unsigned char *out = octets;
    for (int32_t k = 0; k < fields; k++) {
        int32_t w = widths[k];
        PyObject *value = PyTuple_GET_ITEM(values, start + k);
        long v;
        if (PyInt_CheckExact(value)) {
            v = PyInt_AS_LONG(value);
        } else {
            v = PyInt_AsLong(value);
            if (v == -1 && PyErr_Occurred())
                return -1;
        }
        // A device long is 32 bits: a value beyond that is refused as the
        // device's integer conversion refuses it, never cut down silently.
        if (v > INT32_MAX || v < INT32_MIN) {
            PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
            return -1;
        }
        if (w < 31 && v >= (1L << w)) {
            PyErr_SetString(PyExc_ValueError, "number too big for specified number of bits");
            return -1;
        }
        // Bits above bit 31 of a field are 0: whole octets of them are left
        // as the caller zeroed them.
        int32_t low = w;
        if (w > 32) {
            int64_t zeros = w - 32;
            if (pending + zeros >= 8) {
                if (pending > 0) {
                    *out++ = static_cast<unsigned char>(acc << (8 - pending));
                    zeros -= 8 - pending;
                }
                out += zeros / 8;
                zeros %= 8;
                acc = 0;
                pending = 0;
            }
            acc <<= zeros;
            pending += static_cast<int>(zeros);
            low = 32;
        }
        acc = (acc << low) | (static_cast<uint32_t>(v) & low_bits(low));
        pending += low;
        while (pending >= 8) {
            pending -= 8;
            *out++ = static_cast<unsigned char>(acc >> pending);
        }
    }
    return 0;
}

int unpack_bitfields(const int32_t *widths, int32_t fields, const unsigned char *octets,
                     PyObject **out)
{
    const unsigned char *in = octets;
    uint64_t acc = 0;  // bits read and not yet used, in its low `pending` bits
    int pending = 0;
    for (int32_t k = 0; k < fields; k++) {
        int32_t w = widths[k];
        // Only the last 32 bits of a field reach the 32-bit accumulator of
        // the field; the bits before them are skipped.
        if (w > 32) {
            int64_t skip = w - 32;
            if (skip <= pending) {
                pending -= static_cast<int>(skip);
            } else {
                skip -= pending;
                in += skip / 8;
                pending = 0;
                if (skip % 8 != 0) {
                    acc = *in++;
                    pending = 8 - static_cast<int>(skip % 8);
                }
            }
            w = 32;
        }
        while (pending < w) {
            acc = (acc << 8) | *in++;
            pending += 8;
        }
        pending -= w;
        uint32_t v = static_cast<uint32_t>(acc >> pending) & low_bits(w);
        PyObject *item = v < 256 ? byte_values[v] : nullptr;
        if (item != nullptr) {
            Py_INCREF(item);
        } else {
            item = PyInt_FromLong(static_cast<int32_t>(v));
            if (item == nullptr) {
                for (int32_t j = 0; j < k; j++)
                    Py_CLEAR(out[j]);
                return -1;
            }
        }
        out[k] = item;
    }
    return 0;
}
