/*
 * Checks the colour choosers on their own and inside the host that switches between them: which
 * colour they hold, what their controls show and when they report to their delegate. The fixture
 * is that delegate and collects the reports, so a test can tell a colour set by code, which must
 * stay silent, from one picked by the user. The last test covers the list of recent colours in the
 * settings, which also feeds the host's Recent page.
 */
#include "ViewersTestSupport.h"
#include "viewers/KPColorChooserHost.h"
#include "viewers/KPColorChooser_ColorPalette.h"
#include "viewers/KPColorChooser_ColorSliders.h"
#include "viewers/KPColorChooser_Swatches.h"
#include "model/KPSettings.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "ui/CollectionView.h"
#include "ui/ColorPaletteView.h"
#include "ui/SegmentedControl.h"
#include "ui/Slider.h"
#include "ui/TextField.h"
#include "ui/Touch.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace ViewersTest;

namespace {

// Being the delegate itself, the fixture can be handed to a chooser as "this" and read back
// through reports.
class ColorChooser : public ViewerTest, public KPColorChooserDelegate {
protected:
    void colorChooserColorChanged(KPColorChooser& chooser, RefPtr<Color> color) override
    {
        // The sender is kept with the colour, so a test can see whether the host or one of its
        // pages reported.
        reports.push_back({ &chooser, color });
    }

    static void typeInto(TextField& field, const char* text)
    {
        field.setText(text);
        // The event is sent by hand so that the chooser handles the text as if it had been typed.
        field.sendActionsForControlEvents(ControlEvent::EditingChanged);
    }

    std::vector<std::pair<KPColorChooser*, RefPtr<Color>>> reports;
};

} // namespace

TEST_F(ColorChooser, SliderFieldsAreLimitedAndKeepTheAlpha)
{
    auto sliders = KPColorChooser_ColorSliders::newInstance();
    sliders->setColorChooserDelegate(this);
    sliders->setColor(Color::create(0.2, 0.4, 0.6, 0.5));
    // Fields and sliders run from 0 to 255: red 0.2 gives 51 and green 0.4 gives 102.
    EXPECT_EQ(sliders->field(0).text(), String("51"));
    EXPECT_EQ(sliders->slider(1).value(), 102);
    EXPECT_TRUE(reports.empty());

    // 300 is cut to 255, so red becomes 1.0. The alpha of 0.5 has no part in the edit and must
    // come through unchanged.
    typeInto(sliders->field(0), "300");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second->red(), 1.0);
    EXPECT_EQ(reports[0].second->alpha(), 0.5);
    EXPECT_EQ(sliders->field(0).text(), String("255"));
    EXPECT_EQ(sliders->slider(0).value(), 255);

    typeInto(sliders->field(2), "-5");
    EXPECT_EQ(reports.back().second->blue(), 0.0);
    EXPECT_EQ(sliders->field(2).text(), String("0"));
    // Words that are no number read as 0, also those a C library takes for one.
    for (const char* word : { "abc", "nan", "-NaN", "inf", "infinity" }) {
        // Puts green back to 0.4 before each word; otherwise the 0 left by the word before would
        // let the next one pass unread.
        sliders->setColor(Color::create(0.2, 0.4, 0.6, 0.5));
        typeInto(sliders->field(1), word);
        EXPECT_EQ(reports.back().second->green(), 0.0) << word;
        EXPECT_EQ(sliders->field(1).text(), String("0")) << word;
        EXPECT_EQ(sliders->slider(1).value(), 0) << word;
    }

    sliders->slider(1).setValue(204);
    sliders->slider(1).sendActionsForControlEvents(ControlEvent::ValueChanged);
    // 204 / 255 is exactly the 0.8 expected here.
    EXPECT_EQ(reports.back().second->green(), 0.8);
    EXPECT_EQ(reports.back().second->alpha(), 0.5);
    EXPECT_EQ(sliders->field(1).text(), String("204"));
}

