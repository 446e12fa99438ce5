// Narrow and wide text. The device's ANSI code page is UTF-8 on the host:
// CP_ACP and CP_UTF8 both convert between UTF-8 and UTF-16.
#ifndef KESTRUNE_PLATFORM_TEXT_H
#define KESTRUNE_PLATFORM_TEXT_H

#include "base/wintypes.h"

#include <string>

// As the platform's functions: `cch` of -1 means NUL-terminated, terminator
// included; an output size of 0 asks for the size needed. Invalid input
// (unpaired surrogates, malformed UTF-8) becomes U+FFFD. Returns the units
// written (or needed), or 0 with the last-error code set.
KESTRUNE_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int cch,
                                     LPSTR narrow, int bytes, LPCSTR default_char,
                                     BOOL *used_default);
KESTRUNE_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR narrow, int bytes,
                                     LPWSTR wide, int cch);

// The number of UTF-16 units before the terminator (the platform's wcslen).
KESTRUNE_API size_t host_wcslen(LPCWSTR text);
// A NUL-terminated UTF-16 copy of `length` bytes of UTF-8 in a LocalAlloc
// block, or null with the last-error code set.
KESTRUNE_API LPWSTR host_wide_from_utf8(const char *text, size_t length);
// A NUL-terminated UTF-8 copy of `length` units of UTF-16 in a malloc block
// (released with free), its size without the terminator in `*bytes`; null,
// with ERROR_NOT_ENOUGH_MEMORY, when memory is exhausted. Never throws: for
// texts whose size comes from a caller.
KESTRUNE_API char *host_utf8_alloc(LPCWSTR text, size_t length, size_t *bytes);

// Host-side conveniences for the host layer's own code.
std::string host_utf8_from_wide(LPCWSTR text);
std::string host_utf8_from_wide(LPCWSTR text, size_t length);
std::u16string host_wide_string(const char *utf8);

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
