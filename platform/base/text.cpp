// UTF-8 / UTF-16 conversion for the host's code pages.
#include "base/text.h"

#include "base/errors.h"
#include "base/memory.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Converts text between UTF-8 and UTF-16 one code point at a time: a next_from function decodes
// and moves the index, and a put function encodes what it gave. The index moves at least one unit
// on bad input too, so the loops over a whole text end. Functions returning allocated blocks
// decode the text twice, first to count and then to write, and rely on both passes giving the same
// code points. The two platform-style calls build the whole result first and copy it out if it
// fits.
const char32_t replacement = 0xFFFD;

// Decodes one code point from UTF-16 at text[i], advancing i; a lone
// surrogate yields U+FFFD.
char32_t next_from_utf16(const WCHAR *text, size_t length, size_t &i)
{
    // host_utf16_next has already joined proper pairs, so a value still in the surrogate range
    // stood alone.
    char32_t c = host_utf16_next(text, length, i);
    return c >= 0xD800 && c <= 0xDFFF ? replacement : c;
}

// Decodes one code point from UTF-8 at text[i], advancing i. A malformed
// sequence yields U+FFFD and consumes one byte.
char32_t next_from_utf8(const unsigned char *text, size_t length, size_t &i)
{
    unsigned char b = text[i];
    int extra;
    char32_t c;
    // 0xC0 and 0xC1 could begin only overlong forms, and 0xF5 upwards only values past U+10FFFF.
    // They fall to the last branch, together with continuation bytes that have no lead.
    if (b < 0x80) {
        i++;
        return b;
    } else if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        c = b & 0x07;
    } else {
        i++;
        return replacement;
    }
    // A sequence cut off by the end is replaced byte by byte: a final E2 82 gives U+FFFD for E2,
    // then another for 82.
    if (i + static_cast<size_t>(extra) >= length) {
        i++;
        return replacement;
    }
    for (int k = 1; k <= extra; k++) {
        unsigned char t = text[i + static_cast<size_t>(k)];
        // Only the lead byte is consumed here, so E2 41 42 gives U+FFFD and then keeps the letters
        // A and B.
        if ((t & 0xC0) != 0x80) {
            i++;
            return replacement;
        }
        c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF))
        || (c >= 0xD800 && c <= 0xDFFF)) {
        i++;
        return replacement;
    }
    i += static_cast<size_t>(extra) + 1;
    return c;
}

size_t utf8_size(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// put_utf8 into a buffer with room for utf8_size(c) bytes; returns that size.
size_t put_utf8(char *out, char32_t c)
{
    size_t size = utf8_size(c);
    if (size == 1) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Filled from the last byte back, six bits at a time. U+20AC has size 3: AC, then 82, and the
    // remaining 2 joins the lead as E2.
    for (size_t k = size - 1; k > 0; k--) {
        out[k] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<char>(lead[size] | c);
    return size;
}

// One code point as one or two UTF-16 units; returns how many.
size_t put_utf16(WCHAR *out, char32_t c)
{
    if (c < 0x10000) {
        out[0] = static_cast<WCHAR>(c);
        return 1;
    }
    // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves 0xF600,
    // giving D83D and DE00.
    c -= 0x10000;
    out[0] = static_cast<WCHAR>(0xD800 + (c >> 10));
    out[1] = static_cast<WCHAR>(0xDC00 + (c & 0x3FF));
    return 2;
}

void put_utf8(std::string &out, char32_t c)
{
    char bytes[4];
    out.append(bytes, put_utf8(bytes, c));
}

bool known_code_page(UINT code_page)
{
    return code_page == CP_ACP || code_page == CP_UTF8;
}

}  // namespace

char32_t host_utf16_next(const WCHAR *text, size_t length, size_t &i)
{
    // The caller must ensure i < length, since the first unit is read unchecked. The second is
    // looked at only when it lies inside the text.
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
    return c;
}

void host_utf16_append(std::u16string &out, char32_t c)
{
    WCHAR units[2];
    out.append(units, put_utf16(units, c));
}

size_t host_copy_wide(WCHAR *out, size_t room, const std::u16string &text)
{
    if (out == nullptr || room == 0)
        return 0;
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return n;
}

size_t host_wcslen(LPCWSTR text)
{
    size_t n = 0;
    while (text[n] != 0)
        n++;
    return n;
}

std::string host_utf8_from_wide(LPCWSTR text, size_t length)
{
    std::string out;
    // A lower bound, as each unit yields at least one byte; other text makes the string grow.
    out.reserve(length);
    for (size_t i = 0; i < length;)
        put_utf8(out, next_from_utf16(text, length, i));
    return out;
}

std::string host_utf8_from_wide(LPCWSTR text)
{
    return text ? host_utf8_from_wide(text, host_wcslen(text)) : std::string();
}

std::u16string host_wide_string(const char *utf8)
{
    std::u16string out;
    if (utf8 == nullptr)
        return out;
    size_t length = std::strlen(utf8);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8);
    for (size_t i = 0; i < length;)
        host_utf16_append(out, next_from_utf8(p, length, i));
    return out;
}

