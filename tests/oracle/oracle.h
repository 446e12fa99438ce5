// What every case program of the oracle shares. A case is one source file,
// compiled twice: on Linux against the host layer's headers, and with the
// MinGW-w64 cross compiler against its own Windows headers, to run under
// Wine. Each prints one line per observation,
//     KEY: ret=R err=E out=UNITS
// (the return value, the last-error code after the call, the output buffer
// as hexadecimal code units), and compare.py holds the two outputs line by
// line.
#ifndef KESTRUNE_ORACLE_H
#define KESTRUNE_ORACLE_H

#ifdef _WIN32
#include <windows.h>
#else
#include "base/errors.h"
#include "base/memory.h"
#include "base/text.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A wide literal as the platform's WCHAR text: u"" is UTF-16 on both.
#define W(text) (reinterpret_cast<const WCHAR *>(u"" text))

// Before each call: a last-error code no call sets, so a call that leaves
// the code alone shows it.
const DWORD oracle_untouched = 0x0BADC0DE;

inline void oracle_reset(void)
{
    SetLastError(oracle_untouched);
}

inline std::string oracle_hex(unsigned long long value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", digits, value);
    return text;
}

// Code units, four hexadecimal digits each, apart by spaces.
inline std::string oracle_units(const WCHAR *units, long count)
{
    std::string out;
    for (long i = 0; i < count; i++)
        out += (i ? " " : "") + oracle_hex(static_cast<uint16_t>(units[i]), 4);
    return out;
}

inline std::string oracle_bytes(const char *bytes, long count)
{
    std::string out;
    for (long i = 0; i < count; i++)
        out += (i ? " " : "") + oracle_hex(static_cast<unsigned char>(bytes[i]), 2);
    return out;
}

// One observation: the call's result and the last-error code read now.
inline void oracle_line(const std::string &key, long long ret, const std::string &out = "",
                        const std::string &more = "")
{
    DWORD err = GetLastError();
    std::printf("%s: ret=%lld err=%lu out=%s%s%s\n", key.c_str(), ret, static_cast<unsigned long>(err),
                out.c_str(), more.empty() ? "" : " ", more.c_str());
}

// The result of a call that succeeds, where the platform leaves the
// last-error code unspecified (messages, EndDialog): no code.
inline void oracle_result(const std::string &key, long long ret, const std::string &out = "",
                          const std::string &more = "")
{
    std::printf("%s: ret=%lld out=%s%s%s\n", key.c_str(), ret, out.c_str(), more.empty() ? "" : " ",
                more.c_str());
}

// A value alone (a constant, a helper's result).
inline void oracle_value(const std::string &key, const std::string &value)
{
    std::printf("%s: %s\n", key.c_str(), value.c_str());
}

// The cases' random numbers: xorshift32, the same sequence on both sides
// for one seed (given as the program's first argument).
struct oracle_random {
    uint32_t state;
    uint32_t next(void)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

inline oracle_random oracle_seeded(int argc, char **argv)
{
    uint32_t seed = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1;
    return oracle_random{seed != 0 ? seed : 1};
}

#endif
