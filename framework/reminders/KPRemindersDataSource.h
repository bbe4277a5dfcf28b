#pragma once

#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerSchedulerDelegate.h"
#include "reminders/KPCalendar.h"
#include "reminders/KPReminder.h"
#include <functional>
#include <vector>

namespace Orvex {
class Dictionary;
}

class KPAction;

// The only way into the reminders store: lists, templates and smart lists, reminders, the list settings
// and templates, the actions attached to reminders and lists, and the known tags. It is also a delegate
// of the background scheduler and of the performer, for reminders' actions. There is none by default:
// every executable that runs reminder actions installs the store's own (KPRemindersDataSourceImpl)
// and registers it with the scheduler; tests install what they need.
//
// Listings answer on the store's own thread; the blocking forms call the store directly on the caller's
// thread. Save and delete errors reach the caller through the error handler and the result.
class KPRemindersDataSource : public Orvex::Object,
                              public KPActionPerformerSchedulerDelegate,
                              public KPActionPerformerDelegate {
    ORVEX_OBJECT(KPRemindersDataSource, Orvex::Object)
public:
    using ListCompletion = std::function<void(KPReminders)>;
    using ErrorHandler = std::function<void(const Orvex::String& error)>;
    // The list, or null with the reason.
    using CalendarCompletion = std::function<void(Orvex::RefPtr<KPCalendar>, const Orvex::String& error)>;

    static Orvex::RefPtr<KPRemindersDataSource> sharedInstance();
    static void install(Orvex::RefPtr<KPRemindersDataSource>);

    // The reminder with the store's identifier, or with the identifier every device shares; null for
    // none or for an item that is not a reminder.
    virtual Orvex::RefPtr<KPReminder> reminderByCalendarItemIdentifier(const Orvex::String&) = 0;
    virtual Orvex::RefPtr<KPReminder> reminderByCalendarItemExternalIdentifier(const Orvex::String&) = 0;
    // Every list's reminders; incomplete ones first, then, when asked for, the completed ones.
    virtual void listReminders(ListCompletion, bool includeCompleted, bool includeHidden) = 0;
    // The list's reminders (null: every list's). A smart list covers every list; an identifier that
    // names no list gives nothing.
    virtual void listRemindersForCalendar(
        Orvex::RefPtr<KPCalendar>, ListCompletion, bool includeCompleted, bool includeHidden)
        = 0;
    // The same, answered on the caller's thread.
    virtual KPReminders remindersForCalendar(Orvex::RefPtr<KPCalendar>, bool includeCompleted, bool includeHidden) = 0;
    virtual Orvex::RefPtr<KPReminder> newReminder() = 0;
    virtual bool saveReminder(KPReminder&, ErrorHandler) = 0;
    virtual bool deleteReminder(KPReminder&, ErrorHandler) = 0;

    virtual Orvex::RefPtr<KPCalendar> defaultCalendar() = 0;
    // 0 the lists, 3 the templates (by display order), 1 the smart lists; null for other types.
    virtual std::optional<KPCalendars> calendarsForCalendarType(int64_t) = 0;
    // Lists and templates by display order.
    virtual KPCalendars calendars() = 0;
    // Today, Scheduled, All and Flagged, the same objects on every call.
    virtual KPCalendars customCalendars() = 0;
    virtual KPCalendars allCalendars() = 0;
    virtual bool saveCalendar(KPCalendar&, ErrorHandler) = 0;
    virtual Orvex::RefPtr<KPCalendar> newCalendar() = 0;
    virtual Orvex::RefPtr<KPCalendar> newTemplate() = 0;
    virtual bool deleteCalendar(KPCalendar&, ErrorHandler) = 0;

    // List settings, an empty dictionary when there are none.
    virtual Orvex::RefPtr<Orvex::Dictionary> customDataForCalendar(const KPCalendar&) = 0;
    virtual void setCustomDataForCalendar(const KPCalendar&, Orvex::RefPtr<Orvex::Dictionary>, bool commit) = 0;
    // The hidden action of the list (its schedule and place); null when it has none and none is made.
    virtual Orvex::RefPtr<KPAction> actionForCalendar(const KPCalendar&, bool forceCreate) = 0;
    // A list made from the template (or the template's missing reminders merged into the list of its
    // title); called once, on the caller's thread, with the list or the reason it could not be made.
    virtual void createCalendarFromTemplate(const KPCalendar& templateCalendar, CalendarCompletion, bool merge) = 0;
    // A template made from the list; called once, on the store's thread.
    virtual void copyCalendarAsTemplate(const KPCalendar& calendar, CalendarCompletion, bool includeCompleted) = 0;
    // The known tags, sorted.
    virtual std::vector<Orvex::String> tags() = 0;
    virtual Orvex::String calendarExternalIdentifier(const KPCalendar&) = 0;
    // Readies what the lists screen shows (the lists' settings), then calls the block on the calling
    // thread.
    virtual void prepare(const std::function<void()>&) = 0;
};
