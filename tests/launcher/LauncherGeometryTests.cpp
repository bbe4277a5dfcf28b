/*
 * Checks the grid arithmetic of KPActionsViewMetrics against tables of expected numbers: page
 * layout and item size per device, the sources an item size is taken from, and the conversion
 * between slots and positions. The functions take no device argument, so a DeviceScope must be
 * alive around each call to choose the device and orientation. Sizes are written as the divisions
 * they come from, which keeps fractions exact enough to compare.
 */
#include "LauncherTestSupport.h"
#include "launcher/KPActionsViewMetrics.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include <gtest/gtest.h>

using namespace Orvex;
using LauncherTest::DeviceScope;

namespace {

using namespace KPActionsViewMetrics;

TEST(LauncherGeometry, PagesColumnsRowsAndItemsPerDevice)
{
    // For example, tablet-768 upright has 4 columns and 6 rows, so an item is 768 / 4 = 192 wide
    // and 890 / 6 - 2, about 146.3, high.
    struct Case {
        const char* device;
        bool landscape;
        bool folder;
        int32_t pageSize, columns, rows;
        Size item;
    } cases[] = {
        { "phone-320", false, false, 20, 4, 5, { 80, 84 } },
        { "phone-320", false, true, 9, 3, 3, { 84, 84 } },
        { "phone-375-zoomed", false, false, 16, 4, 4, { 80, 84 } },
        { "phone-375", false, false, 24, 4, 6, { 93.75, 84 } },
        { "phone-375", false, true, 9, 3, 3, { 93.75, 84 } },
        { "phone-414-zoomed", false, false, 16, 4, 4, { 80, 84 } },
        { "phone-414", false, false, 24, 4, 6, { 103.5, 90 } },
        { "phone-414", false, true, 9, 3, 3, { 103.5, 90 } },
        { "tablet-768", false, false, 24, 4, 6, { 768.0 / 4, 890.0 / 6 - 2 } },
        { "tablet-768", true, false, 24, 6, 4, { 1024.0 / 6, 638.0 / 4 - 2 } },
        { "tablet-768", false, true, 9, 3, 3, { 140, 140 } },
        // A page holds exactly the places it lays out, in either orientation.
        { "tablet-1024", false, false, 20, 5, 4, { 768.0 / 5, 890.0 / 4 - 2 } },
        { "tablet-1024", true, false, 24, 8, 3, { 1024.0 / 8, 638.0 / 3 - 2 } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.device) + (entry.landscape ? " landscape" : " portrait") + (entry.folder ? " folder" : ""));
        DeviceScope scope(entry.device, entry.landscape);
        EXPECT_EQ(defaultPageSize(entry.folder), entry.pageSize);
        EXPECT_EQ(defaultColumnCount(entry.folder), entry.columns);
        EXPECT_EQ(defaultRowCount(entry.folder), entry.rows);
        // Slot conversion works page by page, so a page size that differed from columns times rows
        // would leave places without a slot or slots without a place.
        EXPECT_EQ(defaultColumnCount(entry.folder) * defaultRowCount(entry.folder), defaultPageSize(entry.folder));
        Size item = classicItemSize(entry.folder, {});
        EXPECT_DOUBLE_EQ(item.width, entry.item.width);
        EXPECT_DOUBLE_EQ(item.height, entry.item.height);
    }
}

// The grid's own size wins: 700 / 4 = 175, and the host's 1 by 1 is ignored. A grid with zero
// width is passed over entirely, height included: 600 / 6 - 2 = 98 comes from the host, not from
// the grid's 800. When the host's height is zero too, the device's width decides: 768 / 4 = 192.
TEST(LauncherGeometry, ATabletItemComesFromTheGridThenTheHostsFrame)
{
    DeviceScope scope("tablet-768", false);
    Size fromGrid = classicItemSize(false, { 700, 800 }, Size { 1, 1 });
    EXPECT_DOUBLE_EQ(fromGrid.width, 175);
    EXPECT_DOUBLE_EQ(fromGrid.height, 800.0 / 6 - 2);
    Size fromHost = classicItemSize(false, { 0, 800 }, Size { 600, 600 });
    EXPECT_DOUBLE_EQ(fromHost.width, 150);
    EXPECT_DOUBLE_EQ(fromHost.height, 98);
    Size fallback = classicItemSize(false, { 0, 0 }, Size { 600, 0 });
    EXPECT_DOUBLE_EQ(fallback.width, 192);
}

// Slots run down the columns and positions along the rows, each within its page. On phone-375,
// slot 30 is on the second page with 6 left over, the top of the second column, so its position is
// 24 + 1 = 25.
TEST(LauncherGeometry, SlotsAndPositionsConvertWithinPages)
{
    struct Case {
        const char* device;
        bool folder;
        int32_t slot, position;
    } cases[] = {
        { "phone-375", true, 8, 8 },
        { "phone-375", true, 3, 1 },
        { "phone-375", true, 1, 3 },
        { "phone-375", true, 10, 12 },
        // 4 columns of 6 rows: slot 6 starts the second column.
        { "phone-375", false, 6, 1 },
        { "phone-375", false, 1, 4 },
        { "phone-375", false, 23, 23 },
        { "phone-375", false, 30, 25 },
        { "tablet-1024", false, 4, 1 },
        { "tablet-1024", false, 19, 19 },
        { "tablet-1024", false, 21, 25 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.device) + " slot " + std::to_string(entry.slot));
        DeviceScope scope(entry.device, false);
        EXPECT_EQ(slotToPosition(entry.slot, entry.folder), entry.position);
        EXPECT_EQ(positionToSlot(entry.position, entry.folder), entry.slot);
    }
    DeviceScope scope("tablet-1024", false);
    // Covers three pages of 20 slots. Getting each slot back shows that no two share a position.
    // The 5 by 4 page matters: on a 3 by 3 page both conversions are the same swap, so mixing them
    // up would go unnoticed.
    for (int32_t slot = 0; slot < 3 * defaultPageSize(false); ++slot)
        ASSERT_EQ(positionToSlot(slotToPosition(slot, false), false), slot) << "every slot has its own place";
}

} // namespace
