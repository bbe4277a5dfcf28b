// The list settings of KPRemindersDataSourceImpl (the settings reminder of each list), the copies of
// whole lists (a list from a template, a template from a list) and the hidden action of a list.
#include "reminders/KPRemindersDataSourceImpl.h"

#include "calendar/EventStore.h"
#include "defaults/UserDefaults.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPSettings.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPRemindersConstants.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "tasks/flow/KPTask_LocalNotification.h"
#include "tasks/personal/KPTask_CreateCalendarFromTemplate.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"
#include <set>

using namespace Orvex;

namespace {

// Where this machine remembers each list's identity, to follow a settings reminder made anew.
constexpr const char* listIdentitiesKey = "reminderListIdentities";

// False when either date is missing or both are equal, so keepOldest then leaves the reminder it
// already holds in place.
bool earlier(const KPReminder& a, const KPReminder& b)
{
    auto first = a.creationDate();
    auto second = b.creationDate();
    return first && second && *first < *second;
}

// Leaves one entry per list identifier, the settings reminder created first. If one from day 5 is
// met before one from day 2, try_emplace stores the first, reports the second as not added, and
// the date comparison then swaps it in.
void keepOldest(KPRemindersDataSourceImpl::SettingsReminders& map, const KPReminders& reminders)
{
    for (const auto& reminder : reminders) {
        if (reminder->title() != CALENDAR_SETTINGS_REMINDER_TITLE)
            continue;
        // A reminder without a list has no key to be stored under.
        RefPtr<KPCalendar> list = reminder->calendar();
        if (!list)
            continue;
        auto [entry, added] = map.try_emplace(list->calendarIdentifier(), reminder);
        if (!added && earlier(*reminder, *entry->second))
            entry->second = reminder;
    }
}

void logError(const char* format, const String& error)
{
    Log::write(format, { error });
}

// The hidden action's create task, which names the template by its title and identity.
void retargetCreateTasks(KPTasks* tasks, const String& token)
{
    // Null is normal here: both the runtime tasks and the cast of a workflow element can come to
    // nothing.
    if (!tasks || !tasks->tasks())
        return;
    for (const auto& element : *tasks->tasks()) {
        if (auto* create = element.as<KPTask_CreateCalendarFromTemplate>())
            create->setTemplateIdentifier(token);
    }
}

} // namespace

// Settings reminders.

KPRemindersDataSourceImpl::SettingsReminders KPRemindersDataSourceImpl::findCalendarSettingsReminders(const KPCalendar* calendar)
{
    // Plain reads of the store on this thread, of the settings reminders' title only: the lists' own
    // reminders are not wrapped to be passed over.
    SettingsReminders completed;
    keepOldest(completed, fetch(calendar, true, true, String(CALENDAR_SETTINGS_REMINDER_TITLE)));
    // A settings reminder that someone reopened still names its list: it is completed again when saved.
    SettingsReminders reopened;
    keepOldest(reopened, fetch(calendar, false, true, String(CALENDAR_SETTINGS_REMINDER_TITLE)));
    for (auto& [identifier, reminder] : reopened) {
        // A completed settings reminder wins over a reopened one even if the reopened one is
        // older; age decides only within each of the two groups.
        if (completed.count(identifier))
            continue;
        // Only the object changes here. The write comes later, for instance in prepare, which
        // saves a settings reminder that reports changes.
        reminder->setCompleted(true);
        completed[identifier] = reminder;
    }
    return completed;
}

// The result is unsaved. It is completed from the start, so once stored it turns up in the first
// of the two fetches of findCalendarSettingsReminders.
RefPtr<KPReminder> KPRemindersDataSourceImpl::createCalendarSettingsReminder(const KPCalendar& calendar)
{
    RefPtr<KPReminder> reminder = newReminder();
    reminder->setTitle(CALENDAR_SETTINGS_REMINDER_TITLE);
    reminder->setNotes(CALENDAR_SETTINGS_REMINDER_NOTES);
    reminder->setCalendar(RefPtr<KPCalendar>(const_cast<KPCalendar*>(&calendar)));
    reminder->setCompleted(true);
    return reminder;
}

