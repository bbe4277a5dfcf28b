/*
 * Fills a table row from a list and its counts, or turns it into the green row for adding a list.
 * setCalendar writes the texts, image and accessory in one pass, and countsMarkup builds the
 * detail text. The selection background is handled apart, at layout.
 */
#include "reminders/KPCalendarCell.h"

#include "reminders/KPCalendar.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersPalette.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "text/MarkupRenderer.h"
#include "ui/Appearance.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCalendarCell)

KPCalendarCell::KPCalendarCell()
    : KPCalendarCell(reuseIdentifier)
{
}

KPCalendarCell::KPCalendarCell(const String& identifier)
    : TableViewCell(Style::Value1, identifier)
{
}

KPCalendarCell::~KPCalendarCell() = default;

RefPtr<Color> KPCalendarCell::selectedBackgroundColor()
{
    if (Appearance::currentInterfaceStyle() == InterfaceStyle::Dark)
        return Color::create(34 / 255.0, 34 / 255.0, 36 / 255.0);
    return Color::create(230 / 255.0, 230 / 255.0, 235 / 255.0);
}

String KPCalendarCell::countsMarkup(const KPReminderCounts& counts)
{
    // With 2 overdue out of 7 the text is "<red>2</red><gray>:</gray>7"; with none overdue it is a
    // bare "7", which needs no rendering.
    if (counts.overdueCount() != 0)
        return format("<red>%d</red><gray>:</gray>%d", { int64_t(counts.overdueCount()), int64_t(counts.count()) });
    return format("%d", { int64_t(counts.count()) });
}

void KPCalendarCell::setHost(KPCalendarsViewController* host)
{
    // Held weakly, so a row does not keep its screen alive.
    m_host = WeakPtr<KPCalendarsViewController>(RefPtr<KPCalendarsViewController>(host));
}

void KPCalendarCell::setCalendar(RefPtr<KPCalendar> calendar, RefPtr<KPReminderCounts> counts)
{
    m_calendar = std::move(calendar);
    // A reused row may still hold either kind of detail text, so both are cleared before the early
    // returns below can leave the detail unset.
    detailTextLabel().setAttributedText(nullptr);
    detailTextLabel().setText({});
    if (!m_calendar) {
        RefPtr<Color> green = KPRemindersPalette::green();
        textLabel().setText("Add");
        textLabel().setTextColor(green);
        RefPtr<Image> add = KPBundleImage::named("add");
        imageView().setImage(add ? UIImageExtended::imageWithTintColor(*add, *green) : nullptr);
        setAccessoryType(AccessoryType::None);
        return;
    }
    textLabel().setText(m_calendar->title());
    textLabel().setTextColor(KPRemindersPalette::label());
    RefPtr<Image> icon = m_calendar->icon();
    RefPtr<Color> color = m_calendar->color();
    // A list without a colour shows its icon untinted, and one without an icon clears the image.
    imageView().setImage(icon && color ? UIImageExtended::imageWithTintColor(*icon, *color) : icon);
    setAccessoryType(AccessoryType::DisclosureIndicator);
    // Without counts the row still shows its title and icon, with an empty detail.
    if (!counts)
        return;
    String markup = countsMarkup(*counts);
    // The markup goes through the renderer just when it contains tags.
    if (counts->overdueCount() != 0)
        detailTextLabel().setAttributedText(MarkupRenderer::render(markup, KPCalendarsViewController::attributedStatusStyles()));
    else
        detailTextLabel().setText(markup);
}

void KPCalendarCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // Drops the old list while the row waits for reuse; its texts and image are rewritten by the
    // next setCalendar.
    m_calendar = nullptr;
}

void KPCalendarCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Set again at every layout, so that it follows the appearance.
    setBackgroundColor(isSelected() ? selectedBackgroundColor() : nullptr);
}
