/*
 * Shows a glance text through a single label. setGlanceText puts the text's style, alignment and
 * wrapping on the label and drops the sizes measured so far. sizeThatFits asks the label,
 * remembers its answer without the inset and adds the inset on both sides before returning.
 * layoutSubviews goes through the same measurement to decide whether a body line has to shrink.
 */
#include "glance/KPGlanceTextView.h"

#include "glance/KPGlanceLayout.h"
#include "glance/KPGlanceText.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceTextView)

KPGlanceTextView::KPGlanceTextView()
    : m_label(make<Label>())
{
    setClipsToBounds(true);
    m_label->setClipsToBounds(true);
    addSubview(m_label);
}

KPGlanceTextView::~KPGlanceTextView() = default;

static TextAlignment glanceTextAlignment(int32_t alignment)
{
    // Zero and codes not listed here come out as left.
    switch (alignment) {
    case 1:
        return TextAlignment::Center;
    case 2:
        return TextAlignment::Right;
    case 3:
        return TextAlignment::Justified;
    default:
        return TextAlignment::Left;
    }
}

void KPGlanceTextView::setGlanceText(RefPtr<KPGlanceText> text)
{
    m_glanceText = std::move(text);
    // The remembered sizes belong to the old text and font, so they must go before the next
    // measurement.
    m_fits.clear();
    if (!m_glanceText) {
        m_label->setText({});
        return;
    }
    m_label->setTextAlignment(glanceTextAlignment(m_glanceText->alignment()));
    // A style that yields no font leaves the label with the one it has.
    if (auto font = KPGlanceText::fontForStyle(m_glanceText->style()))
        m_label->setFont(*font);
    if (m_glanceText->wrapLines()) {
        // The line count is capped while still unsigned, so 4000000000 becomes 1000 and not a
        // negative int.
        m_label->setLineBreakMode(LineBreakMode::WordWrap);
        // Beyond a few hundred lines nothing more fits a tile.
        m_label->setNumberOfLines(static_cast<int>(std::min<uint32_t>(m_glanceText->numberOfLines(), 1000)));
        m_label->setMinimumScaleFactor(1);
        m_label->setAdjustsFontSizeToFitWidth(false);
    } else {
        m_label->setLineBreakMode(LineBreakMode::TruncateTail);
        m_label->setNumberOfLines(1);
        if (m_glanceText->style() == KPGlanceText::Body) {
            m_label->setMinimumScaleFactor(0.7);
            m_label->setAdjustsFontSizeToFitWidth(true);
        }
    }
    m_label->setText(m_glanceText->text());
    setNeedsLayout();
    setNeedsDisplay();
}

double KPGlanceTextView::contentInset() const
{
    return m_glanceText ? KPGlanceLayout::length(m_glanceText->inset()) : 0;
}

void KPGlanceTextView::layoutSubviews()
{
    Rect content = contentRect();
    m_label->setFrame(content);
    // A body line shrinks only when it does not fit; measured once, a line that fits is drawn without
    // searching for a smaller font.
    if (m_glanceText && !m_glanceText->wrapLines() && m_glanceText->style() == KPGlanceText::Body) {
        double inset = contentInset();
        bool fits = sizeThatFits({}).width - 2 * inset <= content.size.width + 0.01;
        // Shrinking should be on exactly when the line does not fit, so equal values mean the
        // label has to be switched.
        if (m_label->adjustsFontSizeToFitWidth() == fits)
            m_label->setAdjustsFontSizeToFitWidth(!fits);
    }
    KPGlanceObjectView::layoutSubviews();
}

Size KPGlanceTextView::sizeThatFits(Size size) const
{
    Size fitting;
    // A line that never wraps measures the same whatever it is offered.
    if (m_label->numberOfLines() == 1)
        size = {};
    auto known = std::find_if(m_fits.begin(), m_fits.end(), [&](const Fit& fit) { return fit.offered == size; });
    if (known != m_fits.end()) {
        fitting = known->fitting;
    } else {
        fitting = m_label->sizeThatFits(size);
        // At four entries the one stored first makes room, even if it was used recently.
        if (m_fits.size() >= 4)
            m_fits.erase(m_fits.begin());
        m_fits.push_back({ size, fitting });
    }
    double inset = contentInset();
    return { fitting.width + 2 * inset, fitting.height + 2 * inset };
}

Size KPGlanceTextView::intrinsicContentSize() const
{
    Size intrinsic = m_label->intrinsicContentSize();
    double inset = contentInset();
    return { intrinsic.width + 2 * inset, intrinsic.height + 2 * inset };
}
