/*
 * Wraps the event store's lists and reminders, saves and deletes them, and keeps the actions
 * attached to reminders in step with the scheduler. Listings run on m_queue, and local changes
 * lead to one delayed notice. The action cache joins a reminder's identifier, its action's uid,
 * the action, its timestamp and the wrapper; saving, reading and outside changes update it, and
 * the scheduler's delegate methods answer from it. Separate locks guard the lists, the cache, the
 * change times, the tags and the settings. installInProcess connects the object, and
 * releaseResources disconnects it and empties the caches.
 */
#include "reminders/KPRemindersDataSourceImpl.h"

#include "calendar/EventStore.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "glance/KPGlance.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "reminders/KPAction_ShowCalendar.h"
#include "notify/NotificationCenter.h"
#include "reminders/KPAllRemindersCalendar.h"
#include "reminders/KPCalendarImpl.h"
#include "reminders/KPFlaggedRemindersCalendar.h"
#include "reminders/KPReminderActionVariables.h"
#include "reminders/KPReminderImpl.h"
#include "reminders/KPReminderNotesBlock.h"
#include "reminders/KPReminderUtils.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPScheduledRemindersCalendar.h"
#include "reminders/KPTodayCalendar.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"
#include "services/KPEventStoreSupport.h"
#include "services/KPLocationManager.h"
#include "utilities/KPLocation.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRemindersDataSourceImpl)

namespace {

// Seconds without a further local change before the notice goes out: saves at 0 and 2 seconds give
// a single notice at 5.
constexpr double storeChangedDelay = 3;
// Seconds after a local change during which a change reported by the store is taken for the echo
// of that change.
constexpr double localChangeEchoWindow = 5;

double secondsSince1970()
{
    return Clock::now().timeIntervalSince1970();
}

// The title alone marks a settings reminder, so its text has to stay the same for stored ones to
// be recognised and kept out of listings.
bool isSettingsReminder(const CalendarReminder& reminder)
{
    return reminder.title() == CALENDAR_SETTINGS_REMINDER_TITLE;
}

} // namespace

KPRemindersDataSourceImpl::KPRemindersDataSourceImpl()
{
    m_tags = { "home", "office", "work", "shopping", "travel" };
    // Both callbacks hold the data source weakly, so registering them does not keep it alive. Once
    // it is gone the value source answers with an empty list, which says that nothing is in use,
    // and not with nullopt, which actionsInUse returns after a failed read.
    WeakPtr<KPRemindersDataSourceImpl> weak(this);
    m_storeObserver = NotificationCenter::defaultCenter().addObserver(EventStore::changedNotification, [weak](const Notification&) {
        if (auto self = weak.strongRef())
            self->handleExternalReminderStoreChanged();
    });
    // The actions attached to reminders live in the store's notes, not among the stored actions: the
    // clean-up of the action store keeps what they hold.
    m_inUse = KPInUseRegistry::shared().registerValueSource([weak]() -> std::optional<std::vector<Value>> {
        auto self = weak.strongRef();
        if (!self)
            return std::vector<Value>();
        return self->actionsInUse();
    });
}

KPRemindersDataSourceImpl::~KPRemindersDataSourceImpl()
{
    m_inUse.release();
}

RefPtr<KPRemindersDataSourceImpl> KPRemindersDataSourceImpl::sharedInstance()
{
    // A local static is made on the first call, and only once even when several threads arrive
    // together.
    static NeverDestroyed<RefPtr<KPRemindersDataSourceImpl>> instance(make<KPRemindersDataSourceImpl>());
    return instance.get();
}

void KPRemindersDataSourceImpl::installInProcess()
{
    RefPtr<KPRemindersDataSourceImpl> dataSource = sharedInstance();
    KPRemindersDataSource::install(dataSource);
    auto performer = KPActionPerformer::actionPerformer();
    // Removing before adding leaves a single registration with the performer and the scheduler
    // when this runs more than once; a second registration would deliver each callback twice.
    performer->removeDelegate(dataSource.get());
    performer->addDelegate(dataSource);
    performer->scheduler().removeDelegate(dataSource.get());
    performer->scheduler().addDelegate(dataSource);
    KPActionDataSource::dataSource()->registerSystemAction(KPAction_ShowCalendar::create());
}

