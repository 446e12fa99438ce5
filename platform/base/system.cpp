// Object store, version and Sleep on Linux.
#include "base/system.h"

#include "base/errors.h"
#include "base/homefolder.h"
#include "base/text.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/statvfs.h>
#include <sys/utsname.h>

namespace {

// Answers the device's system calls from Linux ones: statvfs on the home folder for the store
// sizes, uname for the version, and the monotonic clock for waiting. The two queries check their
// argument first, set the last-error code and return FALSE on failure, and fill the structure only
// once the Linux call has succeeded. Sleep is host_sleep without a stop callback.
DWORD capped(unsigned long long bytes)
{
    return bytes > 2147483647ull ? 2147483647u : static_cast<DWORD>(bytes);
}

// The leading decimal number of `text` from `*at`, moving past it and one
// following separator.
DWORD version_part(const char *text, size_t *at)
{
    unsigned long long value = 0;
    size_t i = *at;
    while (text[i] >= '0' && text[i] <= '9') {
        // Once the value reaches 32 bits' maximum, further digits are skipped but not added, so
        // the 64-bit sum cannot overflow however long the number is.
        if (value < 0xFFFFFFFFull)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        i++;
    }
    if (text[i] == '.')
        i++;
    *at = i;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

}  // namespace

BOOL GetStoreInformation(STORE_INFORMATION *info)
{
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string home = host_home_directory();
    struct statvfs st;
    if (statvfs(home.c_str(), &st) != 0) {
        SetLastError(host_error_from_errno_path(errno, home.c_str()));
        return FALSE;
    }
    // statvfs counts blocks in f_frsize units; f_bsize stands in when that is zero.
    unsigned long long unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    info->dwStoreSize = capped(static_cast<unsigned long long>(st.f_blocks) * unit);
    // f_bavail leaves out the blocks reserved for privileged users.
    info->dwFreeSize = capped(static_cast<unsigned long long>(st.f_bavail) * unit);
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW *info)
{
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct utsname name;
    if (uname(&name) != 0) {
        host_set_last_error_from_errno();
        return FALSE;
    }
    size_t at = 0;
    // The three calls share `at` and must run in this order: "6.1.0-9-amd64" gives 6, 1 and 0,
    // stopping at the dash. A missing part reads 0.
    info->dwMajorVersion = version_part(name.release, &at);
    info->dwMinorVersion = version_part(name.release, &at);
    info->dwBuildNumber = version_part(name.release, &at);
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    std::string service = std::string(name.sysname) + " " + name.release + " " + name.machine;
    host_copy_wide(info->szCSDVersion, sizeof info->szCSDVersion / sizeof info->szCSDVersion[0],
                   host_wide_string(service.c_str()));
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    host_sleep(milliseconds, nullptr, nullptr);
}

bool host_sleep(DWORD milliseconds, bool (*stop)(void *context), void *context)
{
    bool forever = milliseconds == INFINITE;
    // The end is a point on the monotonic clock, so the time spent in
    // signal handlers counts and the clock being set does not.
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += static_cast<time_t>(milliseconds / 1000);
    end.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // One carry is enough, as both parts are below a second: 1500 ms from 10.7 s gives 11 s and
    // 1200000000 ns, which becomes 12.2 s.
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec++;
        end.tv_nsec -= 1000000000L;
    }
    bool stopped = stop != nullptr && stop(context);
    bool done = false;
    while (!stopped && !done) {
        int error;
        if (forever) {
            struct timespec day = {86400, 0};
            error = clock_nanosleep(CLOCK_MONOTONIC, 0, &day, nullptr);
        } else {
            // An absolute end lets an interrupted wait resume without recomputing what is left.
            error = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr);
        }
        // clock_nanosleep returns its error code instead of setting errno.
        if (error == EINTR)
            stopped = stop != nullptr && stop(context);
        else
            done = !forever;
    }
    return !stopped;
}
