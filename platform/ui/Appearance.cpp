/*
 * Holds the program's one interface style, Light until set, and tells observers of a change once
 * the new style can be read.
 */
#include "ui/Appearance.h"

#include "notify/NotificationCenter.h"
#include <atomic>

namespace Orvex::Appearance {

static std::atomic<InterfaceStyle> s_currentInterfaceStyle { InterfaceStyle::Light };

InterfaceStyle currentInterfaceStyle()
{
    return s_currentInterfaceStyle.load(std::memory_order_relaxed);
}

void setCurrentInterfaceStyle(InterfaceStyle style)
{
    InterfaceStyle previous = s_currentInterfaceStyle.exchange(style, std::memory_order_relaxed);
    // Setting the style that is already current posts nothing.
    if (previous != style)
        NotificationCenter::defaultCenter().post(didChangeNotification, Value(static_cast<int64_t>(previous)));
}

} // namespace Orvex::Appearance
