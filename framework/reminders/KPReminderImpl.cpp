/*
 * Wraps one reminder of the calendar store and keeps the fields the app adds, such as flag, tags
 * and relative due date, in a block inside its notes. The first access to such a field parses the
 * notes; a setter changes the member, then updateNotes composes user text and block anew and
 * stores them. The action is held in the data source's cache, not in this object. In a template
 * list the alarms come from the block too, and setCalendar moves dates and alarms between block
 * and store when the kind of list changes. Methods call one another with m_lock held, so the lock
 * has to be recursive.
 */
#include "reminders/KPReminderImpl.h"

#include "calendar/CalendarReminder.h"
#include "calendar/EventCalendar.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPReminderDates.h"
#include "reminders/KPReminderNotesBlock.h"
#include "reminders/KPReminderUtils.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "utilities/KPLocation.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderImpl)

KPReminderImpl::KPReminderImpl(RefPtr<CalendarReminder> reminder, RefPtr<KPRemindersDataSourceImpl> dataSource)
    : m_reminder(std::move(reminder))
    , m_dataSource(std::move(dataSource))
{
}

KPReminderImpl::~KPReminderImpl() = default;

RefPtr<KPReminderImpl> KPReminderImpl::reminderWithReminder(
    RefPtr<CalendarReminder> reminder, RefPtr<KPRemindersDataSourceImpl> dataSource)
{
    return make<KPReminderImpl>(std::move(reminder), std::move(dataSource));
}

// Class operations.

String KPReminderImpl::priorityAsString(uint64_t priority)
{
    // A number other than these four gives a null string, though setPriority lets through anything
    // from 0 to 9.
    switch (priority) {
    case REMINDER_PRIORITY_NONE:
        return "None";
    case REMINDER_PRIORITY_LOW:
        return "!";
    case REMINDER_PRIORITY_MEDIUM:
        return "!!";
    case REMINDER_PRIORITY_HIGH:
        return "!!!";
    default:
        return {};
    }
}

std::vector<String> KPReminderImpl::sortedTags(const Tags& tags)
{
    // Nothing is sorted here: the strings come in the order the Tags container walks them.
    return std::vector<String>(tags.begin(), tags.end());
}

std::vector<String> KPReminderImpl::sortedTagsForReminder(const KPReminder& reminder)
{
    return sortedTags(reminder.tags());
}

RefPtr<KPLocation> KPReminderImpl::getLocationForReminder(const KPReminder& reminder)
{
    // The first alarm with a place decides; later ones are not looked at.
    for (const auto& alarm : reminder.alarms()) {
        if (!alarm.structuredLocation)
            continue;
        auto location = KPLocation::locationWithLatitude(
            alarm.structuredLocation->latitude, alarm.structuredLocation->longitude, Value(Clock::now()), 0);
        // Whatever is not Enter counts as leaving, an alarm without a direction included.
        if (alarm.proximity == CalendarAlarm::Proximity::Enter)
            location->setNotifyWhenArrive(true);
        else
            location->setNotifyWhenLeave(true);
        location->setName(alarm.structuredLocation->title);
        // A radius of 0 means none was given, so the location keeps the one it has.
        if (alarm.structuredLocation->radius > 0)
            location->setRadius(alarm.structuredLocation->radius);
        return location;
    }
    return nullptr;
}

CalendarAlarm KPReminderImpl::alarmForLocation(const KPLocation& location)
{
    CalendarAlarm alarm;
    // A radius the place was given (the "u=" of the alarm's "geo:" link) stays; none leaves the reader's.
    double radius = location.customData()->get(LOCATION_PROP_RADIUS).doubleValue();
    // A radius that is negative, infinite or not a number is written as 0, which
    // getLocationForReminder takes as none given.
    alarm.structuredLocation = CalendarStructuredLocation { location.namedDescription(), location.latitude(), location.longitude(),
        std::isfinite(radius) && radius > 0 ? radius : 0 };
    // A place has one direction here: arriving wins when both are set, and leaving is taken when
    // neither is.
    alarm.proximity = location.notifyWhenArrive() ? CalendarAlarm::Proximity::Enter : CalendarAlarm::Proximity::Leave;
    return alarm;
}

// The block.

void KPReminderImpl::ensureParsed() const
{
    std::lock_guard lock(m_lock);
    if (!m_notesParsed)
        parseNotes();
}

