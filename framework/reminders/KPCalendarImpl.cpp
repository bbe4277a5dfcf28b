/*
 * Wraps a stored calendar as a reminder list or a template, with the kind of list encoded in the
 * stored title. Title and colour go to the calendar, the icon name and display order to the custom
 * data of the data source, and a template's schedule and location to an action. Changes to that
 * action are made on a copy with the same uid where one exists, and go through updateAction, which
 * names it after the current title. Setters here alter the wrapped objects directly, but saving
 * the calendar itself is not part of them.
 */
#include "reminders/KPCalendarImpl.h"

#include "calendar/EventCalendar.h"
#include "image/Image.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPIconDataSource.h"
#include "model/KPSchedule.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

// CALENDAR_TEMPLATE_MARK in the units of a title.
static constexpr std::u16string_view templateMark = u"//template";

ORVEX_DEFINE_CLASS(KPCalendarImpl)

KPCalendarImpl::KPCalendarImpl(RefPtr<EventCalendar> calendar, RefPtr<KPRemindersDataSourceImpl> dataSource, int64_t calendarType)
    : m_calendar(std::move(calendar))
    , m_dataSource(std::move(dataSource))
    , m_calendarType(calendarType)
{
    // The stored title has the last word on the type: a template mark in it overrides the type
    // passed in.
    parseTitle();
}

KPCalendarImpl::~KPCalendarImpl() = default;

RefPtr<KPCalendarImpl> KPCalendarImpl::calendarWithCalendar(
    RefPtr<EventCalendar> calendar, RefPtr<KPRemindersDataSourceImpl> dataSource, int64_t calendarType)
{
    return make<KPCalendarImpl>(std::move(calendar), std::move(dataSource), calendarType);
}

int64_t KPCalendarImpl::calendarTypeOfStoredTitle(const String& stored, int64_t calendarType)
{
    // The mark counts wherever it stands in the title; without it the caller's type is returned.
    return stored.view().find(templateMark) == std::u16string_view::npos ? calendarType : KPCalendarTypeTemplate;
}

void KPCalendarImpl::parseTitle()
{
    const String& stored = m_calendar->title();
    if (stored.isEmpty()) {
        m_title = String();
        return;
    }
    size_t mark = stored.view().find(templateMark);
    if (mark == std::u16string_view::npos) {
        m_title = stored;
        return;
    }
    m_calendarType = KPCalendarTypeTemplate;
    // Text from the mark onwards is dropped and the rest trimmed, so "Packing //template" shows as
    // "Packing". This undoes the space that composeTitle puts before the mark.
    m_title = NSStringExtended::trimSpacesAndTabs(String(stored.view().substr(0, mark)));
}

String KPCalendarImpl::composeTitle(const String& title) const
{
    if (m_calendarType != KPCalendarTypeTemplate)
        return title;
    // A null title is written as an empty one, leaving a space and the mark, which parseTitle
    // reads back as an empty title of a template.
    return format("%@ %@", { title.isNull() ? String::empty() : title, CALENDAR_TEMPLATE_MARK });
}

void KPCalendarImpl::setTitle(const String& title)
{
    // Compared before m_title is overwritten. The new title must be in m_title before updateAction
    // runs, as that builds its texts from it.
    bool renamed = title != m_title;
    m_title = title;
    m_calendar->setTitle(composeTitle(title));
    if (m_calendarType != KPCalendarTypeTemplate || !renamed)
        return;
    if (RefPtr<KPAction> stored = action(false)) {
        RefPtr<KPAction> renamedAction = stored->cloneWithUID(stored->uid());
        renamedAction->setName(format("Create List from '%@' Template", { title }));
        updateAction(*renamedAction);
    }
}

