/*
 * Holds an item's content view and an optional background view, and sizes both to the cell's
 * bounds on each layout pass.
 */
#include "ui/CollectionViewCell.h"

#include "runtime/ClassBuilder.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(CollectionViewCell, "UICollectionViewCell")

CollectionViewCell::CollectionViewCell() = default;
CollectionViewCell::~CollectionViewCell() = default;

View& CollectionViewCell::contentView()
{
    // Made on first use, so a cell that never asks for its content view does not carry one.
    if (!m_contentView) {
        m_contentView = make<View>(bounds());
        addSubview(m_contentView);
    }
    return *m_contentView;
}

void CollectionViewCell::setBackgroundView(RefPtr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Index 0 keeps the background behind the content view, whichever was added first.
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

void CollectionViewCell::layoutSubviews()
{
    Rect whole { {}, bounds().size };
    if (m_backgroundView)
        m_backgroundView->setFrame(whole);
    if (m_contentView)
        m_contentView->setFrame(whole);
}

} // namespace Orvex
