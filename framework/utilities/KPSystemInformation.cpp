/*
 * Reads the battery once, in the constructor, and works out each other figure again whenever it is
 * asked for. The helpers at the top read small kernel text files and the file system's size.
 * Failures are told by value, not by exception: memory and disk give -1, the uname and host name
 * texts are null, and the uptime is 0.
 */
#include "utilities/KPSystemInformation.h"

#include "fs/Paths.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPSystemInformation,
    b.property<&KPSystemInformation::batteryLevel>("batteryLevel");
    b.property<&KPSystemInformation::pluggedIn>("pluggedIn");
    b.property<&KPSystemInformation::charging>("charging");
    b.property<&KPSystemInformation::fullyCharged>("fullyCharged");
    b.property<&KPSystemInformation::deviceName>("deviceName");
    b.property<&KPSystemInformation::systemName>("systemName");
    b.property<&KPSystemInformation::systemVersion>("systemVersion");
    b.property<&KPSystemInformation::deviceModel>("deviceModel");
    b.property<&KPSystemInformation::systemUptime>("systemUptime");
    b.property<&KPSystemInformation::processorCount>("processorCount");
    b.property<&KPSystemInformation::totalMemory>("totalMemory");
    b.property<&KPSystemInformation::freeMemory>("freeMemory");
    b.property<&KPSystemInformation::totalDiskSpace>("totalDiskSpace");
    b.property<&KPSystemInformation::freeDiskSpace>("freeDiskSpace");
    b.property<&KPSystemInformation::localeIdentifier>("localeIdentifier"))
// clang-format on

namespace {

// The first line of a small kernel file, without trailing spaces. A file that cannot be opened
// gives an empty text, which matches none of the words the callers compare with.
std::string systemInfoLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    return line;
}

// A figure of /proc/meminfo in bytes.
int64_t systemInfoMemory(const char* key)
{
    std::ifstream file("/proc/meminfo");
    std::string name;
    int64_t kilobytes = 0;
    std::string unit;
    // Each line is read as name, number and unit, so the key must include its colon, as in
    // "MemTotal:". A figure of 2048 kB is returned as 2097152.
    while (file >> name >> kilobytes >> unit) {
        if (name == key)
            return kilobytes * 1024;
    }
    return -1;
}

// The size, or the space left to the user, of the file system that holds the data root.
int64_t systemInfoDisk(bool available)
{
    // The data root may not exist yet, so the nearest existing parent is measured in its place. A
    // relative path can run out of parents and become empty; then the root directory is used.
    std::filesystem::path probe(Paths::dataRoot().utf8());
    while (!probe.empty() && !std::filesystem::exists(probe))
        probe = probe.parent_path();
    struct statvfs figures {};
    if (statvfs(probe.empty() ? "/" : probe.c_str(), &figures) != 0)
        return -1;
    // Both block counts are in units of f_frsize, and f_bavail leaves out the blocks reserved for
    // the superuser. 1000 blocks of 4096 bytes give 4096000; widening before the multiplication
    // keeps large disks from overflowing a narrower type.
    return static_cast<int64_t>(available ? figures.f_bavail : figures.f_blocks) * static_cast<int64_t>(figures.f_frsize);
}

} // namespace

KPSystemInformation::KPSystemInformation()
{
    const char* root = std::getenv("ORVEX_SYSFS_ROOT");
    std::filesystem::path supplies = std::filesystem::path(root && *root ? root : "/sys") / "class/power_supply";
    std::error_code error;
    // With the error code given, a directory that cannot be opened yields no entries rather than
    // an exception, and the fields keep their defaults: level -1 and the flags false.
    for (const auto& entry : std::filesystem::directory_iterator(supplies, error)) {
        std::string type = systemInfoLine(entry.path() / "type");
        if (type == "Mains" || type == "USB") {
            if (systemInfoLine(entry.path() / "online") == "1")
                m_pluggedIn = true;
        } else if (type == "Battery" && m_batteryLevel < 0) {
            // The first battery with a readable capacity wins, as later ones are skipped once the
            // level is no longer negative. "57" becomes 0.57, and anything above 100 is held to 1.
            std::string capacity = systemInfoLine(entry.path() / "capacity");
            if (!capacity.empty())
                m_batteryLevel = std::clamp(std::atoi(capacity.c_str()), 0, 100) / 100.0f;
            std::string status = systemInfoLine(entry.path() / "status");
            m_charging = status == "Charging";
            m_fullyCharged = status == "Full";
            // A battery that is charging or full counts as plugged in even if no supply entry
            // reports itself online.
            if (m_charging || m_fullyCharged)
                m_pluggedIn = true;
        }
    }
}

String KPSystemInformation::deviceName() const
{
    // The buffer starts zeroed and its last byte is never offered, so a name cut short still ends
    // in a terminator.
    char name[256] = {};
    return gethostname(name, sizeof(name) - 1) == 0 ? String(name) : String();
}

String KPSystemInformation::systemName() const
{
    utsname names {};
    return uname(&names) == 0 ? String(names.sysname) : String();
}

String KPSystemInformation::systemVersion() const
{
    // This is the kernel's release, not the version of the distribution.
    utsname names {};
    return uname(&names) == 0 ? String(names.release) : String();
}

String KPSystemInformation::deviceModel() const
{
    // The hardware architecture, such as "x86_64", stands for the model.
    utsname names {};
    return uname(&names) == 0 ? String(names.machine) : String();
}

double KPSystemInformation::systemUptime() const
{
    std::ifstream file("/proc/uptime");
    double seconds = 0;
    // The file's first number is the seconds since boot; the second is not read.
    file >> seconds;
    return seconds;
}

int64_t KPSystemInformation::processorCount() const
{
    // The standard library may answer 0 when it cannot tell the count.
    return static_cast<int64_t>(std::thread::hardware_concurrency());
}

int64_t KPSystemInformation::totalMemory() const
{
    return systemInfoMemory("MemTotal:");
}

int64_t KPSystemInformation::freeMemory() const
{
    // MemAvailable also counts memory the kernel could reclaim, such as caches, so it is usually
    // well above MemFree.
    return systemInfoMemory("MemAvailable:");
}

int64_t KPSystemInformation::totalDiskSpace() const
{
    return systemInfoDisk(false);
}

int64_t KPSystemInformation::freeDiskSpace() const
{
    return systemInfoDisk(true);
}

String KPSystemInformation::localeIdentifier() const
{
    // The first variable that is set and not empty wins, in the C library's order of precedence.
    // The encoding is cut off: "de_DE.UTF-8" gives "de_DE", and a value without a dot is kept
    // whole.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value) {
            std::string text(value);
            return String(text.substr(0, text.find('.')));
        }
    }
    return "en_US";
}

String KPSystemInformation::description() const
{
    // The cast truncates, so a half is added first to round to the nearest percent: 0.57 becomes
    // 57.5 and prints as 57%.
    return format("%@ %@ (%@), battery %@", { Value(systemName()), Value(systemVersion()), Value(deviceModel()),
        Value(m_batteryLevel < 0 ? String("none") : format("%d%%", { Value(static_cast<int32_t>(m_batteryLevel * 100 + 0.5f)) })) });
}
