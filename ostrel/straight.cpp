// The runs of the straight paths (straight.h): the loop over the items of
// one code, for each code, out of the line of pack's and unpack's single
// items.
#include "ostrel/straight.h"

namespace straight {

// Turns an order code known only at run time into a template argument, so the item's size, type
// test and byte order are settled before the loop starts. Encoding gives back a range word,
// decoding a success flag. Neither direction checks the length of its buffers, so callers do that
// first.
uint64_t encode_span(unsigned char oc, PyObject *const *items, int32_t n, unsigned char *p)
{
    switch (oc) {
    case oc_b: return encode_items<oc_b>(items, n, p);
    case oc_c: return encode_items<oc_c>(items, n, p);
    // Reads no items: n zero bytes are written and the range stays all ones.
    case oc_x: return encode_items<oc_x>(items, n, p);
    // An int of 2**31 - 1 leaves the range all ones; 2**31 makes it 0, the same as a refused
    // value, and in_range fails.
    case oc_h_little: return encode_items<oc_h_little>(items, n, p);
    case oc_h_big: return encode_items<oc_h_big>(items, n, p);
    case oc_l_little: return encode_items<oc_l_little>(items, n, p);
    case oc_l_big: return encode_items<oc_l_big>(items, n, p);
    case oc_f_host: return encode_items<oc_f_host>(items, n, p);
    case oc_f_swapped: return encode_items<oc_f_swapped>(items, n, p);
    case oc_d_host: return encode_items<oc_d_host>(items, n, p);
    case oc_d_swapped: return encode_items<oc_d_swapped>(items, n, p);
    // The caller must pass one of the codes above; any other is undefined behaviour.
    default: __builtin_unreachable();
    }
}

bool decode_span(unsigned char oc, const unsigned char *p, int32_t n, PyObject **out)
{
    switch (oc) {
    case oc_b: return decode_items<oc_b>(p, n, out);
    case oc_c: return decode_items<oc_c>(p, n, out);
    // Touches neither p nor out, so unpack's empty nested tuple is fine here.
    case oc_x: return decode_items<oc_x>(p, n, out);
    case oc_h_little: return decode_items<oc_h_little>(p, n, out);
    case oc_h_big: return decode_items<oc_h_big>(p, n, out);
    case oc_l_little: return decode_items<oc_l_little>(p, n, out);
    case oc_l_big: return decode_items<oc_l_big>(p, n, out);
    case oc_f_host: return decode_items<oc_f_host>(p, n, out);
    case oc_f_swapped: return decode_items<oc_f_swapped>(p, n, out);
    case oc_d_host: return decode_items<oc_d_host>(p, n, out);
    case oc_d_swapped: return decode_items<oc_d_swapped>(p, n, out);
    default: __builtin_unreachable();
    }
}

}  // namespace straight
