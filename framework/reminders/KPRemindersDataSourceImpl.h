#pragma once

#include "engine/KPInUseRegistry.h"
#include "loop/Timer.h"
#include "notify/NotificationObserver.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersStoreQueue.h"
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Orvex {
class CalendarReminder;
class EventCalendar;
class EventStore;
struct ReminderQuery;
}

class KPRemindersDataSourceImpl;

// The reminders store over the calendar store of the data root (KPEventStoreSupport): its reminder
// calendars are the lists and templates, its VTODOs the reminders. Listings run on the store queue and
// answer there (releasing the resources waits for the one under way and drops the rest); saves and deletes run on the caller's thread. What the data source keeps: the smart
// lists, the settings reminders by list, the actions attached to reminders (the newest version of each,
// by the time its block was written), the known tags and when this process last changed the store.
//
// Locks nest only as: the settings lock, then the data source's, then the action cache's; a reminder's
// own, then the action cache's. Nothing waits on the store queue while holding one of them, and the
// scheduler, which asks this data source while it holds its list, is told of changes on the main queue.
// What a reminder's action does follows the store: the cached reminders are read again when the store
// changes, and a background run's outcome goes into the reminder as the store holds it then.
class KPRemindersDataSourceImpl final : public KPRemindersDataSource {
    ORVEX_OBJECT(KPRemindersDataSourceImpl, KPRemindersDataSource)
public:
    using SettingsReminders = std::map<Orvex::String, Orvex::RefPtr<KPReminder>>;

    KPRemindersDataSourceImpl();
    ~KPRemindersDataSourceImpl() override;

    // The process's one instance, made on first call.
    static Orvex::RefPtr<KPRemindersDataSourceImpl> sharedInstance();
    // Installs the shared instance as the reminders data source of the process and as a delegate of
    // the performer and of its background scheduler; what every executable that runs reminder actions
    // does at start.
    static void installInProcess();
    // Stops observing the store and reading it: a listing asked for later answers at once with nothing.
    void releaseResources();

    Orvex::RefPtr<Orvex::EventStore> store() const;

    // KPRemindersDataSource
    Orvex::RefPtr<KPReminder> reminderByCalendarItemIdentifier(const Orvex::String&) override;
    Orvex::RefPtr<KPReminder> reminderByCalendarItemExternalIdentifier(const Orvex::String&) override;
    void listReminders(ListCompletion, bool includeCompleted, bool includeHidden) override;
    void listRemindersForCalendar(Orvex::RefPtr<KPCalendar>, ListCompletion, bool includeCompleted, bool includeHidden) override;
    // The list's incomplete reminders, settings reminders included, whatever the flags say.
    KPReminders remindersForCalendar(Orvex::RefPtr<KPCalendar>, bool includeCompleted, bool includeHidden) override;
    Orvex::RefPtr<KPReminder> newReminder() override;
    bool saveReminder(KPReminder&, ErrorHandler) override;
    bool deleteReminder(KPReminder&, ErrorHandler) override;
    Orvex::RefPtr<KPCalendar> defaultCalendar() override;
    std::optional<KPCalendars> calendarsForCalendarType(int64_t) override;
    KPCalendars calendars() override { return calendars(true); }
    KPCalendars customCalendars() override;
    KPCalendars allCalendars() override;
    bool saveCalendar(KPCalendar&, ErrorHandler) override;
    Orvex::RefPtr<KPCalendar> newCalendar() override { return newCalendar(false); }
    Orvex::RefPtr<KPCalendar> newTemplate() override { return newCalendar(true); }
    bool deleteCalendar(KPCalendar&, ErrorHandler) override;
    Orvex::RefPtr<Orvex::Dictionary> customDataForCalendar(const KPCalendar&) override;
    void setCustomDataForCalendar(const KPCalendar&, Orvex::RefPtr<Orvex::Dictionary>, bool commit) override;
    Orvex::RefPtr<KPAction> actionForCalendar(const KPCalendar&, bool forceCreate) override;
    void createCalendarFromTemplate(const KPCalendar& templateCalendar, CalendarCompletion, bool merge) override;
    void copyCalendarAsTemplate(const KPCalendar& calendar, CalendarCompletion, bool includeCompleted) override;
    std::vector<Orvex::String> tags() override;
    Orvex::String calendarExternalIdentifier(const KPCalendar&) override;

    // Listings.
    void listCompletedRemindersForCalendar(Orvex::RefPtr<KPCalendar>, ListCompletion, bool includeHidden);
    // The store's answer to the query, every reminder it names wrapped (settings reminders included).
    void listRemindersForPredicate(Orvex::ReminderQuery, ListCompletion);
    KPCalendars calendars(bool sorted);
    // In ascending display order; equal orders keep their order.
    KPCalendars sortedCalendars(KPCalendars);
    Orvex::RefPtr<KPCalendar> newCalendar(bool isTemplate);

    // Change notifications: one "storeChanged" 3 seconds after the last local change, on the main loop;
    // the store's own notification becomes "storeExternallyChanged" unless this process changed the
    // store in the last 5 seconds.
    void reminderStoreChanged();
    void handleExternalReminderStoreChanged();
    bool hasPendingStoreChangedNotification() const;

    void cacheTags(const KPReminder::Tags&);

