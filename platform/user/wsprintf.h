// wsprintfW: the platform's formatter of wide text.
#ifndef KESTRUNE_PLATFORM_WSPRINTF_H
#define KESTRUNE_PLATFORM_WSPRINTF_H

#include "base/wintypes.h"

// Formats into `out`, which the caller sizes; returns the units written,
// terminator not counted. Conversions: %% %c %s %d %i %u %x %X, with the
// flags '-' and '0', a width, a precision for texts, and the size prefixes
// h (narrow text, short) and l (wide text, long): %hs is a narrow text, %s
// and %ls wide ones. An unknown conversion is copied as it stands.
KESTRUNE_API int wsprintfW(LPWSTR out, LPCWSTR format, ...);

#endif
