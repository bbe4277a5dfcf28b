#include "LauncherTestSupport.h"

#include "haptics/HapticFeedback.h"
#include "launcher/KPPulldownSearchView.h"
#include "model/KPSettings.h"
#include "ui/ImageView.h"

using namespace Orvex;
using namespace LauncherTest;

namespace {

class PulldownSearch : public FavoritesTest {
protected:
    PulldownSearch()
    {
        KPSettings::getInstance().setFeedbackMode(1);
        HapticFeedback::setRecorder([this](HapticFeedback::Kind) { ++m_ticks; }, true);
    }
    ~PulldownSearch() override { HapticFeedback::setRecorder({}, false); }

    int m_ticks { 0 };
};

TEST_F(PulldownSearch, APullOfTheFullHeightArmsTheGlyphOnce)
{
    KPPulldownSearchView view;
    EXPECT_EQ(view.intrinsicContentSize(), (Size { 32, 32 }));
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
        if (step.shown)
            EXPECT_NEAR(view.imageView().transform().a, step.scale, 1e-6);
        EXPECT_EQ(m_ticks, step.ticks) << "one tick each time it arms";
    }
}

} // namespace