void KPRemindersDataSourceImpl::releaseResources()
{
    // The queue ends first, so that listings stop before the caches they may fill are emptied.
    // Listings asked for afterwards are refused by the queue and answer with nothing.
    m_queue.finish();
    m_storeObserver.remove();
    m_inUse.release();
    {
        std::lock_guard lock(m_changeLock);
        m_localChangeDelayedNotificationTimer.invalidate();
    }
    // Wrappers and the smart lists hold the data source: the caches let go of them, one lock at a time.
    {
        std::lock_guard lock(m_actionsLock);
        m_actionsByUID.clear();
        m_actionTimestampsByUID.clear();
        m_remindersByActionUID.clear();
        m_actionsUIDByReminderUID.clear();
    }
    KPCalendars smartLists;
    {
        // The smart lists are swapped out under the lock and let go after it is released, so their
        // destruction does not run while m_lock is held. The flag keeps customCalendars from
        // filling the cache again.
        std::lock_guard lock(m_lock);
        smartLists.swap(m_customCalendars);
        m_released = true;
    }
    smartLists.clear();
    std::lock_guard settings(m_settingsLock);
    m_settingsReminders.reset();
}

RefPtr<EventStore> KPRemindersDataSourceImpl::store() const
{
    return KPEventStoreSupport::eventStoreSupport()->eventStore();
}

// Wrapping.

KPReminders KPRemindersDataSourceImpl::wrap(const std::vector<RefPtr<CalendarReminder>>& reminders, bool includeHidden)
{
    KPReminders result;
    result.reserve(reminders.size());
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    for (const auto& reminder : reminders) {
        // Settings reminders are stored among the ordinary ones and are skipped here unless the
        // caller asks for hidden items.
        if (!includeHidden && isSettingsReminder(*reminder))
            continue;
        result.push_back(KPReminderImpl::reminderWithReminder(reminder, self));
    }
    return result;
}

RefPtr<KPCalendar> KPRemindersDataSourceImpl::wrapCalendar(RefPtr<EventCalendar> calendar)
{
    if (!calendar)
        return nullptr;
    return KPCalendarImpl::calendarWithCalendar(std::move(calendar), protectedThis(), KPCalendarTypeList);
}

// Listings.

std::optional<std::vector<RefPtr<EventCalendar>>> KPRemindersDataSourceImpl::calendarsOfQuery(const KPCalendar* calendar)
{
    // Smart lists cover every list; so does no list at all.
    if (!calendar || calendar->calendarType() == KPCalendarTypeSmartList)
        return std::nullopt;
    // The result has three forms: nullopt puts no limit on the query, an empty vector matches
    // nothing, and a filled one names the lists to search. fetch relies on the difference between
    // the first two.
    String identifier = calendar->calendarIdentifier();
    // A list without an identifier is no list of the store.
    if (identifier.isEmpty())
        return std::vector<RefPtr<EventCalendar>>();
    // Each named list is looked up by its identifier instead of copying every list of the store; a
    // list named twice counts once.
    std::vector<RefPtr<EventCalendar>> kept;
    RefPtr<EventStore> lists = store();
    // One identifier may name several lists, parted by commas. For "a,b,,a" the empty part and the
    // second "a" are skipped, so "a" and "b" are looked up once each, in that order.
    std::vector<String> names = identifier.split(",");
    for (size_t index = 0; index < names.size(); ++index) {
        const String& wanted = names[index];
        if (wanted.isEmpty() || std::find(names.begin(), names.begin() + index, wanted) != names.begin() + index)
            continue;
        RefPtr<EventCalendar> list = lists->calendar(wanted);
        // An identifier can also belong to a calendar of events, which has no place in a reminder
        // query.
        if (list && list->entityType() == CalendarEntityType::Reminder)
            kept.push_back(std::move(list));
    }
    // An identifier that names no list (a list deleted meanwhile, a stale wrapper) covers nothing.
    return kept;
}

KPReminders KPRemindersDataSourceImpl::fetch(const KPCalendar* calendar, bool completed, bool includeHidden, std::optional<String> title)
{
    auto lists = calendarsOfQuery(calendar);
    // This has to return before the query is built: a query whose lists are left unset covers
    // every list, while here there is nothing to search.
    if (lists && lists->empty())
        return {};
    ReminderQuery query;
    if (lists)
        query.calendars = std::move(*lists);
    // One call reads either the completed or the open reminders. A listing that wants both calls
    // twice and joins the results.
    query.completion = completed ? ReminderQuery::Completion::Completed : ReminderQuery::Completion::Incomplete;
    query.title = std::move(title);
    return wrap(store()->reminders(query), includeHidden);
}

void KPRemindersDataSourceImpl::listReminders(ListCompletion completion, bool includeCompleted, bool includeHidden)
{
    listRemindersForCalendar(nullptr, std::move(completion), includeCompleted, includeHidden);
}

