// Decoding item codes into values: a step of codes from bytes known to be
// there, for the walk of unpack and for its straight path alike. Inline, as
// unpack's loops are compiled around them.
#ifndef KESTRUNE_OSTREL_DECODE_H
#define KESTRUNE_OSTREL_DECODE_H

#include "ostrel/ostrel.h"

// Decodes a step of item codes (a run, or the copies of a repeated code)
// from p, which holds all its bytes, into out: the step's values (nothing for
// x), in the walk's tuple for a run, in the copies' nested tuple for a
// repeated code. Returns 0, or -1 with MemoryError set (out keeps what was
// made).
inline __attribute__((always_inline)) int decode_codes(const program *prog, const step *s,
                                                      const unsigned char *p, PyObject **out)
{
    bool big = prog->big;
    const code_span *end = prog->spans + s->first + s->parts;
    for (const code_span *span = prog->spans + s->first; span != end; span++) {
        int rc = with_code(span->code, [&](auto tag) {
            constexpr char c = decltype(tag)::value;
            constexpr item_code code = classify_item(c);
            int32_t n = span->copies;
            if constexpr (code.kind == item_pad) {
                p += static_cast<int64_t>(n) * code.size;
            } else {
                do {
                    PyObject *item = decode_item<c>(p, big);
                    if (!decodes_from_table(code) && item == nullptr)
                        return -1;
                    *out++ = item;
                    p += code.size;
                } while (--n > 0);
            }
            return 0;
        });
        if (rc < 0)
            return -1;
    }
    return 0;
}

// The value of one item code at p (not x), a new reference, or null with
// MemoryError set.
inline PyObject *decode_one(item_code code, const unsigned char *p, bool big)
{
    return with_code(code, [&](auto tag) { return decode_item<decltype(tag)::value>(p, big); });
}

#endif
