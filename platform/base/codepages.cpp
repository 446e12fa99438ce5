// The host layer's single-byte code pages: 1252 from its table, Windows' other
// pages from the C library's converters, and the choice of the ANSI code
// page from KESTRUNE_CODEPAGE.
#include "base/codepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace {

const char32_t replacement = 0xFFFD;

// Code page 1252: the bytes 0x80 to 0x9F (the others are Latin-1's own).
// The five the page leaves undefined stand for the C1 controls of the same
// value, both ways, as the platform converts them.
const WCHAR cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

WCHAR cp1252_to_wide(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? cp1252_high[b - 0x80] : b;
}

// Windows' other single-byte code pages, their tables from the C library's
// converters (iconv), made at the first use of each. A byte in 0x80 to 0x9F
// that the page leaves undefined stands for the C1 control of its value,
// both ways, as 1252's do; one above has no character (U+FFFD, or with
// MB_ERR_INVALID_CHARS a failure).
const UINT table_pages[] = {874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};
const size_t table_page_count = sizeof table_pages / sizeof table_pages[0];

byte_table tables[table_page_count];
std::once_flag tables_made[table_page_count];

void make_table(byte_table &table, UINT page)
{
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", page);
    iconv_t to_utf16 = iconv_open("UTF-16LE", name);
    for (int b = 0; b < 256; b++) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char *in_at = &in, *out_at = reinterpret_cast<char *>(out);
        size_t in_left = 1, out_left = sizeof out;
        // The converters of 1255 and 1258 hold a letter back for a mark
        // that may follow: the second call gives it out.
        bool one = to_utf16 != reinterpret_cast<iconv_t>(-1)
                   && iconv(to_utf16, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1)
                   && iconv(to_utf16, nullptr, nullptr, &out_at, &out_left) != static_cast<size_t>(-1)
                   && sizeof out - out_left == 2;
        if (to_utf16 != reinterpret_cast<iconv_t>(-1))
            iconv(to_utf16, nullptr, nullptr, nullptr, nullptr);
        WCHAR unit = static_cast<WCHAR>(out[0] | out[1] << 8);
        table.defined[b] = one || (b >= 0x80 && b < 0xA0) || b < 0x80;
        table.units[b] = one ? unit : b < 0xA0 ? static_cast<WCHAR>(b) : static_cast<WCHAR>(replacement);
    }
    if (to_utf16 != reinterpret_cast<iconv_t>(-1))
        iconv_close(to_utf16);
}

code_page_setting read_code_page_setting(void)
{
    code_page_setting setting = {CP_UTF8, ""};
    const char *profile = std::getenv("KESTRUNE_PROFILE");
    UINT profile_page = profile != nullptr && std::strcmp(profile, "device") == 0 ? 1252 : CP_UTF8;
    const char *value = std::getenv("KESTRUNE_CODEPAGE");
    if (value == nullptr || *value == 0) {
        setting.page = profile_page;
    } else if (std::strcmp(value, "utf-8") == 0) {
        setting.page = CP_UTF8;
    } else if (std::strcmp(value, "1252") == 0) {
        setting.page = 1252;
    } else if (value[0] >= '1' && value[0] <= '9' && std::strlen(value) <= 4
               && std::strspn(value, "0123456789") == std::strlen(value)
               && table_index(static_cast<UINT>(std::atoi(value))) >= 0) {
        setting.page = static_cast<UINT>(std::atoi(value));
    } else {
        setting.page = profile_page;
        std::snprintf(setting.complaint, sizeof setting.complaint,
                      "KESTRUNE_CODEPAGE='%.80s' is not one of utf-8, 1252, 874, 1250 to 1258; using %s", value,
                      profile_page == 1252 ? "1252" : "utf-8");
    }
    return setting;
}

}  // namespace

// The byte of a character in 1252, or -1 when the page has none.
int cp1252_from_wide(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int k = 0; k < 32; k++)
        if (cp1252_high[k] == c)
            return 0x80 + k;
    return -1;
}

long table_index(UINT page)
{
    for (size_t k = 0; k < table_page_count; k++)
        if (table_pages[k] == page)
            return static_cast<long>(k);
    return -1;
}

// The table of a page of table_pages, made once.
const byte_table &table_of(long index)
{
    std::call_once(tables_made[index], [index] { make_table(tables[index], table_pages[index]); });
    return tables[index];
}

// The byte of a unit in a table, or -1 when the page has none.
int table_from_wide(const byte_table &table, WCHAR unit)
{
    if (unit < 0x80)
        return table.units[unit] == unit ? unit : -1;
    for (int b = 0x80; b < 256; b++)
        if (table.defined[b] && table.units[b] == unit)
            return b;
    return -1;
}

const code_page_setting &code_page(void)
{
    static const code_page_setting setting = read_code_page_setting();
    return setting;
}

// The code page a caller names, resolved: CP_UTF8, 1252, or 0 for one this
// layer does not have.
UINT resolve_code_page(UINT code_page_given)
{
    if (code_page_given == CP_ACP || code_page_given == CP_THREAD_ACP)
        return code_page().page;
    return code_page_given == CP_UTF8 || code_page_given == 1252 || table_index(code_page_given) >= 0
               ? code_page_given : 0;
}

// A byte of a single-byte page as a unit; `defined` false for a byte the
// page has no character for.
WCHAR byte_to_wide(UINT page, unsigned char b, bool &defined)
{
    defined = true;
    if (page == 1252)
        return cp1252_to_wide(b);
    const byte_table &table = table_of(table_index(page));
    defined = table.defined[b];
    return table.units[b];
}
