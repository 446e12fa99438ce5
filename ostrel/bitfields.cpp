// Bit-field groups: integers stored in runs of whole octets, one field after
// another, most significant bit first, across octet boundaries.
#include "ostrel.h"

#include <climits>
#include <cstdint>
#include <cstring>

// Reads every width of the list and returns their sum, or -1 with the error
// set. Widths are 0 or more and within the 32-bit range (the parser refuses
// others); the sum is kept in 64 bits so it cannot overflow.
static long long total_width(PyObject *widths)
{
    long long total = 0;
    Py_ssize_t n = PyList_GET_SIZE(widths);
    for (Py_ssize_t k = 0; k < n; k++) {
        long w = PyInt_AsLong(PyList_GET_ITEM(widths, k));
        if (w == -1 && PyErr_Occurred())
            return -1;
        if (w < 0 || w > INT_MAX) {
            PyErr_SetString(PyExc_ValueError, "bit field width too large");
            return -1;
        }
        total += w;
    }
    if (total % 8 != 0) {
        PyErr_SetString(PyExc_ValueError, "bitfields not octet-aligned");
        return -1;
    }
    return total;
}

PyObject *pack_bitfields(PyObject *widths, PyObject *values, Py_ssize_t start)
{
    Py_ssize_t n = PyList_GET_SIZE(widths);
    if (start + n > PyTuple_GET_SIZE(values)) {
        PyErr_SetString(PyExc_ValueError, "not enough data for bitfields");
        return nullptr;
    }
    long long total = total_width(widths);
    if (total < 0)
        return nullptr;
    if (total / 8 > PY_SSIZE_T_MAX) {
        PyErr_NoMemory();
        return nullptr;
    }
    PyObject *out = PyString_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(total / 8));
    if (out == nullptr)
        return nullptr;
    unsigned char *octets = reinterpret_cast<unsigned char *>(PyString_AS_STRING(out));
    std::memset(octets, 0, static_cast<size_t>(total / 8));

    long long bit = 0;  // index of the next bit in the group's bit stream
    for (Py_ssize_t k = 0; k < n; k++) {
        long w = PyInt_AS_LONG(PyList_GET_ITEM(widths, k));
        long v = PyInt_AsLong(PyTuple_GET_ITEM(values, start + k));
        if (v == -1 && PyErr_Occurred())
            goto fail;
        // A device long is 32 bits: a value beyond that is refused as the
        // device's integer conversion refuses it, never cut down silently.
        if (v > INT32_MAX || v < INT32_MIN) {
            PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
            goto fail;
        }
        if (w < 31 && v >= (1L << w)) {
            PyErr_SetString(PyExc_ValueError, "number too big for specified number of bits");
            goto fail;
        }
        // Bits above bit 31 of the field are 0; the octets are already zero.
        uint32_t bits = static_cast<uint32_t>(v);
        long low = w;
        if (w > 32) {
            bit += w - 32;
            low = 32;
        }
        for (long p = low - 1; p >= 0; p--, bit++) {
            if ((bits >> p) & 1u)
                octets[bit >> 3] |= static_cast<unsigned char>(0x80u >> (bit & 7));
        }
    }
    return out;

fail:
    Py_DECREF(out);
    return nullptr;
}

int unpack_bitfields(PyObject *widths, value_list *result, const unsigned char *data,
                     int position, int length)
{
    long long total = total_width(widths);
    if (total < 0)
        return -1;
    if (position + total / 8 > length) {
        PyErr_SetString(PyExc_ValueError, "not enough data for bitfields");
        return -1;
    }
    // A failure part way (memory) takes back what this group appended.
    Py_ssize_t n = PyList_GET_SIZE(widths);
    Py_ssize_t first = values_count(result);
    long long bit = static_cast<long long>(position) * 8;
    for (Py_ssize_t k = 0; k < n; k++) {
        long w = PyInt_AS_LONG(PyList_GET_ITEM(widths, k));
        // Only the last 32 bits of a field can reach the 32-bit accumulator.
        if (w > 32) {
            bit += w - 32;
            w = 32;
        }
        uint32_t v = 0;
        for (long p = 0; p < w; p++, bit++)
            v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1u);
        if (values_append(result, PyInt_FromLong(static_cast<int32_t>(v))) < 0) {
            values_truncate(result, first);
            return -1;
        }
    }
    return static_cast<int>(position + total / 8);
}
