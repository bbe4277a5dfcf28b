/*
 * Lays out and draws a bar whose visible subviews share its width equally. Layout and drawing both
 * start from `visibleButtonCount`, so the separators fall on the edges between the frames. Subview
 * order is left-to-right order, which puts Cancel before OK and later buttons after them.
 */
#include "engine/KPTaskPrompt_BottomToolbar.h"

#include "runtime/ClassBuilder.h"

#include "engine/KPTaskPromptLayout.h"
#include "image/GraphicsContext.h"
#include "runtime/Color.h"
#include "ui/Button.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskPrompt_BottomToolbar)

KPTaskPrompt_BottomToolbar::KPTaskPrompt_BottomToolbar()
{
    m_btnCancel = addButtonWithTitle("Cancel");
    m_btnOK = addButtonWithTitle("OK");
}

RefPtr<Button> KPTaskPrompt_BottomToolbar::addButtonWithTitle(const String& title)
{
    auto button = make<Button>();
    button->setTitle(title, ControlState::Normal);
    button->setAccessibilityLabel(title);
    addSubview(button);
    setNeedsLayout();
    return button;
}

size_t KPTaskPrompt_BottomToolbar::visibleButtonCount() const
{
    // Counts visible subviews of whatever kind, since `layoutSubviews` gives a frame to each of
    // them.
    return static_cast<size_t>(std::count_if(
        subviews().begin(), subviews().end(), [](const RefPtr<View>& view) { return !view->isHidden(); }));
}

void KPTaskPrompt_BottomToolbar::layoutSubviews()
{
    std::vector<Rect> frames = KPTaskPromptLayout::toolbarButtonFrames(bounds().size, visibleButtonCount());
    size_t index = 0;
    for (const RefPtr<View>& view : subviews()) {
        // The index moves on only for visible views, so a hidden one leaves no gap and the index
        // stays within `frames`, which was sized by the same test.
        if (!view->isHidden())
            view->setFrame(frames[index++]);
    }
}

void KPTaskPrompt_BottomToolbar::drawRect(GraphicsContext& context, Rect)
{
    Size size = bounds().size;
    context.setStrokeColor(*Color::create(0.67, 0.67, 0.67));
    context.setLineWidth(0.5);
    context.beginPath();
    context.moveTo({ 0, 0 });
    context.lineTo({ size.width, 0 });
    for (double x : KPTaskPromptLayout::toolbarSeparatorPositions(size.width, visibleButtonCount())) {
        context.moveTo({ x, 0 });
        context.lineTo({ x, size.height });
    }
    context.strokePath();
}
