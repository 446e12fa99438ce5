// wsprintfW: the platform's formatter of wide text.
#ifndef KESTRUNE_PLATFORM_WSPRINTF_H
#define KESTRUNE_PLATFORM_WSPRINTF_H

#include "base/wintypes.h"

// Formats into `out`, which the caller sizes; returns the units written,
// terminator not counted. Conversions: %% %c %s %d %i %u %x %X, with the
// flags '-' (left-aligned) and '0' (numbers filled with zeros), in that
// order, a width, a precision (for texts the most characters, 0 meaning
// none; for numbers the fewest, sign included) and the size prefixes h
// (narrow text in the ANSI code page) and l (wide text): %hs is a narrow
// text, %s and %ls wide ones; the prefixes leave numbers, always 32 bits,
// as they are. What is not a conversion is written as the platform writes
// it: its width in spaces, then the character after the '%' part.
KESTRUNE_API int wsprintfW(LPWSTR out, LPCWSTR format, ...);

#endif
