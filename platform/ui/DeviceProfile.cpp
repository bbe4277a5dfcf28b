/*
 * Keeps the table of known devices and the one in force. The first call of `current` picks a
 * profile through `setCurrent`, which also updates the main screen's scale; later calls return the
 * stored one.
 */
#include "ui/DeviceProfile.h"

#include "image/Screen.h"
#include <cstdlib>
#include <mutex>

namespace Orvex {

namespace {

// Guards `s_currentProfile`, which points into the table of `all` and is never reset to null once
// set.
std::mutex s_profileLock;
const DeviceProfile* s_currentProfile = nullptr;

} // namespace

const std::vector<DeviceProfile>& DeviceProfile::all()
{
    // Built once and constant, so pointers to its elements stay valid for the rest of the process.
    static const std::vector<DeviceProfile> profiles = {
        { "phone-320", UserInterfaceIdiom::Phone, { 320, 568 }, 2, 2, { 20, 0, 0, 0 } },
        { "phone-375", UserInterfaceIdiom::Phone, { 375, 667 }, 2, 2, { 20, 0, 0, 0 } },
        { "phone-375-zoomed", UserInterfaceIdiom::Phone, { 320, 568 }, 2, 1.71875, { 20, 0, 0, 0 } },
        { "phone-414", UserInterfaceIdiom::Phone, { 414, 736 }, 3, 2.608, { 20, 0, 0, 0 } },
        { "phone-414-zoomed", UserInterfaceIdiom::Phone, { 375, 667 }, 3, 2.88, { 20, 0, 0, 0 } },
        { "tablet-768", UserInterfaceIdiom::Pad, { 768, 1024 }, 2, 2, { 20, 0, 0, 0 } },
        { "tablet-1024", UserInterfaceIdiom::Pad, { 1024, 1366 }, 2, 2, { 24, 0, 20, 0 } },
    };
    return profiles;
}

const DeviceProfile* DeviceProfile::named(const String& name)
{
    for (const DeviceProfile& profile : all()) {
        if (profile.name == name)
            return &profile;
    }
    return nullptr;
}

const DeviceProfile& DeviceProfile::current()
{
    {
        // The lock ends with this block because `setCurrent` below takes the same mutex, which
        // isn't recursive.
        std::lock_guard lock(s_profileLock);
        if (s_currentProfile)
            return *s_currentProfile;
    }
    const char* chosen = std::getenv("ORVEX_DEVICE");
    // An unset or unknown name falls back to an entry that is in the table, so the pointer is set
    // before it is dereferenced below.
    if (!chosen || !setCurrent(String::fromUTF8(chosen)))
        setCurrent("phone-375");
    std::lock_guard lock(s_profileLock);
    return *s_currentProfile;
}

bool DeviceProfile::setCurrent(const String& name)
{
    const DeviceProfile* profile = named(name);
    if (!profile)
        return false;
    {
        std::lock_guard lock(s_profileLock);
        s_currentProfile = profile;
    }
    Screen::setMainScale(profile->scale);
    return true;
}

} // namespace Orvex
