#include "ui/Appearance.h"

#include <atomic>

namespace Orvex::Appearance {

static std::atomic<InterfaceStyle> s_currentInterfaceStyle { InterfaceStyle::Light };

InterfaceStyle currentInterfaceStyle()
{
    return s_currentInterfaceStyle.load(std::memory_order_relaxed);
}

void setCurrentInterfaceStyle(InterfaceStyle style)
{
    s_currentInterfaceStyle.store(style, std::memory_order_relaxed);
}

} // namespace Orvex::Appearance
