// Narrow and wide text, in the code pages UTF-8 (CP_UTF8), 1252 (Western
// European, the device's ANSI code page) and Windows' other single-byte
// pages (874, 1250 to 1258: their tables from the C library's iconv).
// CP_ACP, the ANSI code page, is 1252 under the device profile and UTF-8
// otherwise, unless the setting KESTRUNE_CODEPAGE (utf-8 or a page's
// number) names it: read once, at its first use.
#ifndef KESTRUNE_PLATFORM_TEXT_H
#define KESTRUNE_PLATFORM_TEXT_H

#include "base/wintypes.h"

#include <string>

// As the platform's functions: a negative `cch` means NUL-terminated,
// terminator included; an output size of 0 asks for the size needed.
// Invalid input (unpaired surrogates, malformed UTF-8: each lead byte with
// the continuation bytes that follow it, or a lone byte) becomes U+FFFD,
// or, with MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS, fails with
// ERROR_NO_UNICODE_TRANSLATION. In 1252 every byte has a character (the
// five the page leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, stand
// for U+0081 and so on, both ways, as such bytes of the other pages do;
// their undefined bytes above 0x9F are invalid input); a character outside
// the page becomes
// the default character (`default_char`'s first byte, else '?') and sets
// `*used_default`. An output too small takes what fits (whole characters of
// narrow text, units of wide text) and fails with ERROR_INSUFFICIENT_BUFFER. Returns the units written (or
// needed), or 0 with the last-error code set.
KESTRUNE_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int cch,
                                     LPSTR narrow, int bytes, LPCSTR default_char,
                                     BOOL *used_default);
KESTRUNE_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR narrow, int bytes,
                                     LPWSTR wide, int cch);

// The ANSI code page: CP_UTF8 or a single-byte page's number.
KESTRUNE_API UINT GetACP(void);
// When KESTRUNE_CODEPAGE names no code page: the warning that says so
// ("KESTRUNE_CODEPAGE='...' is not one of ...; using ..."), for
// the program to show once; otherwise null.
KESTRUNE_API const char *host_code_page_complaint(void);

// The number of UTF-16 units before the terminator (the platform's wcslen).
KESTRUNE_API size_t host_wcslen(LPCWSTR text);
// A NUL-terminated UTF-16 copy of `length` bytes of UTF-8 in a LocalAlloc
// block, or null with the last-error code set.
KESTRUNE_API LPWSTR host_wide_from_utf8(const char *text, size_t length);
// The same for `length` bytes of text in the ANSI code page.
KESTRUNE_API LPWSTR host_wide_from_ansi(const char *text, size_t length);
// A NUL-terminated UTF-8 copy of `length` units of UTF-16 in a malloc block
// (released with free), its size without the terminator in `*bytes`; null,
// with ERROR_NOT_ENOUGH_MEMORY, when memory is exhausted. Never throws: for
// texts whose size comes from a caller.
KESTRUNE_API char *host_utf8_alloc(LPCWSTR text, size_t length, size_t *bytes);

// Conveniences for the host layer's own code.
std::string host_utf8_from_wide(LPCWSTR text);
std::string host_utf8_from_wide(LPCWSTR text, size_t length);
std::u16string host_wide_string(const char *utf8);
// Narrow text in the ANSI code page as UTF-16 (null: empty).
std::u16string host_wide_from_ansi_string(const char *text);

// UTF-16 coding. host_utf16_next reads the code point at text[i] (a
// surrogate pair as one, a lone surrogate as itself) and moves `i` past it;
// host_utf16_append writes one code point (U+0000 to U+10FFFF) as one or two
// units.
char32_t host_utf16_next(const WCHAR *text, size_t length, size_t &i);
void host_utf16_append(std::u16string &out, char32_t c);

// Copies `text` into a caller's buffer of `room` units, cut to room - 1 units
// and terminated; returns the units copied. Nothing is written when `room`
// is 0.
size_t host_copy_wide(WCHAR *out, size_t room, const std::u16string &text);

#endif
