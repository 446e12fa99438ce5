// The device's system functions: object store, power, version, sleep.
#ifndef KESTRUNE_PLATFORM_SYSTEM_H
#define KESTRUNE_PLATFORM_SYSTEM_H

#include "base/wintypes.h"

#define VER_PLATFORM_WIN32_CE 3
#define INFINITE 0xFFFFFFFFu

#define AC_LINE_OFFLINE 0
#define AC_LINE_ONLINE 1
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu

typedef struct {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
} STORE_INFORMATION;

typedef struct {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
} SYSTEM_POWER_STATUS_EX;

typedef struct {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW;

static_assert(sizeof(STORE_INFORMATION) == 8, "STORE_INFORMATION keeps the device's layout");
static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24, "SYSTEM_POWER_STATUS_EX keeps the device's layout");
static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW keeps the device's layout");

// The file system holding the user's home folder (statvfs), in bytes. A size
// beyond 2147483647 reads 2147483647: scripts receive the fields as signed
// 32-bit integers, and a capped value is truer than a wrapped one.
KESTRUNE_API BOOL GetStoreInformation(STORE_INFORMATION *info);
// From sysfs's power-supply class under the setting KESTRUNE_SYSFS_ROOT
// (default /sys): mains "online", system batteries' capacity, status and
// energy (or charge) and power (or current) for the times. No battery reads
// BatteryFlag 128 and percent 255; unknown times read 0xFFFFFFFF. The machine has
// no backup battery. `update` is accepted and ignored: every call reads anew.
KESTRUNE_API BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX *status, BOOL update);
// The machine's kernel version (major, minor, build from its release), platform
// id 3, and a service text naming the machine's system ("Linux 6.1.0-9-amd64
// x86_64"). dwOSVersionInfoSize must hold sizeof(OSVERSIONINFOW).
KESTRUNE_API BOOL GetVersionExW(OSVERSIONINFOW *info);
// Waits the whole time, across signals; INFINITE waits for ever.
KESTRUNE_API void Sleep(DWORD milliseconds);
// Waits as Sleep does, but asks `stop(context)` first and after each signal
// that interrupts the wait; when it answers true the wait ends at once.
// Returns false when stopped, true when the whole time passed.
KESTRUNE_API bool host_sleep(DWORD milliseconds, bool (*stop)(void *context), void *context);

#endif