void KPReminderImpl::parseNotes() const
{
    std::lock_guard lock(m_lock);
    // Set before the work, so that a getter reached from the calls below finds the notes parsed
    // and does not start again.
    m_notesParsed = true;
    m_notes = String();
    m_flagged = false;
    m_alarms.clear();
    String notes = m_reminder->notes();
    if (notes.isEmpty())
        return;
    KPReminderNotesBlock::Contents contents = KPReminderNotesBlock::read(notes);
    // From here on m_notes is the user's text alone, without the block.
    m_notes = contents.userText;
    if (!contents.hasBlock)
        return;
    // The action goes to the cache with the block's timestamp, and action() reads it from there. A
    // block without an action removes the cached one. The const_cast is needed because parsing is
    // started by const getters.
    if (contents.action)
        m_dataSource->cacheAction(contents.action, const_cast<KPReminderImpl&>(*this), contents.actionTimestamp);
    else
        m_dataSource->deleteCachedActionForReminder(*this);
    m_flagged = contents.flagged;
    m_relativeDueDate = contents.relativeDueDate;
    // Only a template keeps its location alarm in the block alone; any other reminder has it among its
    // own alarms already.
    if (contents.locationAlarm && inTemplate())
        m_alarms.push_back(alarmForLocation(*contents.locationAlarm));
    if (!contents.tags.empty()) {
        m_tags = contents.tags;
        m_dataSource->cacheTags(m_tags);
    } else {
        m_tags.clear();
    }
    m_titleChanged = contents.titleChanged;
    m_customData = contents.customData;
}

bool KPReminderImpl::needToUpdateInternalData() const
{
    std::lock_guard lock(m_lock);
    // action() has to stay first: it makes sure the notes are parsed before the members after it
    // are read.
    return action() || m_flagged || m_relativeDueDate || !m_alarms.empty() || (m_customData && m_customData->count())
        || m_titleChanged || !m_tags.empty();
}

void KPReminderImpl::updateNotes(RefPtr<KPAction> action)
{
    std::lock_guard lock(m_lock);
    bool needed = needToUpdateInternalData();
    // With no text and nothing for the block, the notes become null rather than an empty block.
    // With text but nothing for the block, the text is stored by itself: clearing the flag of a
    // reminder whose text is "Milk" and which has no other such data leaves just "Milk".
    if (m_notes.isEmpty() && !action && !needed) {
        m_reminder->setNotes(String());
        return;
    }
    String text = m_notes.isNull() ? String::empty() : m_notes;
    if (action || needed) {
        KPReminderNotesBlock::Written written;
        written.action = action;
        // An action's timestamp comes from the data source by the action's uid; a block without an
        // action carries the current time.
        written.actionTimestamp = action ? m_dataSource->nextActionTimestamp(action->uid()) : Clock::now().timeIntervalSince1970();
        written.flagged = m_flagged;
        written.relativeDueDate = m_relativeDueDate;
        // Reads alarms(), so the place comes from the block's alarms in a template and from the
        // store's elsewhere. One place is written, that of the first alarm having one.
        written.locationAlarm = getLocationForReminder(*this);
        written.titleChanged = m_titleChanged;
        written.customData = m_customData;
        written.tags = m_tags;
        text = KPReminderNotesBlock::compose(text, written);
        // Cached with the timestamp just written, so that cache and block agree.
        if (action)
            m_dataSource->cacheAction(action, *this, written.actionTimestamp);
    }
    m_reminder->setNotes(String());
    m_reminder->setNotes(text);
}

// The store's fields.