void KPRemindersDataSourceImpl::listRemindersForCalendar(
    RefPtr<KPCalendar> calendar, ListCompletion completion, bool includeCompleted, bool includeHidden)
{
    std::lock_guard lock(m_lock);
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    // The completion is shared between the posted block and the refusal below. Moved into the
    // block, it would be lost when the queue refuses the block, and the caller would get no
    // answer.
    auto answer = std::make_shared<ListCompletion>(std::move(completion));
    bool posted = m_queue.post([self, calendar, answer, includeCompleted, includeHidden] {
        // Open reminders are read first and the completed ones appended, which gives the order
        // that callers see. The completion runs on the queue's thread.
        KPReminders reminders = self->fetch(calendar.get(), false, includeHidden);
        if (includeCompleted) {
            KPReminders completed = self->fetch(calendar.get(), true, includeHidden);
            reminders.insert(reminders.end(), completed.begin(), completed.end());
        }
        (*answer)(std::move(reminders));
    });
    // Released, the data source reads the store no more: the listing answers at once with nothing.
    if (!posted)
        (*answer)({});
}

void KPRemindersDataSourceImpl::listCompletedRemindersForCalendar(
    RefPtr<KPCalendar> calendar, ListCompletion completion, bool includeHidden)
{
    std::lock_guard lock(m_lock);
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    auto answer = std::make_shared<ListCompletion>(std::move(completion));
    if (!m_queue.post([self, calendar, answer, includeHidden] { (*answer)(self->fetch(calendar.get(), true, includeHidden)); }))
        (*answer)({});
}

// The caller's query goes to the store as it is, and settings reminders are kept in the result,
// unlike in a listing that leaves hidden items out.
void KPRemindersDataSourceImpl::listRemindersForPredicate(ReminderQuery query, ListCompletion completion)
{
    std::lock_guard lock(m_lock);
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    auto answer = std::make_shared<ListCompletion>(std::move(completion));
    if (!m_queue.post([self, query = std::move(query), answer] { (*answer)(self->wrap(self->store()->reminders(query), true)); }))
        (*answer)({});
}

KPReminders KPRemindersDataSourceImpl::remindersForCalendar(RefPtr<KPCalendar> calendar, bool, bool)
{
    return fetch(calendar.get(), false, true);
}

RefPtr<KPReminder> KPRemindersDataSourceImpl::reminderByCalendarItemIdentifier(const String& identifier)
{
    if (identifier.isEmpty())
        return nullptr;
    // The identifier may belong to an event; the cast then gives null and so does the method. The
    // item from the store stays alive to the end of this statement, by which time the new RefPtr
    // holds its own reference.
    RefPtr<CalendarReminder> reminder = dynamic_cast<CalendarReminder*>(store()->calendarItem(identifier).get());
    return reminder ? KPReminderImpl::reminderWithReminder(reminder, protectedThis()) : nullptr;
}

RefPtr<KPReminder> KPRemindersDataSourceImpl::reminderByCalendarItemExternalIdentifier(const String& identifier)
{
    // The store's items are named by their UID, which every device shares.
    return reminderByCalendarItemIdentifier(identifier);
}

RefPtr<KPReminder> KPRemindersDataSourceImpl::newReminder()
{
    return KPReminderImpl::reminderWithReminder(store()->newReminder(), protectedThis());
}

// Lists.

KPCalendars KPRemindersDataSourceImpl::calendars(bool sorted)
{
    KPCalendars lists;
    {
        std::lock_guard lock(m_lock);
        for (auto& list : store()->calendars(CalendarEntityType::Reminder))
            lists.push_back(wrapCalendar(list));
    }
    // Sorting asks each list for its display order and is done after m_lock is released.
    return sorted ? sortedCalendars(std::move(lists)) : lists;
}

KPCalendars KPRemindersDataSourceImpl::sortedCalendars(KPCalendars lists)
{
    std::vector<std::pair<int32_t, RefPtr<KPCalendar>>> ordered;
    ordered.reserve(lists.size());
    // Each display order is read once, before the sort, so the comparison works on values that
    // cannot change halfway. Lists with equal orders stay as the store gave them: orders 2, 0, 2
    // come out as the second, first and third list.
    for (auto& list : lists)
        ordered.emplace_back(list->displayOrder(), list);
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    KPCalendars result;
    for (auto& entry : ordered)
        result.push_back(std::move(entry.second));
    return result;
}

