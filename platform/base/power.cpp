// GetSystemPowerStatusEx from sysfs's power-supply class.
#include "base/system.h"

#include "base/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Fills the platform's power status from the text attributes under class/power_supply. A call
// lists the supplies afresh, reads them through attribute and number, and merges them into one
// mains state and one combined battery. Unreadable numbers travel as -1 until the end, where
// another source stands in or the platform's unknown markers are stored.
std::string sysfs_root()
{
    const char *root = std::getenv("KESTRUNE_SYSFS_ROOT");
    return root != nullptr && *root != 0 ? root : "/sys";
}

// A sysfs attribute is one page at most.
const size_t attribute_limit = 4096;

// The first line of a sysfs attribute, or "" when it cannot be read. Only a
// regular file is read, as sysfs's attributes are: what else may stand
// there (a FIFO, a device) is not opened, and the open never waits.
std::string attribute(const std::string &supply, const char *name)
{
    std::string path = supply + "/" + name;
    std::string text;
    struct stat st;
    int fd = -1;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[attribute_limit];
        size_t got = 0;
        while (got < sizeof buffer) {
            ssize_t n = read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.assign(buffer, got);
    }
    if (fd >= 0)
        close(fd);
    size_t end = text.find('\n');
    if (end != std::string::npos)
        text.erase(end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A non-negative number attribute, or -1.
long long number(const std::string &supply, const char *name)
{
    std::string text = attribute(supply, name);
    // Only plain digits pass, so "-5" reads as -1. Eighteen digits fit a long long, which keeps
    // atoll in range.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos
        || text.size() > 18)
        return -1;
    return std::atoll(text.c_str());
}

struct battery {
    long long capacity;  // percent, or -1
    long long now;       // energy (uWh) or charge (uAh), or -1
    long long full;
    long long rate;      // power (uW) or current (uA), or -1
    std::string status;
};

bool read_battery(const std::string &supply, battery *out)
{
    // Batteries of devices (a mouse, a headset) are not the system's.
    if (attribute(supply, "scope") == "Device")
        return false;
    out->capacity = number(supply, "capacity");
    out->status = attribute(supply, "status");
    out->now = number(supply, "energy_now");
    out->full = number(supply, "energy_full");
    out->rate = number(supply, "power_now");
    // Amounts and rate switch together, so that energy is divided by power and charge by current.
    // A full value of 0 counts as missing, as it is later a divisor.
    if (out->now < 0 || out->full <= 0) {
        out->now = number(supply, "charge_now");
        out->full = number(supply, "charge_full");
        out->rate = number(supply, "current_now");
    }
    if (out->capacity > 100)
        out->capacity = 100;
    return true;
}

DWORD seconds(long long amount, long long rate)
{
    if (amount < 0 || rate <= 0)
        return BATTERY_LIFE_UNKNOWN;
    // Amount over hourly rate gives hours: 40000000 uWh at 10000000 uW make 14400 seconds. Results
    // too large for the field stop one below the unknown marker, so they still read as known.
    long long value = amount * 3600 / rate;
    return value >= 0xFFFFFFFFll ? BATTERY_LIFE_UNKNOWN - 1 : static_cast<DWORD>(value);
}

// The supplies of the power-supply class, in name order: whether mains power
// is on (1), off (0) or not known (-1), and the system's batteries.
void read_supplies(int &mains, std::vector<battery> &batteries)
{
    std::string folder = sysfs_root() + "/class/power_supply";
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    mains = -1;
    for (const std::string &name : names) {
        std::string supply = folder + "/" + name;
        std::string type = attribute(supply, "type");
        if (type == "Mains") {
            long long online = number(supply, "online");
            if (online >= 0)
                mains = mains == 1 || online > 0 ? 1 : 0;
        } else if (type == "Battery") {
            battery b;
            if (read_battery(supply, &b))
                batteries.push_back(b);
        }
    }
}

// Several batteries count as one: their amounts and rates add up, while
// every battery tells them.
struct batteries_total {
    long long now, full, rate;
    bool amounts, rates, charging, discharging;
};

batteries_total add_up(const std::vector<battery> &batteries)
{
    long long now = 0, full = 0, rate = 0;
    bool amounts = true, rates = true, charging = false, discharging = false;
    for (const battery &b : batteries) {
        amounts = amounts && b.now >= 0 && b.full > 0;
        rates = rates && b.rate >= 0;
        if (amounts) {
            now += b.now;
            full += b.full;
        }
        if (rates)
            rate += b.rate;
        charging = charging || b.status == "Charging";
        discharging = discharging || b.status == "Discharging";
    }
    return batteries_total{now, full, rate, amounts, rates, charging, discharging};
}

// The charge left in percent, or -1: one battery's own capacity where it
// tells it, else the added amounts.
long long charge_percent(const std::vector<battery> &batteries, const batteries_total &total)
{
    long long now = total.now, full = total.full;
    long long percent = total.amounts ? std::min(100ll, now * 100 / full) : batteries[0].capacity;
    if (batteries.size() == 1 && batteries[0].capacity >= 0)
        percent = batteries[0].capacity;
    return percent;
}

// Mains power as the supplies tell it, else as the batteries' state shows.
BYTE line_status(int mains, const std::vector<battery> &batteries, const batteries_total &total)
{
    if (mains >= 0)
        return static_cast<BYTE>(mains);
    if (total.discharging)
        return AC_LINE_OFFLINE;
    if (total.charging || batteries[0].status == "Full")
        return AC_LINE_ONLINE;
    return AC_LINE_UNKNOWN;
}

// The battery's flag for a charge of `percent` (0 to 100).
BYTE battery_flag(long long percent, bool charging)
{
    BYTE flag = 0;
    if (percent > 66)
        flag = BATTERY_FLAG_HIGH;
    else if (percent < 5)
        flag = BATTERY_FLAG_LOW | BATTERY_FLAG_CRITICAL;
    else if (percent < 33)
        flag = BATTERY_FLAG_LOW;
    if (charging)
        flag |= BATTERY_FLAG_CHARGING;
    return flag;
}

}  // namespace

BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX *status, BOOL)
{
    if (status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int mains = -1;
    std::vector<battery> batteries;
    read_supplies(mains, batteries);

    status->BackupBatteryFlag = BATTERY_FLAG_NO_BATTERY;
    status->BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    status->BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status->BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    status->BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    status->BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    if (batteries.empty()) {
        // A machine without a battery runs on mains.
        status->ACLineStatus = mains == 0 ? AC_LINE_OFFLINE : AC_LINE_ONLINE;
        status->BatteryFlag = BATTERY_FLAG_NO_BATTERY;
        status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
        return TRUE;
    }

    batteries_total total = add_up(batteries);
    long long percent = charge_percent(batteries, total);
    status->ACLineStatus = line_status(mains, batteries, total);
    if (percent < 0) {
        status->BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
        status->BatteryFlag = total.charging ? BATTERY_FLAG_CHARGING : BATTERY_FLAG_UNKNOWN;
    } else {
        status->BatteryLifePercent = static_cast<BYTE>(percent);
        status->BatteryFlag = battery_flag(percent, total.charging);
    }
    // Times are known only while the batteries discharge at a known rate.
    if (total.discharging && status->ACLineStatus != AC_LINE_ONLINE && total.amounts && total.rates) {
        status->BatteryLifeTime = seconds(total.now, total.rate);
        status->BatteryFullLifeTime = seconds(total.full, total.rate);
    }
    return TRUE;
}