    // List settings (the settings reminder of each list).
    // Fills the settings cache with one read of the store and gives every list its settings reminder,
    // then calls the block, on the calling thread.
    void prepare(const std::function<void()>&) override;
    // The list's settings reminder; one made for a saved list by this reading is not written yet.
    Orvex::RefPtr<KPReminder> settingsReminderForCalendar(const KPCalendar&);
    Orvex::RefPtr<KPReminder> createCalendarSettingsReminder(const KPCalendar&);
    // The settings reminders of the list (null: of every list) by list identifier: the oldest of each
    // list, completed ones before any that someone reopened.
    SettingsReminders findCalendarSettingsReminders(const KPCalendar*);
    // The title, or the title followed by " (n)", that no list of the type has.
    Orvex::String getTitleForCalendarCopy(const KPCalendar&, int64_t targetCalendarType);

    // The actions attached to reminders.
    Orvex::RefPtr<KPAction> cachedActionForReminder(const KPReminder&);
    void cacheAction(Orvex::RefPtr<KPAction>, KPReminder&, double timestamp);
    // The time to write a new version of the action with: now, or just after the cached version when
    // that one claims a later time (written by a device whose clock is ahead), so that what this
    // process writes is the newest.
    double nextActionTimestamp(const Orvex::String& uid);
    void deleteCachedActionForReminder(const KPReminder&);
    void deleteActionForCalendar(const KPCalendar&);
    // The reminder whose action has the uid, as last cached.
    Orvex::RefPtr<KPReminder> cachedReminderForActionUID(const Orvex::String&);

    // KPActionPerformerSchedulerDelegate
    bool shouldPerformAction(KPActionPerformerScheduler&, KPAction&) override;
    Orvex::RefPtr<KPAction> actionByUID(KPActionPerformerScheduler&, const Orvex::String&) override;
    Orvex::RefPtr<Orvex::Dictionary> argumentsForAction(KPActionPerformerScheduler&, KPAction&) override;
    // KPActionPerformerDelegate: after a background run of a reminder's action, the run's glance and
    // flags go back into the reminder.
    void performEnded(KPRuntimeActionContext*, int64_t result) override;

private:
    friend class KPReminderImpl;
    friend class KPCalendarImpl;

    Orvex::RefPtr<KPRemindersDataSourceImpl> protectedThis() { return Orvex::RefPtr<KPRemindersDataSourceImpl>(this); }
    // The store's reminder calendars a query covers; none means every one, an empty list none at all.
    std::optional<std::vector<Orvex::RefPtr<Orvex::EventCalendar>>> calendarsOfQuery(const KPCalendar*);
    // With a title, only the reminders of that title are read.
    KPReminders fetch(const KPCalendar*, bool completed, bool includeHidden, std::optional<Orvex::String> title = std::nullopt);
    KPReminders wrap(const std::vector<Orvex::RefPtr<Orvex::CalendarReminder>>&, bool includeHidden);
    Orvex::RefPtr<KPCalendar> wrapCalendar(Orvex::RefPtr<Orvex::EventCalendar>);
    void noteLocalChange();
    void scheduleAction(KPAction&, bool completed);
    // After a save: the saved wrapper answers for the action, and the scheduler follows its completion.
    void followSavedReminder(KPAction&, KPReminder&);
    void unscheduleAction(KPAction&);
    // The reminders whose actions are cached, read again after a change of the store: one completed,
    // moved or deleted elsewhere is vetoed or leaves the scheduler, and one reopened comes back.
    void followCachedReminders();
    void followCachedReminder(const Orvex::String& uid, KPReminder& known);
    Orvex::RefPtr<KPAction> makeCalendarAction(const KPCalendar&, const Orvex::String& uid);
    // A list whose settings reminder was made anew: its hidden action moves to the new identity.
    void migrateCalendarIdentity(const KPCalendar&, const Orvex::String& identity);
    // Saves it; one saved for the first time gives the list its identity.
    void saveSettingsReminder(const KPCalendar&, KPReminder&, ErrorHandler);
    std::optional<std::vector<Orvex::Value>> actionsInUse();

    std::recursive_mutex m_lock;
    KPCalendars m_customCalendars;

    std::recursive_mutex m_settingsLock;
    std::optional<SettingsReminders> m_settingsReminders;

    mutable std::mutex m_changeLock;
    std::optional<Orvex::Date> m_lastLocalChangeDate;
    Orvex::Timer m_localChangeDelayedNotificationTimer;

    std::mutex m_tagsLock;
    KPReminder::Tags m_tags;

    // The action cache: uid -> action, version, reminder; reminder identifier -> uid.
    std::recursive_mutex m_actionsLock;
    std::unordered_map<Orvex::String, Orvex::RefPtr<KPAction>> m_actionsByUID;
    std::unordered_map<Orvex::String, double> m_actionTimestampsByUID;
    std::unordered_map<Orvex::String, Orvex::RefPtr<KPReminder>> m_remindersByActionUID;
    std::unordered_map<Orvex::String, Orvex::String> m_actionsUIDByReminderUID;

    KPRemindersStoreQueue m_queue;
    Orvex::NotificationObserver m_storeObserver;
    KPInUseRegistry::Registration m_inUse;
};
