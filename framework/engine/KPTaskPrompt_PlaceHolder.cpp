/*
 * Wraps one content view and, at each layout, asks it for its fitting size inside the gaps, then
 * frames it from that answer. A holder made without content stays empty and its layout does
 * nothing.
 */
#include "engine/KPTaskPrompt_PlaceHolder.h"

#include "runtime/ClassBuilder.h"

#include "engine/KPTaskPromptLayout.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTaskPrompt_PlaceHolder)

RefPtr<KPTaskPrompt_PlaceHolder> KPTaskPrompt_PlaceHolder::holderWithContentView(
    RefPtr<View> contentView, double hGap, double vGap)
{
    auto holder = make<KPTaskPrompt_PlaceHolder>();
    holder->m_hGap = hGap;
    holder->m_vGap = vGap;
    holder->m_contentView = contentView;
    if (contentView)
        holder->addSubview(std::move(contentView));
    return holder;
}

void KPTaskPrompt_PlaceHolder::setHonorFitWidth(bool honor)
{
    // The flag is read only during layout, so a change needs a new pass to move the content.
    m_honorFitWidth = honor;
    setNeedsLayout();
    setNeedsDisplay();
}

void KPTaskPrompt_PlaceHolder::layoutSubviews()
{
    if (!m_contentView)
        return;
    Size holder = bounds().size;
    Size fitted = m_contentView->sizeThatFits(KPTaskPromptLayout::holderAvailableSize(holder, m_hGap, m_vGap));
    m_contentView->setFrame(KPTaskPromptLayout::holderContentFrame(holder, m_hGap, m_vGap, fitted, m_honorFitWidth));
}
