/*
 * Drives one window the way a test's person would. Lookups update the window and walk its view
 * tree; taps go through the window's own hit test, so a covered view cannot be tapped. Tapping,
 * typing and scrolling finish by draining the main loop, which lets work they posted run before
 * the caller looks at the result.
 */
#include "ui/ScreenDriver.h"

#include "loop/RunLoop.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace Orvex {

namespace {

// Subviews are walked last to first and before their parent, so the frontmost match lands at index
// 0, which the single lookups return. A hidden or nearly transparent view ends the walk for its
// whole subtree.
template<typename Match> void collect(View& view, const Match& match, std::vector<RefPtr<View>>& found)
{
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    auto& subviews = view.subviews();
    for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview)
        collect(**subview, match, found);
    if (match(view))
        found.push_back(&view);
}

} // namespace

ScreenDriver::ScreenDriver(RefPtr<Window> window) : m_window(std::move(window))
{
}

void ScreenDriver::drainMainLoop()
{
    while (RunLoop::main().runOnce()) { }
}

RefPtr<View> ScreenDriver::findByIdentifier(const String& identifier) const
{
    m_window->update();
    std::vector<RefPtr<View>> found;
    collect(
        *m_window, [&](View& view) { return view.accessibilityIdentifier() == identifier; }, found);
    return found.empty() ? nullptr : found.front();
}

std::vector<RefPtr<View>> ScreenDriver::findAllByLabel(const String& label) const
{
    m_window->update();
    std::vector<RefPtr<View>> found;
    collect(
        *m_window, [&](View& view) { return view.accessibilityLabel() == label; }, found);
    return found;
}

RefPtr<View> ScreenDriver::findByLabel(const String& label) const
{
    auto found = findAllByLabel(label);
    return found.empty() ? nullptr : found.front();
}

bool ScreenDriver::tap(View& view)
{
    m_window->update();
    // The centre includes the bounds origin because a scrolled view's origin is not zero: 100
    // points high at offset 200, its middle is at 250.
    Rect bounds = view.bounds();
    Point center = view.convertPointToView(
        { bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2 }, nullptr);
    RefPtr<View> hit = m_window->hitTest(center);
    // A hit on something inside the view counts, such as a label within a button.
    if (!hit || !hit->isDescendantOfView(view))
        return false;
    m_window->tap(center);
    drainMainLoop();
    return true;
}

bool ScreenDriver::tapLabel(const String& label)
{
    RefPtr<View> view = findByLabel(label);
    return view && tap(*view);
}

bool ScreenDriver::tapIdentifier(const String& identifier)
{
    RefPtr<View> view = findByIdentifier(identifier);
    return view && tap(*view);
}

bool ScreenDriver::type(const String& text)
{
    RefPtr<View> responder = m_window->firstResponder();
    if (responder && responder->isKindOf(TextField::staticClass()))
        static_cast<TextField&>(*responder).insertText(text);
    else if (responder && responder->isKindOf(TextView::staticClass()))
        static_cast<TextView&>(*responder).insertText(text);
    else
        return false;
    drainMainLoop();
    return true;
}

void ScreenDriver::scroll(View& view, Point distance)
{
    if (!view.isKindOf(ScrollView::staticClass()))
        return;
    auto& scrollView = static_cast<ScrollView&>(view);
    Point offset = scrollView.contentOffset();
    // Relative to the current offset and clamped by the setter: 90 plus 50 with a maximum of 120
    // gives 120.
    scrollView.setContentOffset({ offset.x + distance.x, offset.y + distance.y });
    m_window->update();
    drainMainLoop();
}

bool ScreenDriver::renderPNG(const String& path, double scale, String* error)
{
    m_window->update();
    return m_window->writePNG(path, scale, error);
}

} // namespace Orvex
