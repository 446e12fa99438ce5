// The boundary of a platform function: the standard library's allocation
// failures turned into the platform's out-of-memory code.
//
// The host layer throws nothing of its own, but std::string, std::vector and
// their companions throw std::bad_alloc when memory runs out (and
// std::length_error past their largest size), and no exception may leave a
// platform function: its callers are C API code. A function that builds
// texts or tables whose size comes from its caller runs that work through
// host_no_throw. Only the host layer's own sources include this header; they
// are compiled with exceptions enabled for it (platform/CMakeLists.txt).
#ifndef KESTRUNE_PLATFORM_NOTHROW_H
#define KESTRUNE_PLATFORM_NOTHROW_H

#include "base/errors.h"

#include <new>
#include <stdexcept>

// Runs `work()`: true when it ran to its end, false with
// ERROR_NOT_ENOUGH_MEMORY set when memory ran out on the way (whatever it
// had built is released as the stack unwinds).
template <typename Work>
bool host_no_throw(Work &&work)
{
    try {
        work();
        return true;
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
}

#endif
