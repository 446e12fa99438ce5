// Code pages: MultiByteToWideChar and WideCharToMultiByte for UTF-8 and
// 1252 (and CP_ACP, which the oracle runs as 1252 on both sides): every byte
// and every UTF-16 unit, flags, the default character and its report of
// use, invalid input, size queries and a buffer too small.
#include "oracle.h"

#include <cstring>

namespace {

const UINT pages[] = {1252, CP_UTF8, CP_ACP};
// Windows' other single-byte pages, which the host layer takes from the C
// library's converters.
const UINT more_pages[] = {874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};

std::string page_name(UINT page)
{
    return page == CP_ACP ? "acp" : page == CP_UTF8 ? "utf8" : std::to_string(page);
}

// One narrow-to-wide call into a buffer of `room` units (0: the size
// query), the buffer filled with 0xAAAA first so that what is written shows.
void to_wide(const std::string &key, UINT page, DWORD flags, const char *text, int bytes, int room)
{
    WCHAR out[64];
    for (WCHAR &u : out)
        u = 0xAAAA;
    oracle_reset();
    int n = MultiByteToWideChar(page, flags, text, bytes, room > 0 ? out : nullptr, room);
    oracle_line(key, n, oracle_units(out, room));
}

void to_narrow(const std::string &key, UINT page, DWORD flags, const WCHAR *text, int units, int room,
               const char *default_char, bool ask_used)
{
    char out[64];
    std::memset(out, 0xAA, sizeof out);
    BOOL used = 7;
    oracle_reset();
    int n = WideCharToMultiByte(page, flags, text, units, room > 0 ? out : nullptr, room, default_char,
                                ask_used ? &used : nullptr);
    oracle_line(key, n, oracle_bytes(out, room), ask_used ? "used=" + std::to_string(used) : "");
}

// Every byte alone, both ways, with and without MB_ERR_INVALID_CHARS; then
// every UTF-16 unit to narrow text (`all_units`; else the page's own and a
// sample of the rest), with the default character, without best fit, and
// with a default character of the caller's.
void every_unit(UINT page, bool units, bool all_units = true)
{
    std::string name = page_name(page);
    for (int b = 0; b < 256; b++) {
        char byte = static_cast<char>(b);
        to_wide(name + ".byte." + oracle_hex(b, 2), page, 0, &byte, 1, 4);
        to_wide(name + ".byte_strict." + oracle_hex(b, 2), page, MB_ERR_INVALID_CHARS, &byte, 1, 4);
    }
    if (!units)
        return;
    // The bytes' units, to tell the units of the page's table from the rest
    // (a byte the page leaves undefined has none).
    bool mapped[65536] = {};
    for (int b = 0; b < 256; b++) {
        char byte = static_cast<char>(b);
        WCHAR unit = 0;
        if (MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) == 1)
            mapped[static_cast<uint16_t>(unit)] = true;
    }
    for (long u = 0; u < 65536; u++) {
        if (!all_units && !mapped[u] && u % 251 != 0)
            continue;
        WCHAR unit = static_cast<WCHAR>(u);
        std::string kind = mapped[u] ? ".mapped." : ".other.";
        std::string at = oracle_hex(static_cast<unsigned long long>(u), 4);
        to_narrow(name + ".unit" + kind + at, page, 0, &unit, 1, 4, nullptr, true);
        to_narrow(name + ".unit_exact" + kind + at, page, WC_NO_BEST_FIT_CHARS, &unit, 1, 4, nullptr, true);
        if (!mapped[u] && u % 97 == 0)
            to_narrow(name + ".unit_default." + at, page, WC_NO_BEST_FIT_CHARS, &unit, 1, 4, "*", true);
    }
}

// UTF-16 units to UTF-8: every unit alone (a lone surrogate included), and
// pairs at the edges of the surrogate ranges.
void utf8_units(void)
{
    for (long u = 0; u < 65536; u++) {
        WCHAR unit = static_cast<WCHAR>(u);
        std::string at = oracle_hex(static_cast<unsigned long long>(u), 4);
        to_narrow("utf8.unit." + at, CP_UTF8, 0, &unit, 1, 4, nullptr, false);
        if (u >= 0xD800 && u <= 0xDFFF)
            to_narrow("utf8.unit_strict." + at, CP_UTF8, WC_ERR_INVALID_CHARS, &unit, 1, 4, nullptr, false);
    }
    const WCHAR pairs[][3] = {
        {0xD800, 0xDC00, 0}, {0xDBFF, 0xDFFF, 0}, {0xD800, 0xDFFF, 0}, {0xDBFF, 0xDC00, 0},
        {0xD800, 0x0041, 0}, {0xDC00, 0xD800, 0}, {0xD800, 0xD800, 0}, {0x0041, 0xDFFF, 0},
    };
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; i++) {
        to_narrow("utf8.pair." + std::to_string(i), CP_UTF8, 0, pairs[i], 2, 16, nullptr, false);
        to_narrow("utf8.pair_strict." + std::to_string(i), CP_UTF8, WC_ERR_INVALID_CHARS, pairs[i], 2, 16,
                  nullptr, false);
    }
}