RefPtr<KPReminderCounts> KPCalendarImpl::countReminders(const KPReminders& reminders) const
{
    auto counts = make<KPReminderCountsImpl>();
    // The store's list of a reminder of the store is compared as it stands, without a wrapper of it.
    const String& identifier = m_calendar->calendarIdentifier();
    const ClassInfo& storedClass = KPReminderImpl::staticClass();
    for (const auto& reminder : reminders) {
        // The exact class is tested, which is what allows the static_cast. Other reminders are
        // compared through their list, and one without a list is not counted.
        if (reminder->isMemberOf(storedClass)) {
            if (static_cast<const KPReminderImpl&>(*reminder).storedCalendarIdentifier() != identifier)
                continue;
        } else if (RefPtr<KPCalendar> list = reminder->calendar(); !list || !list->isEqual(*this)) {
            continue;
        }
        counts->incCount();
        if (reminder->overdue())
            counts->incOverdueCount();
    }
    return counts;
}

std::optional<std::unordered_map<String, KPCalendarImpl::Tally>> KPCalendarImpl::countRemindersByList(const KPReminders& reminders)
{
    std::unordered_map<String, Tally> tallies;
    const ClassInfo& storedClass = KPReminderImpl::staticClass();
    for (const auto& reminder : reminders) {
        // Only this class offers the stored identifier, so a single reminder of another class
        // gives up the whole tally instead of returning a partial one.
        if (!reminder->isMemberOf(storedClass))
            return std::nullopt;
        String identifier = static_cast<const KPReminderImpl&>(*reminder).storedCalendarIdentifier();
        if (identifier.isNull())
            continue;
        // The first reminder of a list creates its entry at zero. Two reminders of list A, one
        // overdue, and one of B give A 2 and 1, B 1 and 0; a list without reminders has no entry.
        Tally& tally = tallies[identifier];
        ++tally.count;
        if (reminder->overdue())
            ++tally.overdueCount;
    }
    return tallies;
}

void KPCalendarImpl::listReminders(ListCompletion completion, bool includeCompleted) const
{
    m_dataSource->listRemindersForCalendar(RefPtr<KPCalendar>(const_cast<KPCalendarImpl*>(this)), std::move(completion),
        includeCompleted, false);
}

bool KPCalendarImpl::isNew() const
{
    return m_calendar->isNew();
}

String KPCalendarImpl::calendarIdentifier() const
{
    return m_calendar->calendarIdentifier();
}

String KPCalendarImpl::calendarExternalIdentifier() const
{
    return m_dataSource->calendarExternalIdentifier(*this);
}

RefPtr<Color> KPCalendarImpl::color() const
{
    return m_calendar->color();
}

void KPCalendarImpl::setColor(RefPtr<Color> color)
{
    m_calendar->setColor(std::move(color));
}

String KPCalendarImpl::iconName() const
{
    Value name = m_dataSource->customDataForCalendar(*this)->get(KEY_ICON_NAME);
    if (name.isString() && !name.string().isEmpty())
        return name.string();
    // With no name stored the icon follows the type, and types other than template and list get a
    // null name.
    if (m_calendarType == KPCalendarTypeTemplate)
        return "831-stack-2-selected.png";
    if (m_calendarType == KPCalendarTypeList)
        return "832-stack-1-selected.png";
    return {};
}

void KPCalendarImpl::setIconName(const String& name)
{
    // The comparison includes the fallback name, so choosing the default icon on a list that has
    // none stored writes nothing.
    if (name == iconName())
        return;
    // The settings are copied whole and written back whole, so the display order kept in the same
    // dictionary survives.
    RefPtr<Dictionary> settings = m_dataSource->customDataForCalendar(*this)->mutableCopy();
    settings->set(KEY_ICON_NAME, name);
    m_dataSource->setCustomDataForCalendar(*this, settings, false);
    // The cached image belongs to the former name and would otherwise still be returned by icon().
    m_icon = nullptr;
}