std::optional<KPCalendars> KPRemindersDataSourceImpl::calendarsForCalendarType(int64_t type)
{
    // Smart lists are not in the store, so they come from their own cache. Lists and templates are
    // both store calendars and are told apart below by their type. Another type gives nullopt,
    // which differs from an empty result.
    if (type == KPCalendarTypeSmartList)
        return customCalendars();
    if (type != KPCalendarTypeList && type != KPCalendarTypeTemplate)
        return std::nullopt;
    KPCalendars result;
    for (auto& list : calendars(true)) {
        if (list->calendarType() == type)
            result.push_back(list);
    }
    return result;
}

KPCalendars KPRemindersDataSourceImpl::customCalendars()
{
    std::lock_guard lock(m_lock);
    if (!m_customCalendars.empty())
        return m_customCalendars;
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    KPCalendars lists = { KPTodayCalendar::calendarWithRemindersDataSource(self),
        KPScheduledRemindersCalendar::calendarWithRemindersDataSource(self),
        KPAllRemindersCalendar::calendarWithRemindersDataSource(self),
        KPFlaggedRemindersCalendar::calendarWithRemindersDataSource(self) };
    // The smart lists hold the data source and the cache holds them, a cycle that releaseResources
    // breaks. After that the caller still gets lists, but they are not kept, so the cycle does not
    // form again.
    if (!m_released)
        m_customCalendars = lists;
    return lists;
}

KPCalendars KPRemindersDataSourceImpl::allCalendars()
{
    KPCalendars result = calendars(true);
    for (auto& list : customCalendars())
        result.push_back(list);
    return result;
}

RefPtr<KPCalendar> KPRemindersDataSourceImpl::defaultCalendar()
{
    std::lock_guard lock(m_lock);
    return wrapCalendar(store()->defaultCalendar(CalendarEntityType::Reminder));
}

RefPtr<KPCalendar> KPRemindersDataSourceImpl::newCalendar(bool isTemplate)
{
    // The store has one account, on this machine: a new list is made there.
    return KPCalendarImpl::calendarWithCalendar(store()->newCalendar(CalendarEntityType::Reminder), protectedThis(),
        isTemplate ? KPCalendarTypeTemplate : KPCalendarTypeList);
}

// Saving and deleting.

void KPRemindersDataSourceImpl::noteLocalChange()
{
    std::lock_guard lock(m_changeLock);
    m_lastLocalChangeDate = Clock::now();
}

bool KPRemindersDataSourceImpl::saveReminder(KPReminder& reminder, ErrorHandler handler)
{
    std::lock_guard lock(m_lock);
    // The time is noted before the write, so that a change notice sent by the store during the
    // save already counts as local.
    noteLocalChange();
    auto* impl = dynamic_cast<KPReminderImpl*>(&reminder);
    String error = impl ? String() : String("The reminder is not one of the reminders store");
    bool saved = impl && store()->save(impl->reminder(), &error);
    if (handler && !saved)
        handler(error);
    else
        reminderStoreChanged();
    // With an action, the cache takes it under the current time, and followSavedReminder covers
    // the case where the cached version is as new. Without one, an action cached earlier for this
    // reminder is dropped and unscheduled.
    if (RefPtr<KPAction> action = reminder.action()) {
        cacheAction(action, reminder, secondsSince1970());
        followSavedReminder(*action, reminder);
    } else {
        deleteCachedActionForReminder(reminder);
    }
    return saved;
}

bool KPRemindersDataSourceImpl::deleteReminder(KPReminder& reminder, ErrorHandler handler)
{
    // The action is fetched before the delete because its uid is needed afterwards to remove its
    // variables.
    RefPtr<KPAction> action = reminder.action();
    deleteCachedActionForReminder(reminder);
    noteLocalChange();
    auto* impl = dynamic_cast<KPReminderImpl*>(&reminder);
    String error = impl ? String() : String("The reminder is not one of the reminders store");
    bool deleted = impl && store()->remove(impl->reminder(), &error);
    if (handler && !deleted)
        handler(error);
    else
        reminderStoreChanged();
    // Reading a reminder can cache its action, so this second pass removes an entry that another
    // thread may have put back while the delete was under way.
    deleteCachedActionForReminder(reminder);
    // The variables go only after a successful delete; a reminder that stays keeps them.
    if (deleted && action)
        KPReminderActionVariables::remove(action->uid());
    return deleted;
}