// Sequences that are not UTF-8, and the edges of those that are.
void utf8_sequences(void)
{
    const char *const sequences[] = {
        "\xC0\x80", "\xC1\xBF", "\xC2\x80", "\xDF\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xE0\xA0\x80",
        "\xED\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF",
        "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80",
        "\xFF", "\xFE", "\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "a\xC3" "b", "\xE2\x82" "a",
        "\xF0\x9F\x98" "a", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\x80\x80\x80", "\xE2\x82\xAC\x80",
        "\xED\xA0\x80\xED\xB0\x80", "caf\xC3\xA9",
    };
    for (size_t i = 0; i < sizeof sequences / sizeof sequences[0]; i++) {
        int bytes = static_cast<int>(std::strlen(sequences[i]));
        std::string at = std::to_string(i);
        to_wide("utf8.sequence." + at, CP_UTF8, 0, sequences[i], bytes, 16);
        to_wide("utf8.sequence_strict." + at, CP_UTF8, MB_ERR_INVALID_CHARS, sequences[i], bytes, 16);
        to_wide("utf8.sequence_size." + at, CP_UTF8, 0, sequences[i], bytes, 0);
    }
}

// Lengths, size queries, terminators, buffers too small and bad arguments.
void sizes_and_arguments(UINT page)
{
    std::string name = page_name(page) + ".";
    const char *narrow = page == CP_UTF8 ? "caf\xC3\xA9 \xE2\x82\xAC" : "caf\xE9 \x80";
    int bytes = static_cast<int>(std::strlen(narrow));
    const WCHAR *wide = W("caf\u00e9 \u20ac");
    for (int room : {0, 1, 3, 5, 6, 7, 8, 16}) {
        to_wide(name + "to_wide.room_" + std::to_string(room), page, 0, narrow, bytes, room);
        to_wide(name + "to_wide.terminated_room_" + std::to_string(room), page, 0, narrow, -1, room);
        to_narrow(name + "to_narrow.room_" + std::to_string(room), page, 0, wide, 6, room, nullptr, false);
        to_narrow(name + "to_narrow.terminated_room_" + std::to_string(room), page, 0, wide, -1, room,
                  nullptr, false);
    }
    to_wide(name + "to_wide.no_text", page, 0, nullptr, 3, 16);
    to_wide(name + "to_wide.empty", page, 0, narrow, 0, 16);
    to_wide(name + "to_wide.length_minus_2", page, 0, narrow, -2, 16);
    to_wide(name + "to_wide.room_minus_1", page, 0, narrow, bytes, -1);
    to_narrow(name + "to_narrow.no_text", page, 0, nullptr, 3, 16, nullptr, false);
    to_narrow(name + "to_narrow.empty", page, 0, wide, 0, 16, nullptr, false);
    to_narrow(name + "to_narrow.length_minus_2", page, 0, wide, -2, 16, nullptr, false);
    to_narrow(name + "to_narrow.room_minus_1", page, 0, wide, 6, -1, nullptr, false);
    // The default character and its report: UTF-8 takes neither.
    to_narrow(name + "to_narrow.default_char", page, WC_NO_BEST_FIT_CHARS, W("a\u0100"), 2, 16, "#", false);
    to_narrow(name + "to_narrow.used_asked", page, WC_NO_BEST_FIT_CHARS, W("a\u0100"), 2, 16, nullptr, true);
    to_narrow(name + "to_narrow.pair", page, WC_NO_BEST_FIT_CHARS, W("a\U0001F600b"), 4, 16, nullptr, true);
    to_wide(name + "to_wide.pair", page, 0, "a\xF0\x9F\x98\x80" "b", 6, 16);
    to_wide(name + "to_wide.pair_cut", page, 0, "a\xF0\x9F\x98\x80" "b", 6, 2);
    to_narrow(name + "to_narrow.best_fit", page, 0, W("a\u0100\u0101"), 3, 16, "#", true);
    to_narrow(name + "to_narrow.used_asked_mapped", page, 0, W("ab"), 2, 16, nullptr, true);
    to_narrow(name + "to_narrow.default_and_used", page, WC_NO_BEST_FIT_CHARS, W("a\u0100\u0101"), 3, 16,
              "#", true);
    to_narrow(name + "to_narrow.size_query_used", page, WC_NO_BEST_FIT_CHARS, W("a\u0100"), 2, 0, nullptr,
              true);
    to_narrow(name + "to_narrow.small_used", page, WC_NO_BEST_FIT_CHARS, W("\u0100ab"), 3, 2, nullptr,
              true);
    for (DWORD flags : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u, 0x9u}) {
        to_wide(name + "to_wide.flags_" + oracle_hex(flags, 2), page, flags, narrow, bytes, 16);
    }
    for (DWORD flags : {0x20u, 0x40u, 0x80u, 0x200u, 0x400u, 0x480u}) {
        to_narrow(name + "to_narrow.flags_" + oracle_hex(flags, 3), page, flags, wide, 6, 16, nullptr,
                  false);
    }
}

}  // namespace

int main()
{
    oracle_reset();
    oracle_line("acp.GetACP", GetACP());
    for (UINT page : pages) {
        every_unit(page, page == 1252);
        sizes_and_arguments(page);
    }
    for (UINT page : more_pages)
        every_unit(page, true, false);
    utf8_units();
    utf8_sequences();
    to_wide("page_unknown.to_wide", 12345, 0, "ab", 2, 16);
    to_narrow("page_unknown.to_narrow", 12345, 0, W("ab"), 2, 16, nullptr, false);
    return 0;
}
