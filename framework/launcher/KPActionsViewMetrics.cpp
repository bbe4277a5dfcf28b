#include "launcher/KPActionsViewMetrics.h"

#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include <algorithm>

using namespace Orvex;

namespace {

bool isPad(const DeviceProfile& device)
{
    return device.idiom == UserInterfaceIdiom::Pad;
}

bool isLandscape()
{
    return KPOrvexSupport::orvexSupport()->isInterfaceOrientationLandscape();
}

} // namespace

namespace KPActionsViewMetrics {

int32_t defaultPageSize(bool folder)
{
    if (folder)
        return 9;
    const DeviceProfile& device = DeviceProfile::current();
    double height = device.screenSize.height;
    if (isPad(device)) {
        auto columns = static_cast<int32_t>(defaultColumnCount(false));
        return columns * (24 / columns);
    }
    if (height == 736 || (height == 667 && !device.isZoomed()))
        return 24;
    if ((height == 568 && !device.isZoomed()) || (height == 375 && device.isZoomed()))
        return 20;
    return 16;
}

int32_t defaultRowCount(bool folder)
{
    auto columns = static_cast<int32_t>(defaultColumnCount(folder));
    return columns ? defaultPageSize(folder) / columns : 0;
}

Size classicItemSize(bool folder, Size gridSize, std::optional<Size> hostFrame)
{
    const DeviceProfile& device = DeviceProfile::current();
    double height = device.screenSize.height;
    if (isPad(device)) {
        if (folder)
            return { 140, 140 };
        Size size = gridSize;
        if ((size.width == 0 || size.height == 0) && hostFrame)
            size = *hostFrame;
        if (size.width == 0 || size.height == 0)
            size = isLandscape() ? Size { 1024, 638 } : Size { 768, 890 };
        return { size.width / double(defaultColumnCount(false)), size.height / double(defaultRowCount(false)) - 2 };
    }
    if (height == 736)
        return { 103.5, 90 };
    if (height == 667 && !device.isZoomed())
        return { 93.75, 84 };
    return folder ? Size { 84, 84 } : Size { 80, 84 };
}

int32_t positionToSlot(int32_t position, bool folder)
{
    int32_t page = defaultPageSize(folder);
    auto columns = static_cast<int32_t>(defaultColumnCount(folder));
    int32_t rows = defaultRowCount(folder);
    int32_t base = (position / page) * page;
    int32_t rest = position - base;
    return base + rest / columns + (rest % columns) * rows;
}

int32_t slotToPosition(int32_t slot, bool folder)
{
    int32_t page = defaultPageSize(folder);
    auto columns = static_cast<int32_t>(defaultColumnCount(folder));
    int32_t rows = defaultRowCount(folder);
    if (!rows)
        return slot;
    int32_t base = (slot / page) * page;
    int32_t rest = slot - base;
    return base + rest / rows + (rest % rows) * columns;
}

int64_t defaultColumnCount(bool folder)
{
    const DeviceProfile& device = DeviceProfile::current();
    if (!isPad(device) || folder)
        return folder ? 3 : 4;
    bool large = std::max(device.screenSize.width, device.screenSize.height) == 1366;
    if (isLandscape())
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
    double side = shorter / double(defaultColumnCount(false));
    return { side, side };
}

} // namespace KPActionsViewMetrics