std::optional<ItemDateComponents> KPReminderImpl::startDateComponents() const { return m_reminder->startDateComponents(); }
void KPReminderImpl::setStartDateComponents(std::optional<ItemDateComponents> value) { m_reminder->setStartDateComponents(std::move(value)); }
std::optional<ItemDateComponents> KPReminderImpl::dueDateComponents() const { return m_reminder->dueDateComponents(); }
std::optional<Date> KPReminderImpl::dueDate() const
{
    // The moment the store worked out when the components were read or set.
    Value stored = m_reminder->dueDate();
    return stored.isDate() ? std::optional<Date>(stored.date()) : KPReminder::dueDate();
}
void KPReminderImpl::setDueDateComponents(std::optional<ItemDateComponents> value)
{
    // Components are normalized on the way in, so what is read back may differ from what was set;
    // none clears the due date.
    m_reminder->setDueDateComponents(value ? std::optional(KPReminderDates::normalized(*value)) : std::nullopt);
}
bool KPReminderImpl::isCompleted() const { return m_reminder->isCompleted(); }
void KPReminderImpl::setCompleted(bool value) { m_reminder->setCompleted(value); }
std::optional<Date> KPReminderImpl::completionDate() const { return m_reminder->completionDate(); }
void KPReminderImpl::setCompletionDate(std::optional<Date> value) { m_reminder->setCompletionDate(value); }
uint64_t KPReminderImpl::priority() const { return static_cast<uint64_t>(m_reminder->priority()); }
// Checked before the cast, which could otherwise turn a huge number into a small valid one:
// 4294967297 would become 1. Anything above 9 is stored as 0.
void KPReminderImpl::setPriority(uint64_t value) { m_reminder->setPriority(value <= 9 ? static_cast<int32_t>(value) : 0); }
String KPReminderImpl::calendarItemIdentifier() const { return m_reminder->calendarItemIdentifier(); }
String KPReminderImpl::calendarItemExternalIdentifier() const { return m_reminder->calendarItemExternalIdentifier(); }
String KPReminderImpl::title() const { return m_reminder->title(); }
void KPReminderImpl::setTitle(const String& value) { m_reminder->setTitle(value); }
String KPReminderImpl::location() const { return m_reminder->location(); }
void KPReminderImpl::setLocation(const String& value) { m_reminder->setLocation(value); }
String KPReminderImpl::URL() const { return m_reminder->url(); }
void KPReminderImpl::setURL(const String& value) { m_reminder->setURL(value); }
std::optional<Date> KPReminderImpl::lastModifiedDate() const { return m_reminder->lastModifiedDate(); }
std::optional<Date> KPReminderImpl::creationDate() const { return m_reminder->creationDate(); }
String KPReminderImpl::timeZone() const { return m_reminder->timeZone(); }
void KPReminderImpl::setTimeZone(const String& value) { m_reminder->setTimeZone(value); }
bool KPReminderImpl::hasChanges() const { return m_reminder->hasChanges(); }
bool KPReminderImpl::hasRecurrenceRules() const { return m_reminder->hasRecurrenceRules(); }
bool KPReminderImpl::isNew() const { return m_reminder->isNew(); }

RefPtr<KPRemindersDataSource> KPReminderImpl::remindersDataSource() const
{
    return m_dataSource;
}

bool KPReminderImpl::allDay() const
{
    return m_reminder->isAllDay();
}

bool KPReminderImpl::overdue() const
{
    // Completion plays no part: a completed reminder past its due date is overdue as well.
    auto due = dueDate();
    if (!due)
        return false;
    Date now = Clock::now();
    if (!allDay())
        return *due < now;
    // An all-day reminder is not late while its day lasts. Due on 5 May with its moment at the
    // start of that day, it is past by 10:00 but still today, and turns overdue on 6 May.
    return *due < now && !KPReminderDates::isToday(*due);
}

// Block-backed fields.

bool KPReminderImpl::flagged() const
{
    std::lock_guard lock(m_lock);
    // Must come before the member is read; until the notes are parsed it holds only its initial
    // value.
    ensureParsed();
    return m_flagged;
}

void KPReminderImpl::setFlagged(bool value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    // Setting the same value leaves the stored notes untouched.
    if (m_flagged == value)
        return;
    m_flagged = value;
    // The current action has to be handed over, since the block is composed from scratch and null
    // would leave the action out of it.
    updateNotes(action());
}

int32_t KPReminderImpl::relativeDueDate() const
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    return m_relativeDueDate;
}

void KPReminderImpl::setRelativeDueDate(int32_t value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    if (m_relativeDueDate == value)
        return;
    m_relativeDueDate = value;
    updateNotes(action());
}

bool KPReminderImpl::titleChanged() const
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    return m_titleChanged;
}

void KPReminderImpl::setTitleChanged(bool value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    if (m_titleChanged == value)
        return;
    m_titleChanged = value;
    updateNotes(action());
}

KPReminder::Tags KPReminderImpl::tags() const
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    return m_tags;
}

void KPReminderImpl::setTags(Tags value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    if (m_tags == value)
        return;
    m_tags = std::move(value);
    updateNotes(action());
}

