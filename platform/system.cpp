// Object store, version and Sleep on the host.
#include "system.h"

#include "desktop.h"
#include "errors.h"
#include "text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/statvfs.h>
#include <sys/utsname.h>

namespace {

// Larger sizes stop at 2147483647, which stays positive even when a caller reads it as signed. A
// plain cast would turn a store of 4294967296 bytes into 0.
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
        // Once the value reaches 0xFFFFFFFF it stops growing, so a long run of digits cannot wrap
        // it, yet the digits are still stepped over.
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
    // Block counts are in units of f_frsize; f_bsize stands in when that is zero.
    unsigned long long unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    info->dwStoreSize = capped(static_cast<unsigned long long>(st.f_blocks) * unit);
    // f_bavail leaves out the blocks reserved for privileged users.
    info->dwFreeSize = capped(static_cast<unsigned long long>(st.f_bavail) * unit);
    return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW *info)
{
    // The caller must fill in the size field before the call.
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
    // The three calls share `at`, so their order matters: "5.15.0-91" gives 5, 15 and 0. A part
    // that is absent gives 0.
    info->dwMajorVersion = version_part(name.release, &at);
    info->dwMinorVersion = version_part(name.release, &at);
    info->dwBuildNumber = version_part(name.release, &at);
    info->dwPlatformId = VER_PLATFORM_WIN32_CE;
    std::string service = std::string(name.sysname) + " " + name.release + " " + name.machine;
    std::u16string wide = host_wide_string(service.c_str());
    // At most 127 units are copied, which leaves room for the terminator.
    size_t length = wide.size() < 127 ? wide.size() : 127;
    std::memcpy(info->szCSDVersion, wide.data(), length * sizeof(WCHAR));
    info->szCSDVersion[length] = 0;
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    // An infinite wait never returns; a signal only starts the next day-long sleep early.
    if (milliseconds == INFINITE) {
        for (;;) {
            struct timespec day = {86400, 0};
            nanosleep(&day, nullptr);
        }
    }
    struct timespec left;
    left.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // 1500 ms becomes 1 second and 500000000 nanoseconds.
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal cuts nanosleep short; it reports the time left.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