// Looks in the cache, then in the store, and makes a new reminder when both have none. The answer
// is null only for a calendar that is not a KPCalendarImpl, and callers have to allow for that.
RefPtr<KPReminder> KPRemindersDataSourceImpl::settingsReminderForCalendar(const KPCalendar& calendar)
{
    if (!dynamic_cast<const KPCalendarImpl*>(&calendar))
        return nullptr;
    // The lock must be one that a thread can take again while holding it, because prepare calls
    // this method with the lock held.
    std::lock_guard lock(m_settingsLock);
    String identifier = calendar.calendarIdentifier();
    if (m_settingsReminders) {
        auto found = m_settingsReminders->find(identifier);
        if (found != m_settingsReminders->end())
            return found->second;
    }
    RefPtr<KPReminder> reminder;
    // A new list is not in the store yet, so there is nothing to fetch for it.
    if (!calendar.isNew()) {
        SettingsReminders found = findCalendarSettingsReminders(&calendar);
        if (auto entry = found.find(identifier); entry != found.end())
            reminder = entry->second;
    }
    // A reading makes a missing one without writing it: it is saved with its list, its settings or by
    // prepare, and the list has its identity from then on.
    if (!reminder)
        reminder = createCalendarSettingsReminder(calendar);
    // The unsaved reminder is cached too. Later calls get the same object, which is how custom
    // data set without a commit is still there when the list is saved.
    if (!m_settingsReminders)
        m_settingsReminders.emplace();
    (*m_settingsReminders)[identifier] = reminder;
    // An unsaved reminder is left out here; saveSettingsReminder records its identity after the
    // first successful save.
    if (!reminder->isNew())
        migrateCalendarIdentity(calendar, reminder->calendarItemExternalIdentifier());
    return reminder;
}

void KPRemindersDataSourceImpl::saveSettingsReminder(const KPCalendar& calendar, KPReminder& settings, ErrorHandler handler)
{
    // Read before the save, since a saved reminder no longer counts as new. The identity is
    // recorded only when a first save succeeds; later saves leave it alone.
    bool wasNew = settings.isNew();
    if (saveReminder(settings, std::move(handler)) && wasNew)
        migrateCalendarIdentity(calendar, settings.calendarItemExternalIdentifier());
}

void KPRemindersDataSourceImpl::prepare(const std::function<void()>& block)
{
    std::lock_guard lock(m_settingsLock);
    // One read with a null calendar fills the cache for all lists and replaces what was there. A
    // list found here needs no fetch of its own in the loop below.
    m_settingsReminders = findCalendarSettingsReminders(nullptr);
    for (const auto& list : calendars(false)) {
        RefPtr<KPReminder> settings = settingsReminderForCalendar(*list);
        if (!settings)
            continue;
        // The oldest settings reminder may be another device's, newly arrived: the list's action
        // follows the identity it gives.
        if (!settings->isNew())
            migrateCalendarIdentity(*list, settings->calendarItemExternalIdentifier());
        // Covers the reminders just made for lists without one and the reopened ones that were set
        // to completed again. A failed save is logged and the loop goes on to the next list.
        if (settings->isNew() || settings->hasChanges())
            saveSettingsReminder(*list, *settings, [](const String& error) { logError("Failed to save settings reminder: %@", error); });
    }
    // The block runs before prepare returns and with the settings lock still held: settings can be
    // read from it on this thread, while other threads wait for them until it is done.
    if (block)
        block();
}

// Never returns null. The empty dictionary given for missing data belongs to no reminder, so
// changes to it count only once they are passed to setCustomDataForCalendar.
RefPtr<Dictionary> KPRemindersDataSourceImpl::customDataForCalendar(const KPCalendar& calendar)
{
    RefPtr<KPReminder> settings = settingsReminderForCalendar(calendar);
    RefPtr<Dictionary> data = settings ? settings->customData() : nullptr;
    return data ? data : Dictionary::create();
}

