/*
 * Builds a table row's cell on demand: asking for a label or the image view creates it inside the
 * content view, which is itself created on first use. Layout and drawing test the members
 * directly, so parts nobody asked for are never created there. The accessory is either a view
 * placed beside the content view or a mark drawn by the cell itself, and both take their room from
 * the width that accessoryWidth reports.
 */
#include "ui/TableViewCell.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(TableViewCell, "UITableViewCell")

TableViewCell::TableViewCell() = default;

TableViewCell::TableViewCell(Style style, const String& reuseIdentifier)
    : m_style(style)
    , m_reuseIdentifier(reuseIdentifier)
{
}

TableViewCell::~TableViewCell() = default;

View& TableViewCell::contentView()
{
    if (!m_contentView) {
        m_contentView = make<View>();
        addSubview(m_contentView);
    }
    return *m_contentView;
}

Label& TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = make<Label>();
        contentView().addSubview(m_textLabel);
        setNeedsLayout();
    }
    return *m_textLabel;
}

Label& TableViewCell::detailTextLabel()
{
    // Font and alignment are picked once from the style at creation: 12 points for Subtitle,
    // otherwise 17 points aligned right.
    if (!m_detailTextLabel) {
        m_detailTextLabel = make<Label>();
        bool below = m_style == Style::Subtitle;
        m_detailTextLabel->setFont(Font::named("System", below ? 12 : 17));
        m_detailTextLabel->setTextColor(Color::create(0.24, 0.24, 0.26, 0.6));
        if (!below)
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
        contentView().addSubview(m_detailTextLabel);
        setNeedsLayout();
    }
    return *m_detailTextLabel;
}

ImageView& TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = make<ImageView>();
        m_imageView->setContentMode(ContentMode::ScaleAspectFit);
        contentView().addSubview(m_imageView);
        setNeedsLayout();
    }
    return *m_imageView;
}

void TableViewCell::setAccessoryView(RefPtr<View> view)
{
    // The old view must leave the cell before the member is overwritten; passing null just clears
    // the accessory.
    if (m_accessoryView)
        m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView)
        addSubview(m_accessoryView);
    setNeedsLayout();
}

// Includes the 16-point right margin. DetailDisclosureButton needs 16 + 22 for the chevron's step
// + 22 for the circle = 60, within its 64; a lone detail button needs 16 + 22 = 38.
double TableViewCell::accessoryWidth() const
{
    if (m_accessoryView)
        return m_accessoryView->frame().size.width + 16;
    switch (m_accessoryType) {
    case AccessoryType::None:
        return 0;
    case AccessoryType::DetailDisclosureButton:
        return 64;
    default:
        return 38;
    }
}

void TableViewCell::prepareForReuse()
{
    m_isSelected = false;
}

String TableViewCell::accessibilityLabel() const
{
    // A label set on the view wins, even an empty one; only a null one falls back to the title.
    String label = View::accessibilityLabel();
    if (!label.isNull() || !m_textLabel)
        return label;
    return m_textLabel->text();
}

void TableViewCell::layoutSubviews()
{
    Size size = bounds().size;
    double accessory = accessoryWidth();
    if (m_contentView)
        m_contentView->setFrame({ {}, { size.width - accessory, size.height } });
    if (m_accessoryView) {
        Size own = m_accessoryView->frame().size;
        m_accessoryView->setFrame({ { size.width - own.width - 16, (size.height - own.height) / 2 }, own });
    }
    double x = 16;
    double width = size.width - accessory - 16;
    // An image view without an image takes no room. In a 44-high cell the side is 36, so text
    // starts at 16 + 36 + 12 = 64.
    if (m_imageView && m_imageView->image()) {
        double side = std::min(size.height - 8, 40.0);
        m_imageView->setFrame({ { 16, (size.height - side) / 2 }, { side, side } });
        x += side + 12;
    }
    // Clamped because a narrow cell could go negative. At 320 wide with a chevron and no image it
    // is 320 - 38 - 16 - 16 = 250.
    width = std::max(0.0, size.width - accessory - x - 16);
    bool detail = m_detailTextLabel && !m_detailTextLabel->text().isEmpty();
    if (detail && m_style == Style::Subtitle) {
        if (m_textLabel)
            m_textLabel->setFrame({ { x, 4 }, { width, size.height / 2 - 2 } });
        m_detailTextLabel->setFrame({ { x, size.height / 2 }, { width, size.height / 2 - 4 } });
        return;
    }
    // Title and detail share the width equally: of 250 starting at 16, the title gets 16 to 141
    // and the detail 141 to 266. An empty detail leaves it all to the title.
    if (detail) {
        m_detailTextLabel->setFrame({ { x + width / 2, 0 }, { width / 2, size.height } });
        width /= 2;
    }
    if (m_textLabel)
        m_textLabel->setFrame({ { x, 0 }, { width, size.height } });
}

void TableViewCell::drawRect(GraphicsContext& context, Rect rect)
{
    if (m_isSelected) {
        context.setFillColor(*Color::create(0.82, 0.82, 0.84));
        context.fillRect(rect);
    }
    // An accessory view replaces the drawn mark, whatever the type.
    if (m_accessoryView || m_accessoryType == AccessoryType::None)
        return;
    // Marks are placed from the rect's edges, so it has to span the whole cell.
    double right = rect.origin.x + rect.size.width - 16;
    double middle = rect.origin.y + rect.size.height / 2;
    context.setLineWidth(2);
    context.beginPath();
    if (m_accessoryType == AccessoryType::Checkmark) {
        context.setStrokeColor(*tintColor());
        context.moveTo({ right - 14, middle });
        context.lineTo({ right - 9, middle + 5 });
        context.lineTo({ right, middle - 6 });
        context.strokePath();
        return;
    }
    if (m_accessoryType == AccessoryType::DisclosureIndicator
        || m_accessoryType == AccessoryType::DetailDisclosureButton) {
        context.setStrokeColor(*Color::create(0.24, 0.24, 0.26, 0.3));
        context.moveTo({ right - 6, middle - 6 });
        context.lineTo({ right, middle });
        context.lineTo({ right - 6, middle + 6 });
        context.strokePath();
        // Moves the circle left of the chevron when both are drawn: at 320 wide the chevron ends
        // at 304 and the circle spans 260 to 282.
        right -= 22;
    }
    if (m_accessoryType == AccessoryType::DetailDisclosureButton || m_accessoryType == AccessoryType::DetailButton)
        drawDetailButton(context, { { right - 22, middle - 11 }, { 22, 22 } });
}

void TableViewCell::drawDetailButton(GraphicsContext& context, Rect square)
{
    context.setStrokeColor(*tintColor());
    context.setLineWidth(1.5);
    // Starts a new path so that the chevron isn't stroked again in the tint colour.
    context.beginPath();
    context.addEllipse(square);
    context.strokePath();
}

} // namespace Orvex
