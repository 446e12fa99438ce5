// The monotonic clock that the display's time limits are measured on.
#ifndef KESTRUNE_PLATFORM_MONOTONIC_H
#define KESTRUNE_PLATFORM_MONOTONIC_H

// Milliseconds on the monotonic clock, for the display's time limits.
long long host_monotonic_ms(void);

#endif