LPWSTR host_wide_from_utf8(const char *text, size_t length)
{
    // Counted first and written straight into the block: a long text needs
    // no second copy, and running out of memory is a null result.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    size_t units = 0;
    // The count must match put_utf16, which writes two units from U+10000 upwards; otherwise the
    // second pass would overrun the block.
    for (size_t i = 0; i < length;)
        units += next_from_utf8(p, length, i) < 0x10000 ? 1 : 2;
    // Keeps (units + 1) * sizeof(WCHAR) from wrapping to a small allocation.
    if (units >= SIZE_MAX / sizeof(WCHAR)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPWSTR block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (units + 1) * sizeof(WCHAR)));
    if (block == nullptr)
        return nullptr;
    size_t at = 0;
    for (size_t i = 0; i < length;)
        at += put_utf16(block + at, next_from_utf8(p, length, i));
    block[at] = 0;
    return block;
}

char *host_utf8_alloc(LPCWSTR text, size_t length, size_t *bytes)
{
    size_t size = 0;
    for (size_t i = 0; i < length;)
        size += utf8_size(next_from_utf16(text, length, i));
    // At SIZE_MAX the extra byte for the terminator would wrap the size to 0, so that case takes
    // the same path as a failed malloc.
    char *block = size < SIZE_MAX ? static_cast<char *>(std::malloc(size + 1)) : nullptr;
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    size_t at = 0;
    for (size_t i = 0; i < length;)
        at += put_utf8(block + at, next_from_utf16(text, length, i));
    block[at] = 0;
    if (bytes != nullptr)
        *bytes = at;
    return block;
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR wide, int cch, LPSTR narrow, int bytes,
                        LPCSTR, BOOL *used_default)
{
    if (!known_code_page(code_page) || wide == nullptr || cch == 0 || cch < -1 || bytes < 0
        || (bytes > 0 && narrow == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 can encode every code point, so no default character is ever used.
    if (used_default != nullptr)
        *used_default = FALSE;
    // With -1 the terminator is converted like any other unit, so "é" needs 3 bytes. With an
    // explicit count no terminator is added.
    size_t length = cch == -1 ? host_wcslen(wide) + 1 : static_cast<size_t>(cch);
    std::string out = host_utf8_from_wide(wide, length);
    // The size is returned as an int, so a longer result cannot be reported.
    if (out.size() > INT_MAX) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (bytes == 0)
        return static_cast<int>(out.size());
    // A buffer that is too small is left untouched, not partly filled.
    if (out.size() > static_cast<size_t>(bytes)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(narrow, out.data(), out.size());
    return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT code_page, DWORD, LPCSTR narrow, int bytes, LPWSTR wide, int cch)
{
    if (!known_code_page(code_page) || narrow == nullptr || bytes == 0 || bytes < -1 || cch < 0
        || (cch > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // As in the other direction, -1 brings the terminator into the result and an explicit count
    // adds none.
    size_t length = bytes == -1 ? std::strlen(narrow) + 1 : static_cast<size_t>(bytes);
    std::u16string out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(narrow);
    for (size_t i = 0; i < length;)
        host_utf16_append(out, next_from_utf8(p, length, i));
    if (out.size() > INT_MAX) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (cch == 0)
        return static_cast<int>(out.size());
    // Both sizes are in UTF-16 units here; the copy below turns them into bytes.
    if (out.size() > static_cast<size_t>(cch)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}