RefPtr<Dictionary> KPReminderImpl::customData() const
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    // This is the dictionary the reminder itself holds, not a copy: a change made in it reaches
    // the notes only when something next writes them.
    return m_customData;
}

void KPReminderImpl::setCustomData(RefPtr<Dictionary> value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    // Not compared with the old value, so each call rewrites the notes, even with the same
    // dictionary changed in place.
    m_customData = std::move(value);
    updateNotes(action());
}

String KPReminderImpl::notes() const
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    return m_notes;
}

void KPReminderImpl::setNotes(const String& value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    // Takes the user's text alone; updateNotes adds the block again behind the scenes.
    m_notes = value;
    updateNotes(action());
}

bool KPReminderImpl::hasNotes() const
{
    return !notes().isEmpty();
}

RefPtr<KPAction> KPReminderImpl::action() const
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    // Parsing comes first because it is what fills the cache from the block.
    return m_dataSource->cachedActionForReminder(*this);
}

void KPReminderImpl::setAction(RefPtr<KPAction> value)
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    if (!value) {
        // Removed from the cache before the notes are written: needToUpdateInternalData asks
        // action(), and an action still found there would call for a block even with nothing else
        // to keep.
        m_dataSource->deleteCachedActionForReminder(*this);
        updateNotes(nullptr);
        return;
    }
    // The title follows the action's name until titleChanged is set.
    if (!m_titleChanged)
        setTitle(value->longDisplayName());
    // updateNotes also puts the action into the cache, so that is not done here.
    updateNotes(value);
}

// Alarms.

bool KPReminderImpl::inTemplate() const
{
    // A reminder in no list has no type and so is not in a template.
    return calendarType() == KPCalendarTypeTemplate;
}

std::vector<CalendarAlarm> KPReminderImpl::alarms() const
{
    if (inTemplate()) {
        std::lock_guard lock(m_lock);
        ensureParsed();
        return m_alarms;
    }
    return m_reminder->alarms();
}

void KPReminderImpl::setAlarms(std::vector<CalendarAlarm> value)
{
    if (inTemplate()) {
        std::lock_guard lock(m_lock);
        ensureParsed();
        // In a template the store's alarms are left alone; the change reaches the store as part of
        // the notes.
        m_alarms = std::move(value);
        updateNotes(action());
        return;
    }
    m_reminder->setAlarms(std::move(value));
}

void KPReminderImpl::addAlarm(const CalendarAlarm& alarm)
{
    if (inTemplate()) {
        std::lock_guard lock(m_lock);
        ensureParsed();
        m_alarms.push_back(alarm);
        updateNotes(action());
        return;
    }
    m_reminder->addAlarm(alarm);
}

void KPReminderImpl::removeAlarm(const CalendarAlarm& alarm)
{
    std::vector<CalendarAlarm> list = alarms();
    // Works on a copy and writes it back through setAlarms, which picks block or store. Of several
    // equal alarms only the first goes, and an unknown one changes nothing.
    auto found = std::find(list.begin(), list.end(), alarm);
    if (found == list.end())
        return;
    list.erase(found);
    setAlarms(std::move(list));
}

void KPReminderImpl::alarmChanged(size_t index, const CalendarAlarm& alarm)
{
    std::vector<CalendarAlarm> list = alarms();
    // The index counts in the order alarms() gives; one past the end is ignored.
    if (index >= list.size())
        return;
    // Other programs' properties of the alarm stay with it.
    CalendarAlarm changed = alarm;
    changed.stored = list[index].stored;
    list[index] = changed;
    setAlarms(std::move(list));
}

bool KPReminderImpl::hasAlarms() const
{
    return !alarms().empty();
}

bool KPReminderImpl::hasLocationAlarms() const
{
    auto hasPlace = [](const CalendarAlarm& alarm) { return alarm.hasStructuredLocation(); };
    // Asked of every reminder the Today list counts: the store's alarms are looked at where they are.
    if (!inTemplate()) {
        const std::vector<CalendarAlarm>& stored = m_reminder->alarms();
        return std::any_of(stored.begin(), stored.end(), hasPlace);
    }
    // Kept in a variable because alarms() returns a new vector on each call, and begin and end
    // must belong to the same one.
    auto list = alarms();
    return std::any_of(list.begin(), list.end(), hasPlace);
}

