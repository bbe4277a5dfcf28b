#pragma once

#include "runtime/Color.h"
#include <vector>

// The task prompt's geometry as plain arithmetic of the screen, the keyboard and the content, so that
// every case can be checked without drawing. Sizes are in points of the prompt's full-screen view.
namespace KPTaskPromptLayout {

inline constexpr double maximumCardWidth = 540;
inline constexpr double maximumCardHeight = 620;
// The least room left around the card and above the keyboard.
inline constexpr double screenMargin = 16;
inline constexpr double keyboardAnimationDuration = 0.2;

// The distances from the card's edges to the view's edges (the layout's four constraints).
struct CardMargins {
    double top { 0 };
    double bottom { 0 };
    double left { 0 };
    double right { 0 };
    bool operator==(const CardMargins&) const = default;
};

// The card centred, at most 540 × 620, with at least 16 points around it.
CardMargins cardMargins(Orvex::Size view);
// The bottom margin that keeps the card above a keyboard of that height.
double minimumBottomForKeyboard(double keyboardHeight, double bottomSafeAreaInset);
// The card moved up out of the keyboard's way when a keyboard is shown (height above 0) and the
// centred card would reach under it; the top margin never goes below 2.
CardMargins cardMargins(Orvex::Size view, double keyboardHeight, double bottomSafeAreaInset);
Orvex::Rect cardFrame(Orvex::Size view, const CardMargins&);

// The bottom bar's visible buttons side by side, each width / n wide and full height.
std::vector<Orvex::Rect> toolbarButtonFrames(Orvex::Size bar, size_t visibleCount);
// Where the n − 1 separators between n buttons are drawn.
std::vector<double> toolbarSeparatorPositions(double width, size_t visibleCount);

// The content view inside a holder with gaps: centred vertically at its fitted height and, when the
// fitted width is honoured, centred horizontally at it; else as wide as the gaps allow.
Orvex::Rect holderContentFrame(Orvex::Size holder, double hGap, double vGap, Orvex::Size fitted, bool honorFitWidth);
// What the content is offered to fit in.
Orvex::Size holderAvailableSize(Orvex::Size holder, double hGap, double vGap);

// The keyboard's frame as the action extension's sheet on a tablet sees it: the sheet does not cover
// the screen, so the frame is moved up by the sheet's top margin and reaches to the sheet's bottom.
// `portraitOrientation` is the host's orientation being portrait (1).
Orvex::Rect keyboardFrameInSheet(Orvex::Rect keyboard, bool landscape, bool portraitOrientation,
    Orvex::Size mainScreen, double rootViewHeight);

} // namespace KPTaskPromptLayout
