/*
 * Shows one choice as a table row with an optional icon, a title and an optional subtitle. Prepare
 * fills the views from the choice and asks for a new layout; layoutSubviews then places them by
 * style: 1 puts the subtitle under the title, 2 puts it to the right, and other styles show the
 * title alone. The presentation value decides whether the row's color belongs to the cell or to
 * its container view. Style and presentation must be set before prepare, which reads both.
 */
#include "tasks/interaction/KPChoiceCell.h"

#include "model/KPActionIcon.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "ui/Appearance.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "utilities/KPChoice.h"
#include "viewers/KPIconThumbnail.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChoiceCell)

KPChoiceCell::KPChoiceCell()
    : TableViewCell(Style::Default, reuseIdentifier)
    , m_containerView(make<View>())
    , m_iconView(make<ImageView>())
    , m_titleLabel(make<Label>())
    , m_subtitleLabel(make<Label>())
{
    m_iconView->setContentMode(ContentMode::ScaleAspectFill);
    m_iconView->setHidden(true);
    for (auto* label : { m_titleLabel.get(), m_subtitleLabel.get() }) {
        label->setAdjustsFontSizeToFitWidth(true);
        // A text that is too wide shrinks to no less than 80 percent, for example from 15 points
        // to 12.
        label->setMinimumScaleFactor(0.8);
    }
    Font font = m_titleLabel->font();
    // The subtitle is two points smaller than the title's default font: 17 gives 15.
    font.pointSize -= 2;
    m_subtitleLabel->setFont(font);
    m_subtitleLabel->setTextColor(Color::create(1.0 / 3, 1.0 / 3, 1.0 / 3));
    m_subtitleLabel->setHidden(true);
    m_containerView->addSubview(m_iconView);
    m_containerView->addSubview(m_titleLabel);
    m_containerView->addSubview(m_subtitleLabel);
    contentView().addSubview(m_containerView);
}

KPChoiceCell::~KPChoiceCell() = default;

void KPChoiceCell::prepare(const KPChoice& choice, RefPtr<KPActionIcon> icon, bool alwaysReserveSpace, const Color* tint)
{
    m_actionIcon = icon;
    RefPtr<Image> image;
    // A glyph is drawn at the size of the icon view, for the current light or dark style and with
    // the tint; other icon types bring their own image and ignore the tint.
    if (icon && icon->type() == KPActionIconTypeGlyph)
        image = KPIconThumbnail::render(*icon, { 36, 36 }, Appearance::currentInterfaceStyle(), tint);
    else if (icon)
        image = icon->icon();
    m_iconView->setImage(image);
    m_iconView->setHidden(!image);
    m_titleLabel->setText(choice.displayTitle());
    if (m_style == 1 || m_style == 2) {
        m_subtitleLabel->setText(choice.displaySubTitle());
        m_subtitleLabel->setTextAlignment(m_style == 2 ? TextAlignment::Right : TextAlignment::Left);
    } else {
        // Cleared on purpose: layoutSubviews takes an empty subtitle as a row with a title alone.
        m_subtitleLabel->setText(String());
    }
    // In this presentation the container carries the row color, so the cell behind it is made
    // transparent.
    if (m_presentation == 1)
        setBackgroundColor(Color::create(0, 0, 0, 0));
    m_alwaysReserveSpace = alwaysReserveSpace;
    setNeedsLayout();
    setNeedsDisplay();
}

RefPtr<Color> KPChoiceCell::rowBackgroundColor() const
{
    // Reads from the same view that setRowBackgroundColor writes to; the two must keep the same
    // test.
    return m_presentation == 1 ? m_containerView->backgroundColor() : backgroundColor();
}

void KPChoiceCell::setRowBackgroundColor(RefPtr<Color> color)
{
    if (m_presentation == 1)
        m_containerView->setBackgroundColor(std::move(color));
    else
        setBackgroundColor(std::move(color));
}

void KPChoiceCell::prepareForReuse()
{
    // Drops the content of the previous choice, so that its icon or texts do not show in the next
    // row. Colors, style and presentation stay as they are.
    TableViewCell::prepareForReuse();
    m_iconView->setImage(nullptr);
    m_iconView->setHidden(true);
    m_actionIcon = nullptr;
    m_titleLabel->setText(String());
    m_subtitleLabel->setText(String());
    m_alwaysReserveSpace = false;
}

String KPChoiceCell::accessibilityLabel() const
{
    String subtitle = m_subtitleLabel->text();
    // Without a subtitle the title is returned alone, so no dangling dash is read out.
    if (subtitle.isEmpty())
        return m_titleLabel->text();
    return m_titleLabel->text() + " — " + subtitle;
}

void KPChoiceCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    Rect bounds = contentView().bounds();
    m_containerView->setFrame(bounds);
    double width = bounds.size.width;
    double height = bounds.size.height;
    // Centered vertically: in a row 44 high the icon starts at 4.
    m_iconView->setFrame(Rect { { 8, (height - 36) / 2 }, { 36, 36 } });

    Size title = m_titleLabel->sizeThatFits(bounds.size);
    Size subtitle = m_subtitleLabel->sizeThatFits(bounds.size);
    // 44 is the icon's left inset of 8 plus its width of 36. Reserving it without an icon keeps
    // the titles in line with rows that have one.
    double column = (m_alwaysReserveSpace || !m_iconView->isHidden()) ? 44 : 0;
    double margin = accessoryType() == AccessoryType::None ? 8 : 0;
    double x = column + 8;
    // With width 320, an icon and no accessory, x is 52 and available is 320 - 44 - 8 - 8 = 260.
    double available = width - column - 8 - margin;
    int64_t style = m_subtitleLabel->text().isEmpty() ? 0 : m_style;

    if (style == 1) {
        m_subtitleLabel->setHidden(false);
        // Centers the two lines as one group: height 60 with lines of 20 and 16 gives top 12, and
        // the subtitle starts at 32.
        double top = (height - title.height - subtitle.height) / 2;
        m_titleLabel->setFrame(Rect { { x, top }, { available, title.height } });
        m_subtitleLabel->setFrame(Rect { { x, top + title.height }, { available, subtitle.height } });
    } else if (style == 2) {
        m_subtitleLabel->setHidden(false);
        double titleWidth = std::min(title.width, available);
        m_titleLabel->setFrame(Rect { { x, (height - title.height) / 2 }, { titleWidth, title.height } });
        // The subtitle shows only while the title leaves room; a title that fills the available
        // width hides it.
        if (title.width < available) {
            double subtitleX = x + titleWidth + 8;
            // The width is kept from going negative: at width 320 with x 52, a title 255 wide puts
            // the subtitle at 315, and 320 - 315 - 8 = -3 becomes 0.
            m_subtitleLabel->setFrame(Rect { { subtitleX, (height - subtitle.height) / 2 + 1 }, { std::max(width - subtitleX - 8, 0.0), subtitle.height } });
        } else {
            m_subtitleLabel->setHidden(true);
        }
    } else {
        // Set in each branch, because a reused cell may still have the visibility of its previous
        // row.
        m_subtitleLabel->setHidden(true);
        m_titleLabel->setFrame(Rect { { x, (height - title.height) / 2 }, { available, title.height } });
    }
}