TEST_F(ColorChooser, PaletteReportsThePickedColour)
{
    auto palette = KPColorChooser_ColorPalette::newInstance();
    palette->setColorChooserDelegate(this);
    palette->view()->setFrame({ { 0, 0 }, { 344, 240 } });
    palette->view()->layoutIfNeeded();
    ColorPaletteView& control = palette->colorPickerView();
    Touch touch;
    // The touch carries window coordinates, so the point (5, 5) of the control, inside its first
    // cell, is converted first.
    touch.locationInWindow = control.convertPointToView({ 5, 5 }, nullptr);
    touch.view = &control;
    control.touchesBegan(touch);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second->isEqual(*ColorPaletteView::colorOfCell(0, 0)));
    EXPECT_TRUE(palette->color()->isEqual(*reports[0].second));
    // The grey column's top is white, its bottom black.
    EXPECT_TRUE(ColorPaletteView::colorOfCell(12, 0)->isEqual(*Color::create(1, 1, 1)));
    EXPECT_TRUE(ColorPaletteView::colorOfCell(12, 7)->isEqual(*Color::create(0, 0, 0)));
}

TEST_F(ColorChooser, HostShowsOnePageAtATimeAndOnlyItReports)
{
    // Red is added last and so comes first in the list; the Recent page is expected to show the
    // two in that order.
    KPSettings::getInstance().addRecentColor(Color::create(0, 0, 1));
    KPSettings::getInstance().addRecentColor(Color::create(1, 0, 0));
    auto host = KPColorChooserHost::newInstance();
    host->setColorChooserDelegate(this);
    host->setColor(Color::create(0.2, 0.4, 0.6));
    host->view();
    ASSERT_EQ(host->segColorChooser().numberOfSegments(), 3u);
    EXPECT_EQ(host->segColorChooser().titleForSegmentAtIndex(2), String("Recent"));
    auto* sliders = Value(host->colorChoosers()[0]).as<KPColorChooser_ColorSliders>();
    ASSERT_TRUE(sliders);
    EXPECT_EQ(host->currentColorChooser(), host->colorChoosers()[0]);
    EXPECT_EQ(sliders->field(2).text(), String("153"));

    typeInto(sliders->field(0), "255");
    ASSERT_EQ(reports.size(), 1u);
    // The edit was made on the sliders page, but the report names the host, so a delegate deals
    // with one chooser only.
    EXPECT_EQ(reports[0].first, static_cast<KPColorChooser*>(host.get()));
    EXPECT_TRUE(host->color()->isEqual(*Color::create(1, 0.4, 0.6)));

    // The Recent page, newest first, has no swatch of the host's colour: no selection.
    host->segColorChooser().setSelectedSegmentIndex(2);
    // The segment is set first, because the handler takes no argument and reads the page to show
    // from it.
    host->colorChooserChanged();
    drain();
    auto* swatches = Value(host->currentColorChooser()).as<KPColorChooser_Swatches>();
    ASSERT_TRUE(swatches);
    ASSERT_EQ(swatches->colors()->count(), 2u);
    EXPECT_TRUE(swatches->colors()->at(0).as<Color>()->isEqual(*Color::create(1, 0, 0)));
    // The host now holds (1, 0.4, 0.6), which is neither of the two recent colours.
    EXPECT_FALSE(swatches->color());
    // A hidden page reports nothing.
    typeInto(sliders->field(1), "0");
    EXPECT_EQ(reports.size(), 1u);

    // A colour of the list is selected on the next turn; choosing a swatch reports it.
    host->setColor(Color::create(0, 0, 1));
    drain();
    ASSERT_TRUE(swatches->color());
    EXPECT_TRUE(swatches->color()->isEqual(*Color::create(0, 0, 1)));
    // Item 0 is the red swatch, the newest, so the second report must carry red.
    swatches->collectionView().tapItemAtIndexPath({ 0, 0 });
    drain();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[1].second->isEqual(*Color::create(1, 0, 0)));
}

TEST_F(ColorChooser, RecentColoursKeepTheNewest32)
{
    auto& settings = KPSettings::getInstance();
    for (int index = 0; index < 40; ++index)
        settings.addRecentColor(Color::create(index / 40.0, 0, 0));
    // After the loop the list holds 39 down to 8, so 5 has already dropped out. Adding it again
    // puts it in front and pushes out 8, which leaves 5, then 39 down to 9: 32 colours with 9 at
    // index 31.
    settings.addRecentColor(Color::create(5 / 40.0, 0, 0));
    auto colors = settings.recentColors();
    ASSERT_EQ(colors->count(), 32u);
    // Stored colours come back to within a float's precision.
    EXPECT_NEAR(colors->at(0).as<Color>()->red(), 5 / 40.0, 1e-6);
    EXPECT_NEAR(colors->at(1).as<Color>()->red(), 39 / 40.0, 1e-6);
    EXPECT_NEAR(colors->at(31).as<Color>()->red(), 9 / 40.0, 1e-6);
}
