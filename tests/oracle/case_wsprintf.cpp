// wsprintfW: every conversion, flag, width and precision the host layer
// documents (user/wsprintf.h) over edge values, then random well-typed
// formats from the seed.
#include "oracle.h"

#ifndef _WIN32
#include "user/wsprintf.h"
#endif

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Each argument passes in a 64-bit slot, as both platforms' calling
// conventions pass every variable argument of these types: an int is read
// from the slot's low half, a pointer from the whole.
typedef unsigned long long slot;

const WCHAR *const wide_texts[] = {
    W(""), W("a"), W("abc"), W("caf\u00e9"), W("\u20ac\u0100z"), W("a longer text of words"), nullptr,
};
const char *const narrow_texts[] = {
    "", "b", "xyz", "caf\xe9", "\x80\x81\x8d\x8f\x90\x9d\x9f", "narrow text", nullptr,
};
const long long ints[] = {
    0, 1, -1, 7, -7, 42, 255, 256, 32767, 32768, -32768, -32769, 65535, 65536, 1234567, -1234567,
    INT_MAX, INT_MIN, 0x7FFF0000LL, 0x80000000LL, 0xFFFFFFFFLL, 0x12345678,
};
const long long chars[] = {'A', 'z', ' ', '%', 0xE9, 0x80, 0x20AC, 0x100, 0x41 + 0x10000};

std::string narrow_of(const WCHAR *format)
{
    std::string out;
    for (size_t i = 0; format[i] != 0; i++)
        out += static_cast<char>(format[i] < 0x80 ? format[i] : '?');
    return out;
}

void run(const std::string &key, const std::u16string &format, const std::vector<slot> &args)
{
    slot a[6] = {};
    for (size_t i = 0; i < args.size() && i < 6; i++)
        a[i] = args[i];
    WCHAR out[1100];
    for (WCHAR &u : out)
        u = 0xAAAA;
    const WCHAR *f = reinterpret_cast<const WCHAR *>(format.c_str());
    oracle_reset();
    int n = wsprintfW(out, f, a[0], a[1], a[2], a[3], a[4], a[5]);
    long shown = n >= 0 && n < 1024 ? n + 1 : 0;
    oracle_line(key, n, oracle_units(out, shown), "format=" + narrow_of(f));
}

const WCHAR *u16(const char16_t *text)
{
    return reinterpret_cast<const WCHAR *>(text);
}

std::u16string wide(const std::string &ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

slot text_slot(const void *text)
{
    return static_cast<slot>(reinterpret_cast<uintptr_t>(text));
}

// An argument that fits the conversion.
slot argument_for(char conversion, const std::string &size, oracle_random &r)
{
    switch (conversion) {
    case 's':
        return size == "h" ? text_slot(narrow_texts[r.below(7)]) : text_slot(wide_texts[r.below(7)]);
    case 'c':
        return size == "h" ? static_cast<slot>("Az\xe9\x80\x9d"[r.below(5)] & 0xFF)
                           : static_cast<slot>(chars[r.below(sizeof chars / sizeof chars[0])]);
    default:
        return r.below(4) == 0 ? static_cast<slot>(r.next())
                               : static_cast<slot>(ints[r.below(sizeof ints / sizeof ints[0])]);
    }
}

// Every documented form: conversion, size prefix, flags, width, precision.
void every_form(void)
{
    const char conversions[] = {'d', 'i', 'u', 'x', 'X', 'c', 's'};
    const char *const sizes[] = {"", "h", "l"};
    const char *const flags[] = {"", "-", "0", "-0", "0-"};
    const char *const widths[] = {"", "1", "4", "12"};
    oracle_random r = {12345};
    int count = 0;
    for (char c : conversions) {
        for (const char *size : sizes) {
            for (const char *flag : flags) {
                for (const char *width : widths) {
                    for (const char *precision : {"", ".0", ".2", ".10"}) {
                        std::string form = std::string("%") + flag + width + precision + size + c;
                        for (int k = 0; k < 4; k++) {
                            std::vector<slot> args = {argument_for(c, size, r)};
                            run("form." + std::to_string(count++), wide("[" + form + "]"), args);
                        }
                    }
                }
            }
        }
    }
    // Each edge value through each integer conversion.
    for (char c : {'d', 'u', 'x', 'X'})
        for (long long v : ints)
            run("edge." + std::to_string(count++), wide(std::string("<%") + c + "|%h" + c + "|%l" + c + ">"),
                {static_cast<slot>(v), static_cast<slot>(v), static_cast<slot>(v)});
    for (const WCHAR *t : wide_texts)
        run("edge." + std::to_string(count++), wide("<%s|%ls|%5.2s>"), {text_slot(t), text_slot(t), text_slot(t)});
    for (const char *t : narrow_texts)
        run("edge." + std::to_string(count++), wide("<%hs|%-6hs|%.3hs>"), {text_slot(t), text_slot(t), text_slot(t)});
    // Text around and between conversions, a lone and a doubled percent
    // sign, and what is no conversion of the documented set.
    const char *const plain[] = {
        "", "no conversion", "100%%", "%%%d%%", "a%", "%", "%5%", "%-%", "%y", "%hy", "%l", "%h",
        "%d%d%d", "x%cy", "%012x", "%-012d", "%0-5d|", "%.5d", "%8.3x",
    };
    for (const char *p : plain)
        run("plain." + std::to_string(count++), wide(p), {65, 66, 67});
    run("plain.zero_filled_text", wide("%05s|%-05s"), {text_slot(W("ab")), text_slot(W("ab"))});
    // A text longer than desktop Windows formats (1024 units).
    std::u16string long_text(2000, u'x');
    static WCHAR long_out[4096];
    oracle_reset();
    int n = wsprintfW(long_out, u16(u"<%s>"), u16(long_text.c_str()));
    oracle_line("long.text", n);
    // Text beyond Latin-1 in the format itself.
    run("plain.wide_format", u"\u00e9\u20ac %d \u0100", {5});
}

// Random well-typed formats: literal text and one to four conversions,
// each with random flags, width, precision and size prefix.
void random_formats(oracle_random &r, int count)
{
    const char conversions[] = {'d', 'i', 'u', 'x', 'X', 'c', 's', '%'};
    const char16_t literals[] = {u'a', u'Z', u' ', u'-', u'0', u'9', u'.', u'\u00e9', u'\u20ac'};
    for (int n = 0; n < count; n++) {
        std::u16string format;
        std::vector<slot> args;
        int pieces = 1 + static_cast<int>(r.below(4));
        for (int p = 0; p < pieces; p++) {
            for (uint32_t k = r.below(3); k > 0; k--)
                format += literals[r.below(sizeof literals / sizeof literals[0])];
            char c = conversions[r.below(sizeof conversions)];
            format += u'%';
            if (c == '%') {
                format += u'%';
                continue;
            }
            if (r.below(3) == 0)
                format += u'-';
            if (r.below(3) == 0)
                format += u'0';
            if (r.below(2) == 0)
                format += wide(std::to_string(r.below(25)));
            if (r.below(2) == 0)
                format += wide("." + std::to_string(r.below(12)));
            std::string size = r.below(3) == 0 ? "h" : r.below(2) == 0 ? "l" : "";
            format += wide(size);
            format += static_cast<char16_t>(c);
            args.push_back(argument_for(c, size, r));
        }
        run("random." + std::to_string(n), format, args);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    oracle_random r = oracle_seeded(argc, argv);
    every_form();
    random_formats(r, 12000);
    return 0;
}
