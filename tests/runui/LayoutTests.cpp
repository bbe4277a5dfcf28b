#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPTaskPromptLayout.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace KPTaskPromptLayout;

TEST(TaskPromptLayout, CardIsCentredWithinItsLimitsAndMovesAboveTheKeyboard)
{
    struct Case {
        Size screen;
        double keyboard;
        double bottomInset;
        CardMargins margins;
    };
    const Case cases[] = {
        // Phone: 343 × 620, centred.
        { { 375, 667 }, 0, 0, { 23.5, 23.5, 16, 16 } },
        // Tablet in landscape: the card's limits of 540 × 620.
        { { 1024, 768 }, 0, 0, { 74, 74, 242, 242 } },
        // A keyboard 300 high over a bottom inset of 34 needs 282 below the card; the top gives way
        // down to its least margin of 2.
        { { 375, 667 }, 300, 34, { 2, 282, 16, 16 } },
        // Room enough below the card: nothing moves.
        { { 1024, 1366 }, 264, 20, { 373, 373, 242, 242 } },
        // On a short landscape tablet the card moves up, the top margin as the rest allows.
        { { 1024, 768 }, 100, 0, { 32, 116, 242, 242 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width << "x" << c.screen.height << " keyboard " << c.keyboard);
        EXPECT_EQ(cardMargins(c.screen, c.keyboard, c.bottomInset), c.margins);
    }
    EXPECT_EQ(minimumBottomForKeyboard(300, 34), 282);
    Rect card = cardFrame({ 375, 667 }, cardMargins({ 375, 667 }));
    EXPECT_EQ(card, (Rect { { 16, 23.5 }, { 343, 620 } }));
}

TEST(TaskPromptLayout, BottomBarSharesItsWidthAmongVisibleButtons)
{
    EXPECT_EQ(toolbarButtonFrames({ 343, 44 }, 1), (std::vector<Rect> { { { 0, 0 }, { 343, 44 } } }));
    EXPECT_TRUE(toolbarSeparatorPositions(343, 1).empty());
    EXPECT_EQ(toolbarButtonFrames({ 300, 44 }, 3),
        (std::vector<Rect> { { { 0, 0 }, { 100, 44 } }, { { 100, 0 }, { 100, 44 } }, { { 200, 0 }, { 100, 44 } } }));
    EXPECT_EQ(toolbarSeparatorPositions(300, 3), (std::vector<double> { 100, 200 }));
    EXPECT_TRUE(toolbarButtonFrames({ 300, 44 }, 0).empty());
}

TEST(TaskPromptLayout, HolderCentresItsContentWithinTheGaps)
{
    // Centred vertically always; horizontally only when the fitted width is honoured.
    EXPECT_EQ(holderContentFrame({ 343, 532 }, 10, 20, { 100, 40 }, false), (Rect { { 10, 246 }, { 323, 40 } }));
    EXPECT_EQ(holderContentFrame({ 343, 532 }, 10, 20, { 100, 40 }, true), (Rect { { 121.5, 246 }, { 100, 40 } }));
    EXPECT_EQ(holderAvailableSize({ 343, 532 }, 10, 20), (Size { 323, 492 }));
}

TEST(TaskPromptLayout, KeyboardInTheExtensionSheetIsMovedByTheSheetMargin)
{
    Rect keyboard { { 0, 700 }, { 768, 324 } };
    // Landscape: a fixed margin of 20.
    EXPECT_EQ(keyboardFrameInSheet(keyboard, true, false, { 768, 1024 }, 768), (Rect { { 0, 680 }, { 768, 88 } }));
    // Portrait on a portrait screen: half of what the sheet leaves of the screen's height.
    EXPECT_EQ(keyboardFrameInSheet(keyboard, false, true, { 768, 1024 }, 824), (Rect { { 0, 600 }, { 768, 224 } }));
    // The orientation and the screen disagree: the screen's width is the height that counts.
    EXPECT_EQ(keyboardFrameInSheet(keyboard, false, false, { 768, 1024 }, 668), (Rect { { 0, 650 }, { 768, 18 } }));
}

TEST(PlaceholderLayout, PanelsStackCentredAboveTheMiddle)
{
    EXPECT_EQ(KPActionPerformerPlaceholder::panelFrames({ 375, 667 }, 1),
        (std::vector<Rect> { { { 20, 133.5 }, { 335, 80 } } }));
    EXPECT_EQ(KPActionPerformerPlaceholder::panelFrames({ 1024, 768 }, 3),
        (std::vector<Rect> {
            { { 344.5, 102 }, { 335, 80 } }, { { 344.5, 184 }, { 335, 80 } }, { { 344.5, 266 }, { 335, 80 } } }));
    // Narrower than 375: 20 on each side.
    EXPECT_EQ(KPActionPerformerPlaceholder::panelFrames({ 320, 568 }, 1), (std::vector<Rect> { { { 20, 84 }, { 280, 80 } } }));
    EXPECT_TRUE(KPActionPerformerPlaceholder::panelFrames({ 375, 667 }, 0).empty());
}
