// Text conversion between UTF-16 and the layer's code pages (UTF-8 and
// the single-byte pages of codepages.cpp).
#include "base/text.h"

#include "base/codepages.h"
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
// surrogate yields U+FFFD and sets `invalid`.
char32_t next_from_utf16(const WCHAR *text, size_t length, size_t &i, bool &invalid)
{
    char32_t c = host_utf16_next(text, length, i);
    if (c >= 0xD800 && c <= 0xDFFF) {
        invalid = true;
        return replacement;
    }
    return c;
}

char32_t next_from_utf16(const WCHAR *text, size_t length, size_t &i)
{
    bool invalid = false;
    return next_from_utf16(text, length, i, invalid);
}

// Decodes one code point from UTF-8 at text[i], advancing i; a malformed
// sequence yields U+FFFD and sets `invalid`.
char32_t next_from_utf8(const unsigned char *text, size_t length, size_t &i, bool &invalid)
{
    unsigned char b = text[i];
    if (b < 0x80) {
        i++;
        return b;
    }
    // The lead byte, how many continuation bytes it takes, and the range of
    // the first of them (narrower after E0, ED, F0 and F4, which keeps out
    // overlong forms, surrogates and values past U+10FFFF).
    size_t extra;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        c = b & 0x0F;
        low = b == 0xE0 ? 0xA0 : low;
        high = b == 0xED ? 0x9F : high;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        c = b & 0x07;
        low = b == 0xF0 ? 0x90 : low;
        high = b == 0xF4 ? 0x8F : high;
    } else {
        i++;
        invalid = true;
        return replacement;
    }
    // A malformed sequence is one U+FFFD for the lead byte and the
    // continuation bytes that follow it, as the platform reads it: a first
    // continuation byte out of the lead's range is taken with the lead.
    size_t taken = 1;
    bool whole = true;
    for (; taken <= extra; taken++) {
        unsigned char t = i + taken < length ? text[i + taken] : 0;
        if (t < 0x80 || t > 0xBF) {
            whole = false;
            break;
        }
        if (taken == 1 && (t < low || t > high)) {
            whole = false;
            taken++;
            break;
        }
        c = (c << 6) | (t & 0x3F);
    }
    i += taken;
    if (!whole) {
        invalid = true;
        return replacement;
    }
    return c;
}

char32_t next_from_utf8(const unsigned char *text, size_t length, size_t &i)
{
    bool invalid = false;
    return next_from_utf8(text, length, i, invalid);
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

// Where a conversion writes: every unit is counted, and pieces are written
// while they fit; the first that does not fit ends the writing.
template <typename Unit>
struct sink {
    Unit *out;
    size_t room;
    size_t size;
    bool full;

    void put(const Unit *piece, size_t n)
    {
        if (out != nullptr && !full && size + n <= room)
            std::memcpy(out + size, piece, n * sizeof(Unit));
        else if (out != nullptr)
            full = true;
        size += n;
    }
};

// The outcome of a conversion: the units written or needed, or 0 with the
// code of its failure.
template <typename Unit>
int conversion_result(const sink<Unit> &to, bool invalid)
{
    if (invalid) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (to.full || to.size > INT_MAX) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return static_cast<int>(to.size);
}

// A byte of the ANSI code page (not UTF-8) as a unit.
WCHAR ansi_to_wide(unsigned char b)
{
    bool defined = true;
    return byte_to_wide(code_page().page, b, defined);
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

UINT GetACP(void)
{
    return code_page().page;
}

const char *host_code_page_complaint(void)
{
    return code_page().complaint[0] != 0 ? code_page().complaint : nullptr;
}

LPWSTR host_wide_from_ansi(const char *text, size_t length)
{
    if (code_page().page == CP_UTF8)
        return host_wide_from_utf8(text, length);
    if (length >= SIZE_MAX / sizeof(WCHAR)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPWSTR block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (length + 1) * sizeof(WCHAR)));
    if (block == nullptr)
        return nullptr;
    for (size_t i = 0; i < length; i++)
        block[i] = ansi_to_wide(static_cast<unsigned char>(text[i]));
    block[length] = 0;
    return block;
}

std::u16string host_wide_from_ansi_string(const char *text)
{
    if (text == nullptr || code_page().page == CP_UTF8)
        return host_wide_string(text);
    std::u16string out;
    for (const char *p = text; *p != 0; p++)
        out += ansi_to_wide(static_cast<unsigned char>(*p));
    return out;
}

int WideCharToMultiByte(UINT code_page_given, DWORD flags, LPCWSTR wide, int cch, LPSTR narrow, int bytes,
                        LPCSTR default_char, BOOL *used_default)
{
    UINT page = resolve_code_page(code_page_given);
    if (page == 0 || wide == nullptr || cch == 0 || bytes < 0 || (bytes > 0 && narrow == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t length = cch < 0 ? host_wcslen(wide) + 1 : static_cast<size_t>(cch);
    sink<char> to = {narrow, static_cast<size_t>(bytes), 0, false};
    bool invalid = false, used = false;
    char fallback = default_char != nullptr ? default_char[0] : '?';
    for (size_t i = 0; i < length;) {
        if (page == CP_UTF8) {
            char piece[4];
            to.put(piece, put_utf8(piece, next_from_utf16(wide, length, i, invalid)));
            continue;
        }
        // One unit at a time: a surrogate, paired or not, has no byte.
        WCHAR unit = wide[i++];
        int byte = page == 1252 ? cp1252_from_wide(unit) : table_from_wide(table_of(table_index(page)), unit);
        char piece = static_cast<char>(byte);
        if (byte < 0) {
            piece = fallback;
            used = true;
        }
        to.put(&piece, 1);
    }
    if (used_default != nullptr)
        *used_default = used ? TRUE : FALSE;
    return conversion_result(to, invalid && page == CP_UTF8 && (flags & WC_ERR_INVALID_CHARS) != 0);
}

int MultiByteToWideChar(UINT code_page_given, DWORD flags, LPCSTR narrow, int bytes, LPWSTR wide, int cch)
{
    UINT page = resolve_code_page(code_page_given);
    if (page == 0 || narrow == nullptr || bytes == 0 || cch < 0 || (cch > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS))
        != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    size_t length = bytes < 0 ? std::strlen(narrow) + 1 : static_cast<size_t>(bytes);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(narrow);
    // A byte a single-byte page leaves undefined fails MB_ERR_INVALID_CHARS
    // before anything is written, as the platform fails it.
    if (page != CP_UTF8 && (flags & MB_ERR_INVALID_CHARS) != 0) {
        for (size_t i = 0; i < length; i++) {
            bool defined = true;
            byte_to_wide(page, p[i], defined);
            if (!defined) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
        }
    }
    sink<WCHAR> to = {wide, static_cast<size_t>(cch), 0, false};
    bool invalid = false;
    for (size_t i = 0; i < length;) {
        // Unit by unit: a pair's first half is written where only it fits,
        // as the platform writes it.
        WCHAR piece[2];
        size_t units = 1;
        bool defined = true;
        if (page == CP_UTF8)
            units = put_utf16(piece, next_from_utf8(p, length, i, invalid));
        else
            piece[0] = byte_to_wide(page, p[i++], defined);
        invalid = invalid || !defined;
        for (size_t k = 0; k < units; k++)
            to.put(piece + k, 1);
    }
    return conversion_result(to, invalid && (flags & MB_ERR_INVALID_CHARS) != 0);
}