bool KPRemindersDataSourceImpl::saveCalendar(KPCalendar& calendar, ErrorHandler handler)
{
    // An object that is not a KPCalendarImpl has no store calendar behind it, so nothing is
    // written and the error text explains why.
    auto* impl = dynamic_cast<KPCalendarImpl*>(&calendar);
    noteLocalChange();
    String error = impl ? String() : String("Smart lists cannot be saved");
    bool saved = impl && store()->saveCalendar(*impl->calendar(), &error);
    if (handler && !saved) {
        handler(error);
        return false;
    }
    // The list first, then its settings reminder, which the store keeps inside it.
    if (impl) {
        RefPtr<KPReminder> settings = settingsReminderForCalendar(calendar);
        // The settings reminder is written only when it is new or has changes, which spares a
        // store write when only the list itself was edited.
        if (settings && (settings->isNew() || settings->hasChanges()))
            saveSettingsReminder(calendar, *settings, handler);
    }
    reminderStoreChanged();
    // This notice goes out at once and carries the list, while the general one asked for above
    // waits for its timer.
    NotificationCenter::defaultCenter().post(NOTIFICATION_CALENDAR_CHANGED, Value(RefPtr<KPCalendar>(&calendar)));
    return saved;
}

bool KPRemindersDataSourceImpl::deleteCalendar(KPCalendar& calendar, ErrorHandler handler)
{
    auto* impl = dynamic_cast<KPCalendarImpl*>(&calendar);
    if (impl)
        deleteActionForCalendar(calendar);
    noteLocalChange();
    String error = impl ? String() : String("Smart lists cannot be deleted");
    bool deleted = impl && store()->removeCalendar(*impl->calendar(), &error);
    if (handler && !deleted)
        handler(error);
    else
        reminderStoreChanged();
    return deleted;
}

// Change notifications.

void KPRemindersDataSourceImpl::reminderStoreChanged()
{
    WeakPtr<KPRemindersDataSourceImpl> weak(this);
    std::lock_guard lock(m_changeLock);
    // Each change cancels the pending timer and starts the delay again, so a run of quick saves
    // leads to one notice after the last of them.
    m_localChangeDelayedNotificationTimer.invalidate();
    // On the main loop, which runs in every process that shows or changes reminders, whichever thread
    // made the change.
    m_localChangeDelayedNotificationTimer = RunLoop::main().scheduleTimer(std::chrono::duration<double>(storeChangedDelay), false, [weak] {
        auto self = weak.strongRef();
        if (!self)
            return;
        {
            std::lock_guard lock(self->m_changeLock);
            // The timer is cleared under the lock, so hasPendingStoreChangedNotification is
            // already false when observers run. The notice is posted after the lock is released,
            // because an observer that saves a reminder needs the same lock.
            self->m_localChangeDelayedNotificationTimer = Timer();
        }
        NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_STORE_CHANGED);
    });
}

bool KPRemindersDataSourceImpl::hasPendingStoreChangedNotification() const
{
    std::lock_guard lock(m_changeLock);
    return m_localChangeDelayedNotificationTimer.isValid();
}

void KPRemindersDataSourceImpl::handleExternalReminderStoreChanged()
{
    // Cached reminders are checked before the echo test, since another program may have changed
    // one within the same few seconds.
    followCachedReminders();
    {
        std::lock_guard lock(m_changeLock);
        // After a local change at 10 seconds, a store change at 14 or exactly 15 ends here, and
        // one at 16 is announced as external.
        if (m_lastLocalChangeDate && Clock::now().timeIntervalSince(*m_lastLocalChangeDate) <= localChangeEchoWindow)
            return;
    }
    NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_STORE_EXTERNALLY_CHANGED);
}

// Tags.

void KPRemindersDataSourceImpl::cacheTags(const KPReminder::Tags& tags)
{
    std::lock_guard lock(m_tagsLock);
    m_tags.insert(tags.begin(), tags.end());
}

std::vector<String> KPRemindersDataSourceImpl::tags()
{
    std::lock_guard lock(m_tagsLock);
    return std::vector<String>(m_tags.begin(), m_tags.end());
}

// The action cache.

RefPtr<KPAction> KPRemindersDataSourceImpl::cachedActionForReminder(const KPReminder& reminder)
{
    // The lookup takes two steps, from the reminder's identifier to the action's uid and from the
    // uid to the action. A gap in either gives null.
    std::lock_guard lock(m_actionsLock);
    auto uid = m_actionsUIDByReminderUID.find(reminder.calendarItemIdentifier());
    if (uid == m_actionsUIDByReminderUID.end())
        return nullptr;
    auto action = m_actionsByUID.find(uid->second);
    return action == m_actionsByUID.end() ? nullptr : action->second;
}

