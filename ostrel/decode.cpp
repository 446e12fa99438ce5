// Decoding item codes into values: the steps of codes of a program, from
// bytes known to be there, for the walk of unpack and its plain path alike.
#include "ostrel.h"

namespace {

// Decodes the items of the step's spans from p straight into out (nothing
// for x); a span has one copy or more. Returns 0, or -1 with MemoryError set
// (out keeps what was made).
inline __attribute__((always_inline)) int decode_step(const program *prog, const step *s,
                                                      const unsigned char *p, PyObject **out)
{
    bool big = prog->big;
    const code_span *end = prog->spans + s->first + s->parts;
    for (const code_span *span = prog->spans + s->first; span != end; span++) {
        int32_t n = span->copies;
        int rc = with_code(span->code, [&](auto tag) {
            constexpr char c = decltype(tag)::value;
            constexpr item_code code = classify_item(c);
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

}  // namespace

PyObject *decode_one(item_code code, const unsigned char *p, bool big)
{
    return with_code(code, [&](auto tag) { return decode_item<decltype(tag)::value>(p, big); });
}

int decode_codes(const program *prog, const step *s, const unsigned char *p, PyObject **out)
{
    return decode_step(prog, s, p, out);
}

int decode_plain(const program *prog, const unsigned char *p, PyObject **out)
{
    for (int32_t k = 0; k < prog->step_count; k++) {
        const step *s = &prog->steps[k];
        PyObject **items = out;
        if (s->op == op_codes) {
            out += s->values;
        } else {
            PyObject *nested = PyTuple_New(s->values);
            if (nested == nullptr)
                return -1;
            *out++ = nested;
            items = &PyTuple_GET_ITEM(nested, 0);
        }
        if (decode_step(prog, s, p, items) < 0)
            return -1;
        p += s->bytes;
    }
    return 0;
}
