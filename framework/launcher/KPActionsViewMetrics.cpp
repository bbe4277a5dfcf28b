/*
 * Works out the column count and cell size from the device idiom, screen size, orientation and
 * full-screen state. Nothing is cached, so a result can be out of date after a rotation or resize
 * and callers have to ask again. Where no fixed size applies, `itemSize` divides a screen side by
 * `defaultColumnCount(false)`.
 */
#include "launcher/KPActionsViewMetrics.h"

#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include <algorithm>

using namespace Orvex;

namespace KPActionsViewMetrics {

int64_t defaultColumnCount(bool folder)
{
    const DeviceProfile& device = DeviceProfile::current();
    if (device.idiom != UserInterfaceIdiom::Pad || folder)
        return folder ? 3 : 4;
    // Taking the longer side makes the test independent of orientation.
    bool large = std::max(device.screenSize.width, device.screenSize.height) == 1366;
    if (KPOrvexSupport::orvexSupport()->isInterfaceOrientationLandscape())
        return large ? 8 : 6;
    return large ? 5 : 4;
}

Size itemSize(bool folder)
{
    const DeviceProfile& device = DeviceProfile::current();
    RefPtr<KPOrvexSupport> support = KPOrvexSupport::orvexSupport();
    bool fullScreen = support->isRunningInFullScreen();
    double shorter = std::min(device.screenSize.width, device.screenSize.height);
    double longer = std::max(device.screenSize.width, device.screenSize.height);
    if (device.idiom == UserInterfaceIdiom::Pad) {
        double side = 0;
        // Tested before `folder`, so an open folder in the Messages extension still gets 120 or
        // 95.
        if (support->projectType() == KPProjectTypeMessagesExtension)
            side = fullScreen ? 120 : 95;
        else if (folder)
            side = fullScreen ? 160 : 95;
        else if (!fullScreen)
            side = 160;
        else
            side = (support->isInterfaceOrientationLandscape() ? longer : shorter) / double(defaultColumnCount(false));
        return { side, side };
    }
    if (device.screenSize.height == 568 && !device.isZoomed())
        return { 80, 84 };
    // The top-level count is used even for a folder: a 375-point side gives 375 / 4 = 93.75.
    double side = shorter / double(defaultColumnCount(false));
    return { side, side };
}

} // namespace KPActionsViewMetrics
