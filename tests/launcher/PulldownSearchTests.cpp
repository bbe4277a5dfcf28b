/*
 * Drives the launcher's pull-to-search glyph first as a bare view fed with pull distances, then
 * inside a launcher grid dragged by a simulated finger. Both tests check the same chain: a pull
 * becomes a progress in percent of the glyph's 32 points, and that progress decides its visibility
 * and whether it is armed. The fixture counts haptic ticks through a recorder, so a tick stands
 * for one change from unarmed to armed.
 */
#include "LauncherTestSupport.h"
#include "services/KPBundleImage.h"

#include "haptics/HapticFeedback.h"
#include "launcher/KPActionsView.h"
#include "launcher/KPPulldownSearchView.h"
#include "model/KPActionDataSource.h"
#include "model/KPSettings.h"
#include "support/GestureDriver.h"
#include "ui/DeviceProfile.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

class PulldownSearch : public FavoritesTest {
protected:
    PulldownSearch()
    {
        KPSettings::getInstance().setFeedbackMode(1);
        // The recorder is installed through a static call and captures this fixture, so the
        // destructor has to replace it with an empty one before m_ticks goes away.
        HapticFeedback::setRecorder([this](HapticFeedback::Kind) { ++m_ticks; }, true);
    }
    ~PulldownSearch() override { HapticFeedback::setRecorder({}, false); }

    int m_ticks { 0 };
};

TEST_F(PulldownSearch, APullOfTheFullHeightArmsTheGlyphOnce)
{
    KPPulldownSearchView view;
    EXPECT_EQ(view.intrinsicContentSize(), (Size { 32, 32 }));
    // The steps run on one view, so state and ticks carry over: 48 after 32 stays armed without a
    // second tick, while 20 disarms and 40 ticks again. Progress is pull / 32 * 100 and may pass
    // 100 (48 gives 150), but the scale stops at 1.
    struct Step {
        double pull;
        float progress;
        bool shown, armed;
        double scale;
        int ticks;
    } steps[] = {
        { 0, 0, false, false, 0, 0 },
        { 16, 50, true, false, 0.5, 0 },
        { 31.9, 99.6875f, true, false, 0.996875, 0 },
        { 32, 100, true, true, 1, 1 },
        { 48, 150, true, true, 1, 1 },
        { 20, 62.5, true, false, 0.625, 1 },
        { 40, 125, true, true, 1, 2 },
        { -10, 0, false, false, 0, 2 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pull);
        view.setProgress(view.progressForPull(step.pull));
        EXPECT_FLOAT_EQ(view.progress(), step.progress);
        EXPECT_EQ(view.imageView().isHidden(), !step.shown);
        EXPECT_EQ(view.isArmed(), step.armed);
        EXPECT_EQ(view.imageView().image(), KPBundleImage::named(step.armed ? "search-selected" : "search"));
        if (step.shown)
            EXPECT_NEAR(view.imageView().transform().a, step.scale, 1e-6);
        EXPECT_EQ(m_ticks, step.ticks) << "one tick each time it arms";
    }
}

// A finger pulling the host's launcher grid down, in a window: the glyph sits centred above the first
// row, grows with the pull, and a release while it is armed asks the host for a search; a shorter pull or
// a sideways swipe between pages asks nothing, and the grid comes back to its place.
TEST_F(PulldownSearch, AFingerPullingTheGridDownPastTheGlyphAsksForASearch)
{
    DeviceProfile::setCurrent("phone-375");
    addAction("Weather");
    auto window = make<Window>(Rect { {}, { 375, 600 } });
    auto grid = make<KPActionsView>(Rect { {}, { 375, 4 + 6 * 84 } });
    window->addSubview(grid);
    grid->setActionDataSource(m_store.get());
    GridRecorder recorder;
    grid->setActionsViewDelegate(&recorder);
    grid->layoutIfNeeded();
    KPPulldownSearchView* search = grid->pulldownSearchView();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->frame(), (Rect { { (375 - 32) / 2.0, -32 }, { 32, 32 } }));

    // The drag starts at y 300, so 20 points down give 20 / 32 = 62.5 percent and 40 give 125.
    // Ticks add up over the rows, which is why the sideways swipe still expects 1.
    struct Pull {
        Point to;
        float mostProgress;
        bool armed;
        const char* asked;
        int ticks;
    } pulls[] = {
        { { 200, 320 }, 62.5, false, "", 0 },
        { { 200, 340 }, 125, true, "search", 1 },
        { { 50, 300 }, 0, false, "", 1 },
    };
    for (const auto& pull : pulls) {
        SCOPED_TRACE(pull.asked);
        grid->setContentOffset({ 0, 0 });
        // The highest values are gathered while scrolling, because the release takes progress back
        // to 0.
        float most = 0;
        bool armed = false;
        grid->scrolled = [&](ScrollView&) {
            most = std::max(most, search->progress());
            armed = armed || search->isArmed();
        };
        recorder.take();
        OrvexTest::drag(*window, { 200, 300 }, pull.to);
        // The callback refers to locals of this pass of the loop.
        grid->scrolled = nullptr;
        EXPECT_FLOAT_EQ(most, pull.mostProgress);
        EXPECT_EQ(armed, pull.armed);
        EXPECT_EQ(recorder.take(), pull.asked);
        EXPECT_EQ(m_ticks, pull.ticks);
        EXPECT_EQ(grid->contentOffset().y, 0) << "the grid comes back when let go";
        EXPECT_EQ(search->progress(), 0);
        EXPECT_TRUE(search->imageView().isHidden());
    }
    // The recorder was declared after the grid and is destroyed before it, so the grid must let go
    // of it first.
    grid->setActionsViewDelegate(nullptr);
}

} // namespace
