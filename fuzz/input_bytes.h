// A harness's input read as a stream of bytes; past its end every byte is 0.
#ifndef KESTRUNE_FUZZ_INPUT_BYTES_H
#define KESTRUNE_FUZZ_INPUT_BYTES_H

#include <cstddef>
#include <cstdint>

struct input_bytes {
    const uint8_t *data;
    size_t size;
    size_t at;
};

inline uint8_t next_byte(input_bytes &in)
{
    return in.at < in.size ? in.data[in.at++] : 0;
}

// The next `count` bytes (at most 8) as one number, the first most significant.
inline uint64_t next_number(input_bytes &in, int count)
{
    uint64_t v = 0;
    for (int k = 0; k < count; k++)
        v = v << 8 | next_byte(in);
    return v;
}

#endif