// Without a commit only the cached settings reminder changes. The two copy methods below use that
// to fill in the settings of a list before the list itself is saved.
void KPRemindersDataSourceImpl::setCustomDataForCalendar(const KPCalendar& calendar, RefPtr<Dictionary> data, bool commit)
{
    RefPtr<KPReminder> settings = settingsReminderForCalendar(calendar);
    if (!settings)
        return;
    settings->setCustomData(std::move(data));
    if (!commit)
        return;
    // Copied so that the handler does not depend on the calendar reference.
    String title = calendar.title();
    saveSettingsReminder(calendar, *settings, [title](const String&) { Log::write("Failed to update settings for calendar: '%@'", { title }); });
}

// A list's identity is the external identifier of its settings reminder, not the calendar's own
// identifier. It is empty when the calendar has no settings reminder.
String KPRemindersDataSourceImpl::calendarExternalIdentifier(const KPCalendar& calendar)
{
    RefPtr<KPReminder> settings = settingsReminderForCalendar(calendar);
    return settings ? settings->calendarItemExternalIdentifier() : String();
}

// Compares the identity with the one remembered under the calendar's identifier. If A was
// remembered and B comes in, the action with the prefix and A is cloned under the prefix and B,
// its create tasks are pointed at B, and B is remembered. With nothing remembered, B is just
// recorded.
void KPRemindersDataSourceImpl::migrateCalendarIdentity(const KPCalendar& calendar, const String& identity)
{
    // An empty identity must not replace a remembered one, or the action stored under the old
    // identity could no longer be found from here.
    if (identity.isEmpty())
        return;
    auto defaults = KPSettings::getInstance().userDefaults();
    RefPtr<Dictionary> identities = defaults->dictionaryForKey(listIdentitiesKey);
    String remembered = identities ? identities->get(calendar.calendarIdentifier()).string() : String();
    if (remembered == identity)
        return;
    if (!remembered.isEmpty()) {
        auto store = KPActionDataSource::dataSource();
        RefPtr<KPAction> old = dynamic_cast<KPAction*>(store->actionByUID(String(CALENDAR_ACTION_UID_PREFIX) + remembered).get());
        if (old) {
            RefPtr<KPAction> moved = old->cloneWithUID(String(CALENDAR_ACTION_UID_PREFIX) + identity);
            String token = NSStringExtended::stringWithTokenName(calendar.title(), identity);
            // The create task exists twice, in the runtime tasks and in the workflow, because
            // makeCalendarAction puts a clone in the former. Both must name the new identity.
            retargetCreateTasks(moved->runtimeTasks().get(), token);
            if (auto workflows = moved->workflows()) {
                for (const auto& element : *workflows)
                    retargetCreateTasks(element.as<KPTasks>(), token);
            }
            // The moved action is added before the old one is removed, so the list is not left
            // without an action in between.
            store->addAction(moved, nullptr);
            store->removeAction(old, nullptr);
            Log::write("The list '%@' has a new identity; its action follows it", { calendar.title() });
        }
    }
    // The stored dictionary is copied, changed and written back whole, which keeps the entries of
    // the other lists. This also happens when there was no action to move, so the next call with
    // the same identity returns early.
    RefPtr<Dictionary> updated = identities ? identities->mutableCopy() : Dictionary::create();
    updated->set(calendar.calendarIdentifier(), identity);
    defaults->setObject(Value(updated), listIdentitiesKey);
}

// Copies of lists.

String KPRemindersDataSourceImpl::getTitleForCalendarCopy(const KPCalendar& calendar, int64_t targetType)
{
    // Only lists of the target type compete for the title, so a template may share its title with
    // an ordinary list.
    KPCalendars lists = calendars(true);
    String candidate = calendar.title();
    int32_t count = 0;
    bool taken = true;
    // Each clash restarts the search with the next number. With "Trip" and "Trip (1)" taken, the
    // candidates are "Trip", "Trip (1)" and "Trip (2)", and the last is returned. The number is
    // put after the original title each time, so suffixes do not pile up.
    while (taken) {
        taken = false;
        for (const auto& list : lists) {
            if (list->calendarType() == targetType && list->title() == candidate) {
                taken = true;
                ++count;
                candidate = format("%@ (%d)", { calendar.title(), count });
                break;
            }
        }
    }
    return candidate;
}