RefPtr<KPReminder> KPRemindersDataSourceImpl::cachedReminderForActionUID(const String& uid)
{
    std::lock_guard lock(m_actionsLock);
    auto found = m_remindersByActionUID.find(uid);
    return found == m_remindersByActionUID.end() ? nullptr : found->second;
}

void KPRemindersDataSourceImpl::cacheAction(RefPtr<KPAction> action, KPReminder& reminder, double timestamp)
{
    if (!action)
        return;
    std::lock_guard lock(m_actionsLock);
    String uid = action->uid();
    auto known = m_actionTimestampsByUID.find(uid);
    double stored = known == m_actionTimestampsByUID.end() ? 0 : known->second;
    // Only a strictly newer version gets in, and an unknown uid counts as 0. With 100.000 stored,
    // an offer at 100.000 is ignored and one at 100.001 replaces it. This keeps an older reading
    // of the notes from undoing a newer save.
    if (timestamp <= stored)
        return;
    // The four maps change together under one lock; the lookups and deleteCachedActionForReminder
    // depend on them agreeing.
    m_actionsByUID[uid] = action;
    m_actionTimestampsByUID[uid] = timestamp;
    m_remindersByActionUID[uid] = RefPtr<KPReminder>(&reminder);
    m_actionsUIDByReminderUID[reminder.calendarItemIdentifier()] = uid;
    scheduleAction(*action, reminder.isCompleted());
}

double KPRemindersDataSourceImpl::nextActionTimestamp(const String& uid)
{
    double now = secondsSince1970();
    std::lock_guard lock(m_actionsLock);
    auto known = m_actionTimestampsByUID.find(uid);
    if (known == m_actionTimestampsByUID.end() || now > known->second)
        return now;
    // The result has to exceed the cached time, or cacheAction would ignore the version stamped
    // with it. When the clock stands still or was set back, one millisecond is added: 100.000
    // stored and 99.500 now gives 100.001.
    return known->second + 0.001;
}

void KPRemindersDataSourceImpl::followSavedReminder(KPAction& action, KPReminder& reminder)
{
    // A save within the clock's resolution of the block's writing leaves the cached version in place;
    // the veto and the scheduler still follow the reminder's state as saved.
    std::lock_guard lock(m_actionsLock);
    String uid = action.uid();
    auto owner = m_actionsUIDByReminderUID.find(reminder.calendarItemIdentifier());
    // When the cache ties this reminder to another action, or to none, the action passed in is not
    // the current one and changes nothing.
    if (owner == m_actionsUIDByReminderUID.end() || owner->second != uid)
        return;
    // shouldPerformAction reads the completed state and the list from this wrapper, so the one
    // just saved has to replace the older one.
    m_remindersByActionUID[uid] = RefPtr<KPReminder>(&reminder);
    if (auto cached = m_actionsByUID.find(uid); cached != m_actionsByUID.end() && cached->second)
        scheduleAction(*cached->second, reminder.isCompleted());
}

void KPRemindersDataSourceImpl::deleteCachedActionForReminder(const KPReminder& reminder)
{
    std::lock_guard lock(m_actionsLock);
    auto uid = m_actionsUIDByReminderUID.find(reminder.calendarItemIdentifier());
    if (uid == m_actionsUIDByReminderUID.end())
        return;
    String key = uid->second;
    // The scheduler is given the cached action object, so this has to happen before the entries
    // are erased. The entry that links the reminder to the uid goes last, as its iterator is in
    // use until then.
    if (auto action = m_actionsByUID.find(key); action != m_actionsByUID.end() && action->second)
        unscheduleAction(*action->second);
    m_actionsByUID.erase(key);
    m_actionTimestampsByUID.erase(key);
    m_remindersByActionUID.erase(key);
    m_actionsUIDByReminderUID.erase(uid);
}

void KPRemindersDataSourceImpl::scheduleAction(KPAction& action, bool completed)
{
    if (completed) {
        unscheduleAction(action);
        return;
    }
    // The block runs later on the main loop, when the caller and the cache may have let go of the
    // action, so it holds its own reference.
    RefPtr<KPAction> protectedAction(&action);
    RunLoop::main().post([protectedAction] {
        KPActionPerformer::actionPerformer()->scheduler().updateAction(*protectedAction);
        // A place that sets the action off is watched only for an action the person accepted here.
        if (protectedAction->location() && !protectedAction->promptToLaunch())
            KPLocationManager::locationManager()->startMonitoringRegionForAction(*protectedAction);
    });
}

