// Reads the monotonic clock for the display's time limits (monotonic.h).
#include "host/monotonic.h"

#include <time.h>

long long host_monotonic_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