// If no list has the template's title, a new list takes it. If one does, merge adds the missing
// reminders to that list, and without merge a new list gets a numbered title. The completion is
// called once, before this method returns.
void KPRemindersDataSourceImpl::createCalendarFromTemplate(const KPCalendar& templateCalendar, CalendarCompletion completion, bool merge)
{
    RefPtr<KPCalendar> source(const_cast<KPCalendar*>(&templateCalendar));
    RefPtr<KPCalendar> existing;
    for (const auto& list : calendars(true)) {
        if (list->calendarType() == KPCalendarTypeList && list->title() == templateCalendar.title()) {
            existing = list;
            break;
        }
    }
    RefPtr<KPCalendar> target;
    std::set<String> titlesThere;
    if (existing && merge) {
        target = existing;
        for (const auto& reminder : remindersForCalendar(existing, false, true))
            titlesThere.insert(reminder->title());
    } else {
        target = newCalendar(false);
        target->setTitle(existing ? getTitleForCalendarCopy(templateCalendar, KPCalendarTypeList) : templateCalendar.title());
        target->setColor(templateCalendar.color());
    }
    // Kept from before any save because it decides the order: a new list is saved ahead of its
    // reminders, an existing one after them.
    bool isNewList = target->isNew();
    std::vector<String> errors;
    // The handlers refer to the local error list, so they may be called only while this method is
    // running.
    auto collect = [&errors](const char* what) {
        return [&errors, what](const String& error) {
            Log::write(what, { error });
            errors.push_back(error);
        };
    };
    if (isNewList) {
        // The dictionary is copied so that the template and the new list do not share one. It is
        // set before saveCalendar and without a commit because the list is not stored yet.
        setCustomDataForCalendar(*target, customDataForCalendar(templateCalendar)->mutableCopy(), false);
        auto lists = calendarsForCalendarType(KPCalendarTypeList);
        // Places the new list after the present ones: with three lists the order is 3, and with
        // none it is 0.
        target->setDisplayOrder(static_cast<int32_t>(lists ? lists->size() : 0));
        // The list first: its reminders go into a list the store has.
        if (!saveCalendar(*target, collect("Failed to create a calendar from a template: %@"))) {
            completion(nullptr, errors.empty() ? String("Failed to create list") : errors.front());
            return;
        }
    }
    for (const auto& reminder : remindersForCalendar(source, false, true)) {
        // The target has a settings reminder of its own; a copy would give it a second one with
        // the same title.
        if (reminder->title() == CALENDAR_SETTINGS_REMINDER_TITLE)
            continue;
        // The set holds the titles found before copying and does not grow, so two template
        // reminders with the same title are both copied if the list had neither. For a new list
        // the set is empty and nothing is passed over.
        if (merge && titlesThere.count(reminder->title()))
            continue;
        RefPtr<KPReminder> copy = reminder->copy();
        copy->setCalendar(target);
        // A failure is collected and the remaining reminders are still copied.
        saveReminder(*copy, collect("Failed to save a reminder for a template: %@"));
    }
    if (!isNewList)
        saveCalendar(*target, collect("Failed to create a calendar from a template: %@"));
    // One failed save is enough for a null list and the first error, though what was saved before
    // stays in the store.
    if (!errors.empty()) {
        completion(nullptr, errors.front());
        return;
    }
    completion(target, {});
}

void KPRemindersDataSourceImpl::copyCalendarAsTemplate(const KPCalendar& calendar, CalendarCompletion completion, bool includeCompleted)
{
    RefPtr<KPCalendar> templateCalendar = newCalendar(true);
    templateCalendar->setTitle(getTitleForCalendarCopy(calendar, KPCalendarTypeTemplate));
    templateCalendar->setColor(calendar.color());
    // Set before the save below, so that the template's settings are in place when it is stored.
    setCustomDataForCalendar(*templateCalendar, customDataForCalendar(calendar)->mutableCopy(), false);
    String error;
    // The template first: its reminders go into a list the store has.
    if (!saveCalendar(*templateCalendar, [&error](const String& reason) {
            Log::write("Failed to create a calendar from a template: %@", { reason });
            error = reason;
        })) {
        completion(nullptr, error.isEmpty() ? String("Failed to create template") : error);
        return;
    }
    // The callback holds the data source and the template by reference count, so both last until
    // the reminders arrive, even if that is after this method returns.
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    calendar.listReminders(
        [self, templateCalendar, completion = std::move(completion)](KPReminders reminders) {
            String failure;
            for (const auto& reminder : reminders) {
                // The settings reminder is a completed one, so it can be among the reminders
                // listed; the template already has its own.
                if (reminder->title() == CALENDAR_SETTINGS_REMINDER_TITLE)
                    continue;
                RefPtr<KPReminder> copy = reminder->copy();
                copy->setCalendar(templateCalendar);
                self->saveReminder(*copy, [&failure](const String& reason) {
                    Log::write("Failed to save a reminder for a template: %@", { reason });
                    // Later failures overwrite earlier ones, so the completion gets the last
                    // error, whereas createCalendarFromTemplate reports the first.
                    failure = reason;
                });
            }
            if (!failure.isEmpty())
                completion(nullptr, failure);
            else
                completion(templateCalendar, {});
        },
        includeCompleted);
}

