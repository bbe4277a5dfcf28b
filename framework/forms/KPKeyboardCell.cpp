/*
 * Shows one key in a collection view: a KPKeyboardButton with an optional label beneath it.
 * Highlighting the cell presses the button. Measuring and layout use the same margin and spacing,
 * so change them together.
 */
#include "forms/KPKeyboardCell.h"

#include "forms/KPKeyboardButton.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPKeyboardCell)

namespace {
constexpr double keyCellMargin = 2;
constexpr double keyCellSpacing = 4;
} // namespace

KPKeyboardCell::KPKeyboardCell()
    : m_button(make<KPKeyboardButton>())
    , m_label(make<Label>())
{
    m_label->setFont(Font::named("System", 12));
    m_label->setTextAlignment(TextAlignment::Center);
    contentView().addSubview(m_button);
    contentView().addSubview(m_label);
    reset();
}

KPKeyboardCell::~KPKeyboardCell() = default;

// The button is released before its own reset because releasing restores the saved background,
// which would otherwise overwrite the fresh one.
void KPKeyboardCell::reset()
{
    m_label->setHidden(true);
    m_label->setText({});
    m_button->setPressed(false);
    m_button->reset();
    setNeedsLayout();
}

void KPKeyboardCell::setHighlighted(bool highlighted)
{
    CollectionViewCell::setHighlighted(highlighted);
    m_button->setPressed(highlighted);
}

// A 44 by 44 button with a label 50 by 15 gives 50 by 67 (44 + 4 + 15 + 2 * 2); with the label
// hidden it is 44 by 48.
Size KPKeyboardCell::intrinsicContentSize() const
{
    Size button = m_button->intrinsicContentSize();
    double width = button.width;
    double height = button.height;
    if (!m_label->isHidden()) {
        Size label = m_label->intrinsicContentSize();
        width = std::max(width, label.width);
        height += keyCellSpacing + label.height;
    }
    return { width, height + 2 * keyCellMargin };
}

void KPKeyboardCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    Rect content = contentView().bounds();
    double width = content.size.width;
    double y = content.origin.y + keyCellMargin;
    // The button is stretched to the cell's width but keeps its own height, so the label's
    // position follows from it: 2 + 44 + 4 = 50 below the top.
    m_button->setFrame({ { content.origin.x, y }, { width, m_button->intrinsicContentSize().height } });
    if (!m_label->isHidden()) {
        y += m_button->frame().size.height + keyCellSpacing;
        m_label->setFrame({ { content.origin.x, y }, { width, m_label->intrinsicContentSize().height } });
    }
}