void KPRemindersDataSourceImpl::unscheduleAction(KPAction& action)
{
    // On the main queue too, after what was posted before: the scheduler asks this data source while
    // it holds its list, so it is never called under the locks of the cache or of a reminder. Until
    // then the veto keeps the action from running.
    RefPtr<KPAction> protectedAction(&action);
    RunLoop::main().post([protectedAction] {
        KPActionPerformer::actionPerformer()->scheduler().removeAction(*protectedAction);
        if (protectedAction->location())
            KPLocationManager::locationManager()->stopMonitoringRegionForAction(*protectedAction);
    });
}

void KPRemindersDataSourceImpl::followCachedReminders()
{
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    // On the store's queue: the store is read, and the change's own thread goes on.
    m_queue.post([self] {
        // The pairs are copied under the lock and followed without it, since following one reads
        // the store and may add or erase entries of the map being walked.
        std::vector<std::pair<String, RefPtr<KPReminder>>> cached;
        {
            std::lock_guard lock(self->m_actionsLock);
            for (const auto& [uid, reminder] : self->m_remindersByActionUID)
                cached.emplace_back(uid, reminder);
        }
        for (const auto& [uid, known] : cached)
            self->followCachedReminder(uid, *known);
    });
}

void KPRemindersDataSourceImpl::followCachedReminder(const String& uid, KPReminder& known)
{
    RefPtr<KPReminder> current = reminderByCalendarItemIdentifier(known.calendarItemIdentifier());
    if (!current) {
        // Deleted elsewhere: its action leaves the scheduler.
        deleteCachedActionForReminder(known);
        return;
    }
    auto* before = dynamic_cast<KPReminderImpl*>(&known);
    auto* now = dynamic_cast<KPReminderImpl*>(current.get());
    if (!before || !now)
        return;
    bool completed = current->isCompleted();
    // Same notes, completed state and list mean there is nothing to follow. When either wrapper
    // has no list, the reminder counts as changed.
    if (before->reminder().notes() == now->reminder().notes() && known.isCompleted() == completed
        && known.calendar() && current->calendar() && known.calendar()->isEqual(*current->calendar()))
        return;
    // Reading the block caches a newer version of the action; a block without one drops it.
    RefPtr<KPAction> action = current->action();
    if (!action || action->uid() != uid)
        return;
    std::lock_guard lock(m_actionsLock);
    // Reading the action above may have altered the cache, so the link is checked again under the
    // lock before anything is written.
    auto owner = m_actionsUIDByReminderUID.find(current->calendarItemIdentifier());
    if (owner == m_actionsUIDByReminderUID.end() || owner->second != uid)
        return;
    auto cachedReminder = m_remindersByActionUID.find(uid);
    // A missing cached reminder counts as the opposite state, which forces the scheduling below.
    // If the read above already put the current wrapper in the cache, cacheAction has scheduled
    // the action, the states are equal and nothing more is posted.
    bool wasCompleted = cachedReminder != m_remindersByActionUID.end() && cachedReminder->second
        ? cachedReminder->second->isCompleted()
        : !completed;
    m_remindersByActionUID[uid] = current;
    if (wasCompleted != completed) {
        if (auto cachedAction = m_actionsByUID.find(uid); cachedAction != m_actionsByUID.end() && cachedAction->second)
            scheduleAction(*cachedAction->second, completed);
    }
}