// The hidden action of a list.

RefPtr<KPAction> KPRemindersDataSourceImpl::makeCalendarAction(const KPCalendar& calendar, const String& uid)
{
    auto action = make<KPAction>();
    action->initWithUid(uid, format("Create List from '%@' Template", { calendar.title() }), nullptr, -1);
    action->setIncludeInFavorites(false);
    constexpr int64_t locationWorkflowType = 2048;
    auto workflow = make<KPTasks>();
    workflow->setUid(KPTask::nextUUID());
    workflow->setTasksType(locationWorkflowType);
    auto create = KPTask::newTask<KPTask_CreateCalendarFromTemplate>(locationWorkflowType);
    // This token of title and identity is what retargetCreateTasks rewrites when the list's
    // identity changes.
    create->setTemplateIdentifier(NSStringExtended::stringWithTokenName(calendar.title(), calendarExternalIdentifier(calendar)));
    auto notification = KPTask::newTask<KPTask_LocalNotification>(locationWorkflowType);
    notification->setLaunchActionUID("showCalendar");
    notification->setLaunchActionArgumentList(Array::create({ Value(KPNamedValue::valueWithName(ARG_CALENDAR_IDENTIFIER, "$(input)")) }));
    notification->setDefaultValue("List '$(calendarTitle)' created");
    // The order matters: the list is created first, and the notification then tells of it.
    workflow->addTask(create);
    workflow->addTask(notification);
    action->addWorkflow(workflow);
    // The runtime tasks get a clone, so a later change to the create task has to be made in both
    // places.
    action->runtimeTasks()->addTask(RefPtr<KPTask>(static_cast<KPTask*>(create->clone().get())));
    auto granted = Array::create();
    // Read once the tasks are in place. Everything the action requires is entered as granted; if
    // it requires nothing, the array stays empty.
    if (auto required = action->accessRequired()) {
        for (const auto& access : *required)
            granted->append(access);
    }
    action->setAccessGranted(granted);
    return action;
}

RefPtr<KPAction> KPRemindersDataSourceImpl::actionForCalendar(const KPCalendar& calendar, bool forceCreate)
{
    if (!dynamic_cast<const KPCalendarImpl*>(&calendar))
        return nullptr;
    String identity = calendarExternalIdentifier(calendar);
    // Without an identity the UID would be the bare prefix, the same for every such list.
    if (identity.isEmpty())
        return nullptr;
    String uid = String(CALENDAR_ACTION_UID_PREFIX) + identity;
    auto store = KPActionDataSource::dataSource();
    if (RefPtr<KPAction> stored = dynamic_cast<KPAction*>(store->actionByUID(uid).get()))
        return stored;
    // Made only for a schedule or a place being set: reading a list's settings adds nothing.
    if (!forceCreate)
        return nullptr;
    RefPtr<KPAction> action = makeCalendarAction(calendar, uid);
    store->addAction(action, nullptr);
    return action;
}

void KPRemindersDataSourceImpl::deleteActionForCalendar(const KPCalendar& calendar)
{
    // Creation is not forced, so deleting does not first make an action for a list that has none.
    if (RefPtr<KPAction> action = actionForCalendar(calendar, false))
        KPActionDataSource::dataSource()->removeAction(action, nullptr);
}
