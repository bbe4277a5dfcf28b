/*
 * Lays out one line made of an optional image followed by text. Setting the title or the image
 * passes through rebuild(), which refreshes both subviews and asks for a new layout. Measuring and
 * layout then read the stored image and the label's font, so both follow the same state.
 */
#include "reminders/KPReminderCellDetailBand.h"

#include "runtime/ClassBuilder.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderCellDetailBand)

namespace {

// The system face's line metrics as fractions of its point size.
constexpr double bandAscender = 0.952;
constexpr double bandDescender = -0.241;
constexpr double bandSpaceWidth = 0.28;

} // namespace

KPReminderCellDetailBand::KPReminderCellDetailBand()
    : m_label(make<Label>())
    , m_imageView(make<ImageView>())
{
    setOpaque(false);
    setBackgroundColor(nullptr);
    m_imageView->setHidden(true);
    addSubview(m_imageView);
    addSubview(m_label);
}

KPReminderCellDetailBand::~KPReminderCellDetailBand() = default;

void KPReminderCellDetailBand::setTitle(const String& title)
{
    m_title = title;
    rebuild();
}

void KPReminderCellDetailBand::setImage(RefPtr<Image> image)
{
    m_image = std::move(image);
    rebuild();
}

String KPReminderCellDetailBand::text() const
{
    // The gap is part of the label's string while m_title stays without it, so repeated rebuilds
    // never add a second space.
    if (m_image && !m_title.isEmpty())
        return " " + m_title;
    return m_title;
}

Rect KPReminderCellDetailBand::imageBounds(Size image, double fontSize)
{
    double ascender = bandAscender * fontSize;
    double descender = bandDescender * fontSize;
    double lineHeight = ascender + std::fabs(descender);
    // With a 12 by 12 image at font size 14 the line height is 16.702, so y is 2.351 - 3.374 =
    // -1.023: the image's bottom edge sits that far below the baseline.
    double y = std::fabs(image.width - lineHeight) / 2 - std::fabs(descender);
    return { { 0, y }, image };
}

void KPReminderCellDetailBand::rebuild()
{
    m_imageView->setImage(m_image);
    m_imageView->setHidden(!m_image);
    m_label->setText(text());
    setNeedsLayout();
    setNeedsDisplay();
}

Size KPReminderCellDetailBand::sizeThatFits(Size size) const
{
    double imageWidth = m_image ? m_image->size().width + bandSpaceWidth * m_label->font().pointSize : 0;
    Size text = m_label->sizeThatFits({ std::max(0.0, size.width - imageWidth), size.height });
    double height = text.height;
    if (m_image)
        height = std::max(height, m_image->size().height);
    return { imageWidth + text.width, std::ceil(height) };
}

void KPReminderCellDetailBand::layoutSubviews()
{
    Rect bounds = this->bounds();
    double x = 0;
    if (m_image) {
        double fontSize = m_label->font().pointSize;
        Rect placed = imageBounds(m_image->size(), fontSize);
        // The label's first line has its baseline at the ascender; the image rises from the baseline.
        double baseline = bandAscender * fontSize;
        // Turns the offset from the baseline into a top edge: for a 12 by 12 image at size 14,
        // 13.328 + 1.023 - 12 = 2.351. An image too tall for that is held at 0 and reaches further
        // down instead.
        m_imageView->setFrame({ { 0, std::max(0.0, baseline - placed.origin.y - placed.size.height) }, placed.size });
        x = placed.size.width;
    }
    m_label->setFrame({ { x, 0 }, { std::max(0.0, bounds.size.width - x), bounds.size.height } });
}
