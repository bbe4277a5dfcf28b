// A launcher page as a person sees it: tiles with captions, a folder, the empty places and the page
// indicator, on a phone and a tablet, light and dark.
#include "LauncherTestSupport.h"

#include "model/KPActionDataSource.h"
#include "model/KPActionFolder.h"
#include "model/KPCustomActionIcon.h"
#include "support/GoldenImage.h"
#include "ui/Appearance.h"
#include "ui/PageControl.h"
#include "ui/Window.h"
#include <algorithm>

using namespace Orvex;
using namespace LauncherTest;

namespace {

// The golden file is named from device and style alone. Two looks that differ just in screen would
// therefore share one picture, so a new size needs a device name of its own.
struct LauncherLook {
    const char* device;
    Size screen;
    InterfaceStyle style;
};

// A dark "phone-375" becomes "phone-375-dark". APage puts "page-" before it to name the golden
// picture, so a change here leaves the stored pictures unfound.
std::string lookName(const LauncherLook& look)
{
    return std::string(look.device) + (look.style == InterfaceStyle::Dark ? "-dark" : "-light");
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LauncherLook. Without it a failing look is printed as raw bytes.
void PrintTo(const LauncherLook& look, std::ostream* out)
{
    *out << lookName(look);
}

class LauncherGolden : public FavoritesTest, public testing::WithParamInterface<LauncherLook> {
protected:
    // The base constructor has already made the clock and the store. Style and device are set
    // before the first view is made, so that the views are built under the look they are compared
    // in.
    void SetUp() override
    {
        Appearance::setCurrentInterfaceStyle(GetParam().style);
        m_device.emplace(GetParam().device, false);
        // Glyphs on coloured squares, the way actions are made, so that the page shows their icons too.
        struct Tile {
            const char* name;
            const char* glyph;
            double red, green, blue;
        } tiles[] = {
            { "Weather", "715-globe-selected", 0.2, 0.45, 0.85 },
            { "Send Photos", "1191-file-type-image-selected", 0.9, 0.4, 0.2 },
            { "Morning Routine", "1193-file-type-audio-selected", 0.55, 0.3, 0.75 },
            { "Timer", "1196-file-type-code-selected", 0.35, 0.35, 0.4 },
            { "Translate", "1195-file-type-html-selected", 0.2, 0.65, 0.4 },
            { "Notes", "1191-file-type-image-selected", 0.95, 0.75, 0.2 },
        };
        // Each tile takes the next free slot, so the order of the table is the order on the page.
        // APage counts on it: slot 3 has to be "Timer", the fourth entry.
        for (const auto& tile : tiles) {
            auto action = addAction(tile.name);
            action->setActionIcon(KPCustomActionIcon::iconWithFileName(
                tile.glyph, Color::create(1, 1, 1, 1), Color::create(tile.red, tile.green, tile.blue, 1)));
            // addAction stored the action before it had an icon, so the store is told of the
            // change.
            m_store->updateAction(action, nullptr);
        }
        auto folder = KPActionFolder::actionFolderWithUid("folder-uid", "Travel",
            KPCustomActionIcon::iconWithFileName("715-globe-selected", Color::create(1, 1, 1, 1), Color::create(0.5, 0.5, 0.55, 1)));
        folder->setSlot(m_store->freeSlotFromIndex(0, nullptr));
        m_store->addAction(folder, nullptr);
        m_store->addAction(KPAction::actionWithUid("inside-uid", "Boarding Pass", nullptr, 0), folder.get());

        Size screen = GetParam().screen;
        m_window = make<Window>(Rect { {}, screen });
        bool dark = GetParam().style == InterfaceStyle::Dark;
        m_window->setBackgroundColor(dark ? Color::create(0.08, 0.09, 0.12) : Color::create(0.93, 0.94, 0.96));
        // The grid leaves the lowest 32 points to the page indicator: on a 667 high screen it ends
        // at 635, where the indicator's frame begins.
        m_grid = make<KPActionsView>(Rect { {}, { screen.width, screen.height - 32 } });
        m_grid->setBackgroundColor(m_window->backgroundColor());
        m_grid->setActionDataSource(m_store.get());
        m_grid->setEditingMode(true);
        m_window->addSubview(m_grid);
        m_grid->pageControl()->setFrame({ { 0, screen.height - 32 }, { screen.width, 32 } });
        m_window->addSubview(m_grid->pageControl());
        // The virtual clock stands still by itself. This second lets timers started while the page
        // was built come due before the picture is taken.
        pass(1);
    }
    void TearDown() override
    {
        m_device.reset();
        Appearance::setCurrentInterfaceStyle(InterfaceStyle::Light);
    }

    std::optional<DeviceScope> m_device;
    RefPtr<Window> m_window;
    RefPtr<KPActionsView> m_grid;
};

TEST_P(LauncherGolden, APage)
{
    OrvexTest::expectMatchesGolden(*m_window, "tests/launcher/golden", "page-" + lookName(GetParam()));
    if (std::getenv("ORVEX_UPDATE_GOLDEN"))
        return;
    // One word changed on the page no longer matches.
    auto stored = OrvexTest::storedGolden("tests/launcher/golden", "page-" + lookName(GetParam()));
    ASSERT_TRUE(stored);
    auto timer = m_store->actionBySlot(3, nullptr);
    ASSERT_TRUE(timer);
    // The name is set on the action alone, without telling the store, so the refresh below is what
    // brings it to the tile. The change is small on purpose of the check: a comparison that
    // tolerates it would tolerate a wrong caption.
    timer->setName("Tinner");
    m_grid->refresh();
    pass(1);
    auto changed = OrvexTest::renderForGolden(*m_window);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(OrvexTest::compareWithGolden(*changed, *stored).matches());
}

INSTANTIATE_TEST_SUITE_P(Looks, LauncherGolden,
    testing::Values(LauncherLook { "phone-375", { 375, 667 }, InterfaceStyle::Light },
        LauncherLook { "phone-375", { 375, 667 }, InterfaceStyle::Dark },
        LauncherLook { "tablet-768", { 768, 1024 }, InterfaceStyle::Light },
        LauncherLook { "tablet-768", { 768, 1024 }, InterfaceStyle::Dark }),
    [](const testing::TestParamInfo<LauncherLook>& info) {
        // GoogleTest allows just letters, digits and underscores here, so "phone-375-dark" runs as
        // "phone_375_dark" while its golden file keeps the dashes.
        std::string name = lookName(info.param);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
