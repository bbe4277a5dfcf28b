#pragma once

#include "runtime/Color.h"
#include "runtime/Object.h"
#include <optional>
#include <vector>

// The reminders module's data source as the tasks reach it: the lists and list templates of the
// reminders store, and making a list from a template. There is none by default; the reminders module
// installs its own, tests a fake. Called on the run thread.
class KPRemindersDataSource : public Orvex::Object {
    ORVEX_OBJECT(KPRemindersDataSource, Orvex::Object)
public:
    enum class CalendarType : int32_t { List = 0, Template = 3 };
    struct Calendar {
        Orvex::String calendarIdentifier;
        Orvex::String title;
        CalendarType type { CalendarType::List };
        // The external identifier of the list's settings reminder: a template keeps it when renamed.
        Orvex::String calendarExternalIdentifier;
        // The list's colour; null for none.
        Orvex::RefPtr<Orvex::Color> color;
    };
    struct Created {
        std::optional<Calendar> list;
        // Why the list, or one of its reminders, could not be saved.
        Orvex::String error;
    };

    static Orvex::RefPtr<KPRemindersDataSource> sharedInstance();
    static void install(Orvex::RefPtr<KPRemindersDataSource>);

    // The lists and templates, in the store's order.
    virtual std::vector<Calendar> calendars() = 0;
    // The list of the reminder with that calendar-item external identifier.
    virtual std::optional<Calendar> calendarOfReminderByExternalIdentifier(const Orvex::String&) = 0;
    // A new list from the template (or, with `merge`, the template's missing reminders added to the list
    // of its title), saved.
    virtual Created createCalendarFromTemplate(const Calendar& templateCalendar, bool merge) = 0;
};