std::optional<std::vector<Value>> KPRemindersDataSourceImpl::actionsInUse()
{
    std::vector<Value> actions;
    try {
        ReminderQuery query;
        for (const auto& reminder : store()->reminders(query)) {
            if (auto action = KPReminderNotesBlock::actionOf(reminder->notes()))
                actions.push_back(Value(action));
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
        // nullopt sets a failed read apart from an empty result, so that a list cut short is not
        // passed off as complete.
        return std::nullopt;
    }
    // Cached actions are added to those read from the notes because the cache can hold a version
    // that is not in the store. An action may therefore appear twice in the result.
    std::lock_guard lock(m_actionsLock);
    for (const auto& [uid, action] : m_actionsByUID)
        actions.push_back(Value(action));
    return actions;
}

// The scheduler's and the performer's delegate.

bool KPRemindersDataSourceImpl::shouldPerformAction(KPActionPerformerScheduler&, KPAction& action)
{
    // Actions that do not belong to reminders pass unjudged. A reminder action with no cached
    // reminder passes too, as there is no state to hold against it.
    if (!KPReminderUtils::isReminderActionUID(action.uid()))
        return true;
    RefPtr<KPReminder> reminder = cachedReminderForActionUID(action.uid());
    if (!reminder)
        return true;
    RefPtr<KPCalendar> list = reminder->calendar();
    // A completed reminder holds its action back, and so does a place in a template list, whose
    // reminders serve as patterns. A reminder without a list is judged by its completed state
    // alone.
    return !reminder->isCompleted() && !(list && list->calendarType() == KPCalendarTypeTemplate);
}

RefPtr<KPAction> KPRemindersDataSourceImpl::actionByUID(KPActionPerformerScheduler&, const String& uid)
{
    if (!KPReminderUtils::isReminderActionUID(uid))
        return nullptr;
    {
        // The lock covers only the lookup, so the slow reading of the store below does not block
        // other users of the cache.
        std::lock_guard lock(m_actionsLock);
        if (auto found = m_actionsByUID.find(uid); found != m_actionsByUID.end())
            return found->second;
    }
    // Read on this thread from the store: asking each reminder for its action caches it.
    for (auto& reminder : fetch(nullptr, false, false)) {
        RefPtr<KPAction> action = reminder->action();
        if (action && action->uid() == uid) {
            // When reading the action has already cached it with an equal or later time, this call
            // changes nothing.
            cacheAction(action, *reminder, secondsSince1970());
            return action;
        }
    }
    return nullptr;
}

RefPtr<Dictionary> KPRemindersDataSourceImpl::argumentsForAction(KPActionPerformerScheduler&, KPAction& action)
{
    if (!KPReminderUtils::isReminderActionUID(action.uid()))
        return nullptr;
    RefPtr<KPReminder> reminder = cachedReminderForActionUID(action.uid());
    if (!reminder)
        return nullptr;
    // The action finds its own reminder under this key when it runs.
    return Dictionary::create({ { Value(ARG_REMINDER), Value(reminder) } });
}

void KPRemindersDataSourceImpl::performEnded(KPRuntimeActionContext* context, int64_t)
{
    if (!context)
        return;
    if (context->valueForVariable(VAR_ACTION_PERFORM_TYPE).intValue() != 4)
        return;
    RefPtr<KPAction> ran = dynamic_cast<KPAction*>(context->action().get());
    if (!ran || !KPReminderUtils::isReminderActionUID(ran->uid()))
        return;
    // The reminder whose action ran, never the one a workflow may have put in its "reminder" variable.
    RefPtr<KPReminder> reminder = cachedReminderForActionUID(ran->uid());
    if (!reminder)
        return;
    // The glance is read now, because the context is a bare pointer that the posted block cannot
    // count on. The block takes along only objects it holds references to.
    Value glance = context->valueForVariable(KPVariableNames::shared().glance);
    RefPtr<KPRemindersDataSourceImpl> self = protectedThis();
    RunLoop::main().post([self, cached = reminder, ran, glance] {
        // The reminder as the store holds it now: while the action ran it may have been changed or
        // deleted elsewhere, and writing the wrapper read before would undo that.
        RefPtr<KPReminder> reminder = self->reminderByCalendarItemIdentifier(cached->calendarItemIdentifier());
        if (!reminder) {
            Log::write("The reminder of '%@' is gone: its background run leaves nothing to keep", { ran->name() });
            return;
        }
        RefPtr<KPAction> cachedAction = reminder->action();
        // If the reminder has lost its action or been given a different one in the meantime, the
        // outcome of this run does not belong to it and is dropped.
        if (!cachedAction || cachedAction->uid() != ran->uid())
            return;
        // A new version, which the cache takes in place of the one the scheduler's thread may be reading.
        RefPtr<KPAction> action(static_cast<KPAction*>(cachedAction->clone().get()));
        action->calculateDecorationAppUIDs();
        RefPtr<KPGlance> newGlance = glance.asRef<KPGlance>();
        // A run that produced no glance sets null here and so clears the earlier one. Otherwise
        // the glance is also pointed at the new action, so that it does not refer to the one that
        // ran.
        action->setGlance(newGlance);
        if (newGlance)
            newGlance->setAction(action.get());
        // The clone carries the settings of the action held by the reminder, so these four are
        // taken over from the action that ran.
        action->setAccessGranted(ran->accessGranted());
        action->setPromptToLaunch(ran->promptToLaunch());
        action->setMuteBreakpoints(ran->muteBreakpoints());
        action->setEnableLog(ran->enableLog());
        // The action has to be in the reminder before the save, because saveReminder asks the
        // reminder for it when updating the cache and the scheduler.
        reminder->setAction(action);
        self->saveReminder(*reminder, [](const String& error) { Log::write(error); });
        NotificationCenter::defaultCenter().post(NOTIFICATION_REMINDER_ACTION_FINISHED_IN_BACKGROUND, Value(reminder));
    });
}