String KPReminderImpl::locationAlarmsAsString() const
{
    for (const auto& alarm : alarms()) {
        if (!alarm.structuredLocation)
            continue;
        String text = NSStringExtended::tokenName(alarm.structuredLocation->title);
        // A place without a usable name is shown by its coordinates: entering 52.5, 13.4 gives
        // "Entering: 52.500000, 13.400000".
        if (text.isEmpty()) {
            char coordinates[64];
            std::snprintf(coordinates, sizeof(coordinates), "%.6f, %.6f", alarm.structuredLocation->latitude,
                alarm.structuredLocation->longitude);
            text = String(coordinates);
        }
        if (!text.isEmpty()) {
            if (alarm.proximity == CalendarAlarm::Proximity::Enter)
                text = "Entering: " + text;
            else if (alarm.proximity == CalendarAlarm::Proximity::Leave)
                text = "Leaving: " + text;
        }
        // Answers for the first alarm with a place. A direction that is neither Enter nor Leave
        // adds no prefix.
        return text;
    }
    return {};
}

// The list.

RefPtr<KPCalendar> KPReminderImpl::calendar() const
{
    std::lock_guard lock(m_lock);
    if (!m_calendarResolved) {
        // Set even when the store has no list, so a null answer is remembered as well.
        m_calendarResolved = true;
        if (RefPtr<EventCalendar> list = m_reminder->calendar())
            m_calendar = KPCalendarImpl::calendarWithCalendar(list, m_dataSource, KPCalendarTypeList);
    }
    return m_calendar;
}

std::optional<int64_t> KPReminderImpl::calendarType() const
{
    std::lock_guard lock(m_lock);
    // Once the list object exists its own type counts. Before that the type is read from the
    // stored title, without creating the object, so asking for the type stays cheap.
    if (m_calendarResolved)
        return m_calendar ? std::optional<int64_t>(m_calendar->calendarType()) : std::nullopt;
    const RefPtr<EventCalendar>& list = m_reminder->calendar();
    if (!list)
        return std::nullopt;
    return KPCalendarImpl::calendarTypeOfStoredTitle(list->title(), KPCalendarTypeList);
}

String KPReminderImpl::storedCalendarIdentifier() const
{
    std::lock_guard lock(m_lock);
    // Asks the store directly, so neither m_calendar nor its being resolved matters; null without
    // a list.
    const RefPtr<EventCalendar>& list = m_reminder->calendar();
    return list ? list->calendarIdentifier() : String();
}

void KPReminderImpl::setCalendar(RefPtr<KPCalendar> value)
{
    // Null and lists of another class end here, with nothing changed.
    auto* list = dynamic_cast<KPCalendarImpl*>(value.get());
    if (!list)
        return;
    std::lock_guard lock(m_lock);
    // The block is read for the list it was written in: a place it names becomes an alarm only there.
    ensureParsed();
    // The list the reminder is in now, as the store has it: a template reminder leaving its template
    // gets its dates and alarms back whichever wrapper moves it.
    RefPtr<KPCalendar> old = calendar();
    // A reminder that was in no list counts as coming from an ordinary one.
    int64_t oldType = old ? old->calendarType() : KPCalendarTypeList;
    // The new list has to be in place before migrating: while the notes are rewritten, alarms()
    // asks it whether to read the block's alarms or the store's.
    m_calendar = value;
    m_calendarResolved = true;
    m_reminder->setCalendar(list->calendar());
    // Between two lists of the same type, dates and alarms already are where they belong.
    if (value->calendarType() == oldType)
        return;
    if (value->calendarType() == KPCalendarTypeTemplate) {
        // Joining a template reopens the reminder.
        setCompleted(false);
        migrateToInternalData();
    } else {
        migrateFromInternalData();
    }
}