RefPtr<Image> KPCalendarImpl::icon() const
{
    // Only a found image is cached; after a failed lookup the next call tries again.
    if (m_icon)
        return m_icon;
    RefPtr<Image> image = KPIconDataSource::iconWithName(iconName(), KPActionIconTypeGlyph);
    if (image) {
        Size size = image->size();
        if (size.width != size.height) {
            // The canvas is made square on the longer side, so a 30 by 20 image gets one of 30 by
            // 30.
            double side = std::max(size.width, size.height);
            image = UIImageExtended::resizeCanvas(*image, { side, side }, 0);
        }
    }
    m_icon = image;
    return m_icon;
}

int32_t KPCalendarImpl::displayOrder() const
{
    Value order = m_dataSource->customDataForCalendar(*this)->get(KEY_DISPLAY_ORDER);
    // A list without a stored number answers 1000000.
    return order.isNumber() ? order.intValue() : 1000000;
}

void KPCalendarImpl::setDisplayOrder(int32_t order)
{
    RefPtr<Dictionary> settings = m_dataSource->customDataForCalendar(*this)->mutableCopy();
    settings->set(KEY_DISPLAY_ORDER, order);
    m_dataSource->setCustomDataForCalendar(*this, settings, false);
}

RefPtr<KPAction> KPCalendarImpl::action(bool forceCreate) const
{
    return m_dataSource->actionForCalendar(*this, forceCreate);
}

RefPtr<KPSchedule> KPCalendarImpl::schedule() const
{
    RefPtr<KPAction> stored = action(false);
    return stored ? stored->schedule() : nullptr;
}

void KPCalendarImpl::setSchedule(RefPtr<KPSchedule> schedule)
{
    RefPtr<KPAction> stored = action(false);
    // Clearing the schedule of a list that has no action must not create one just to hold nothing.
    if (!schedule && !stored)
        return;
    // An existing action is changed on a copy under its own uid; otherwise one is created, and if
    // that fails nothing is written.
    RefPtr<KPAction> changed = stored ? stored->cloneWithUID(stored->uid()) : action(true);
    if (!changed)
        return;
    changed->setSchedule(std::move(schedule));
    updateAction(*changed);
}

RefPtr<KPLocation> KPCalendarImpl::location() const
{
    RefPtr<KPAction> stored = action(false);
    // Null both when there is no action and when its location is of another type.
    return stored ? RefPtr<KPLocation>(dynamic_cast<KPLocation*>(stored->location().get())) : nullptr;
}

void KPCalendarImpl::setLocation(RefPtr<KPLocation> location)
{
    RefPtr<KPAction> stored = action(false);
    if (!location && !stored)
        return;
    RefPtr<KPAction> changed = stored ? stored->cloneWithUID(stored->uid()) : action(true);
    if (!changed)
        return;
    // The action carries its own background flag, taken from the location here and cleared when
    // the location is removed.
    changed->setHandleLocationChangeInBackground(location && location->handleChangeInBackground());
    changed->setLocation(location);
    updateAction(*changed);
}

void KPCalendarImpl::updateAction(KPAction& action) const
{
    // Every change of the action passes here, so its name and prompt are rebuilt from m_title
    // whatever the caller set.
    action.setName(format("Create a list from the '%@' template", { m_title }));
    action.setLaunchPrompt(format("create a list from the '%@' template", { m_title }));
    auto store = KPActionDataSource::dataSource();
    store->updateAction(RefPtr<KPActionBase>(&action), nullptr);
    store->refresh();
}

RefPtr<KPCalendar> KPCalendarImpl::defaultCalendar() const
{
    return RefPtr<KPCalendar>(const_cast<KPCalendarImpl*>(this));
}

bool KPCalendarImpl::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // Wrappers of another class are never equal, which also makes the cast below valid.
    if (!other.isMemberOf(staticClass()))
        return false;
    return calendarIdentifier() == static_cast<const KPCalendarImpl&>(other).calendarIdentifier();
}

size_t KPCalendarImpl::hash() const
{
    // Built from the identifier alone, as isEqual is, so that equal wrappers hash alike.
    return calendarIdentifier().hash();
}

String KPCalendarImpl::description() const
{
    return format("<KPCalendar %@: %@>", { calendarIdentifier(), m_title });
}
