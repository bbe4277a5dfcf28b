/*
 * Works out the prompt's geometry from sizes alone, with no state kept between calls. The card's
 * margins come first, raised when a keyboard reaches under the card, and `cardFrame` turns them
 * into a rectangle. The other functions divide the button bar, place the content in its holder and
 * convert a keyboard frame for a sheet.
 */
#include "engine/KPTaskPromptLayout.h"

#include <algorithm>

using namespace Orvex;

namespace KPTaskPromptLayout {

CardMargins cardMargins(Size view)
{
    // A 375 wide view leaves 343 for the card, so each side gets 16; a 1024 wide view caps it at
    // 540, so each side gets 242.
    double horizontal = (view.width - std::min(view.width - 2 * screenMargin, maximumCardWidth)) / 2;
    double vertical = (view.height - std::min(view.height - 2 * screenMargin, maximumCardHeight)) / 2;
    return { vertical, vertical, horizontal, horizontal };
}

double minimumBottomForKeyboard(double keyboardHeight, double bottomSafeAreaInset)
{
    return keyboardHeight - bottomSafeAreaInset + screenMargin;
}

CardMargins cardMargins(Size view, double keyboardHeight, double bottomSafeAreaInset)
{
    CardMargins margins = cardMargins(view);
    double minimumBottom = minimumBottomForKeyboard(keyboardHeight, bottomSafeAreaInset);
    if (keyboardHeight > 0 && margins.bottom < minimumBottom) {
        margins.bottom = minimumBottom;
        // With a bottom margin of 282, a view 800 high gives 800 - 282 - 620 = -102, so the top
        // becomes 2 and the card shrinks to 516.
        margins.top = std::max(view.height - minimumBottom - maximumCardHeight, 2.0);
    }
    return margins;
}

Rect cardFrame(Size view, const CardMargins& margins)
{
    // Margins larger than the view give an empty size, never a negative one.
    return { { margins.left, margins.top },
        { std::max(view.width - margins.left - margins.right, 0.0),
            std::max(view.height - margins.top - margins.bottom, 0.0) } };
}

std::vector<Rect> toolbarButtonFrames(Size bar, size_t visibleCount)
{
    std::vector<Rect> frames;
    if (!visibleCount)
        return frames;
    double width = bar.width / static_cast<double>(visibleCount);
    for (size_t index = 0; index < visibleCount; ++index)
        frames.push_back({ { width * static_cast<double>(index), 0 }, { width, bar.height } });
    return frames;
}

std::vector<double> toolbarSeparatorPositions(double width, size_t visibleCount)
{
    std::vector<double> positions;
    // Starting at 1 skips the left edge: three buttons over 300 give 100 and 200, while none or
    // one give nothing.
    for (size_t k = 1; k < visibleCount; ++k)
        positions.push_back(width * static_cast<double>(k) / static_cast<double>(visibleCount));
    return positions;
}

Size holderAvailableSize(Size holder, double hGap, double vGap)
{
    return { holder.width - 2 * hGap, holder.height - 2 * vGap };
}

Rect holderContentFrame(Size holder, double hGap, double vGap, Size fitted, bool honorFitWidth)
{
    Size available = holderAvailableSize(holder, hGap, vGap);
    // A holder 300 wide with gaps of 10 and content fitted to 200 gives x = (280 - 200) / 2 + 10 =
    // 50.
    double x = honorFitWidth ? (available.width - fitted.width) / 2 + hGap : hGap;
    double width = honorFitWidth ? fitted.width : available.width;
    double y = (available.height - fitted.height) / 2 + vGap;
    return { { x, y }, { width, fitted.height } };
}

Rect keyboardFrameInSheet(Rect keyboard, bool landscape, bool portraitOrientation, Size mainScreen, double rootViewHeight)
{
    double margin = 20;
    if (!landscape) {
        bool tall = mainScreen.height >= mainScreen.width;
        // Portrait takes the screen's longer side and landscape the shorter, whichever way round
        // `mainScreen` reports them.
        double screenHeight = portraitOrientation == tall ? mainScreen.height : mainScreen.width;
        margin = (screenHeight - rootViewHeight) / 2;
    }
    double y = keyboard.origin.y - margin;
    return { { keyboard.origin.x, y }, { keyboard.size.width, rootViewHeight - y } };
}

} // namespace KPTaskPromptLayout