void KPReminderImpl::migrateToInternalData()
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    // Today is tried before the weekend, so a reminder due today, a Saturday, becomes "today". A
    // day that fits none of the three leaves the relative date as it was, and the date itself is
    // dropped below. The due date has to be read before it is cleared.
    if (auto due = dueDate()) {
        if (KPReminderDates::isToday(*due))
            m_relativeDueDate = RELATIVE_DUE_DATE_TODAY;
        else if (KPReminderDates::isTomorrow(*due))
            m_relativeDueDate = RELATIVE_DUE_DATE_TOMORROW;
        else if (KPReminderDates::isWeekend(*due))
            m_relativeDueDate = RELATIVE_DUE_DATE_WEEKEND;
    }
    if (m_reminder->dueDateComponents())
        m_reminder->setDueDateComponents(std::nullopt);
    const auto& storeAlarms = m_reminder->alarms();
    if (!storeAlarms.empty()) {
        m_alarms.clear();
        for (const auto& alarm : storeAlarms) {
            // Only alarms with a place move into the block; the others go when the store's are
            // emptied.
            if (alarm.structuredLocation) {
                CalendarAlarm kept = alarm;
                kept.stored = nullptr;
                m_alarms.push_back(kept);
            }
        }
        // Emptied only after the loop, because storeAlarms may refer to the store's own vector.
        m_reminder->setAlarms({});
    }
    if (needToUpdateInternalData())
        updateNotes(action());
}

void KPReminderImpl::migrateFromInternalData()
{
    std::lock_guard lock(m_lock);
    ensureParsed();
    bool changed = false;
    if (m_relativeDueDate) {
        // Turns "today" or "tomorrow" into a real day, counted from the moment of the move and not
        // from when it was set.
        if (auto day = KPReminderDates::dayOfRelativeDueDate(m_relativeDueDate))
            m_reminder->setDueDateComponents(*day);
        // Reset whether or not a day was found, so the block written below no longer carries it.
        m_relativeDueDate = RELATIVE_DUE_DATE_NONE;
        changed = true;
    }
    if (!m_alarms.empty()) {
        // Added to the store before the notes are rewritten, since alarms() already reads from the
        // store for the new list.
        for (const auto& alarm : m_alarms)
            m_reminder->addAlarm(alarm);
        m_alarms.clear();
        changed = true;
    }
    if (changed)
        updateNotes(action());
}

// Copies.

RefPtr<KPReminder> KPReminderImpl::copy() const
{
    RefPtr<KPReminder> copy = m_dataSource->newReminder();
    // The list goes first: whether the copy is in a template decides where addAlarm puts its
    // alarms, and a later change of list type could move or clear fields already copied.
    copy->setCalendar(calendar());
    copy->setTitle(title());
    copy->setNotes(notes());
    copy->setPriority(priority());
    copy->setFlagged(flagged());
    copy->setDueDateComponents(dueDateComponents());
    copy->setRelativeDueDate(relativeDueDate());
    copy->setLocation(location());
    copy->setURL(URL());
    for (auto alarm : alarms()) {
        // The loop works on its own copy of each alarm, so the original keeps its stored
        // properties while the new reminder's alarm starts without them.
        alarm.stored = nullptr;
        copy->addAlarm(alarm);
    }
    RefPtr<KPAction> copiedAction;
    if (RefPtr<KPAction> source = action()) {
        // The action is cloned, and its icon as well, so that changing the copy's action leaves
        // the original alone.
        copiedAction = source->cloneAsNewCopyContext();
        if (auto icon = source->actionIcon())
            copiedAction->setActionIcon(RefPtr<KPActionIcon>(static_cast<KPActionIcon*>(icon->clone().get())));
        copiedAction->setAccessGranted(source->accessGranted());
        copiedAction->setInitialized(source->initialized());
        copiedAction->setPromptToLaunch(source->promptToLaunch());
        // Needs the new reminder, as the uid is worked out for it; updateNotes later asks for the
        // action's timestamp by this uid.
        copiedAction->setUid(KPReminderUtils::actionUIDForReminder(copy.get(), *copiedAction));
    }
    copy->setAction(copiedAction);
    return copy;
}

// Identity.

bool KPReminderImpl::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    // Demands exactly this class, which makes the cast below valid.
    if (!other.isMemberOf(staticClass()))
        return false;
    auto& reminder = static_cast<const KPReminderImpl&>(other);
    // Two wrappers are equal when their stored reminders are, whatever each has parsed so far.
    return m_reminder == reminder.m_reminder || m_reminder->isEqual(*reminder.m_reminder);
}

size_t KPReminderImpl::hash() const
{
    // Taken from the same object isEqual compares, so two wrappers of one stored reminder hash
    // alike.
    return m_reminder->hash();
}

String KPReminderImpl::description() const
{
    return format("<KPReminder %@: %@>", { calendarItemIdentifier(), title() });
}
