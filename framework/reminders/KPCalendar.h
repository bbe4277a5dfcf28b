#pragma once

#include "model/KPScheduleHolder.h"
#include "reminders/KPReminder.h"
#include <functional>

namespace Orvex {
class Color;
class Image;
}

class KPLocation;
class KPReminderCounts;

// One list of the reminders manager: an ordinary list (type 0), a template (3), or one of the four
// smart lists (1), which gather reminders across the ordinary lists. A list answers its reminders,
// counts them, and keeps its icon, position and (for templates) schedule and place.
class KPCalendar : public Orvex::Object, public KPScheduleHolder {
    ORVEX_OBJECT(KPCalendar, Orvex::Object)
public:
    using ListCompletion = std::function<void(KPReminders)>;

    // The counts of the given reminders that belong to this list.
    virtual Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const = 0;
    // The list's reminders, settings reminders left out, to the completion on the store's thread.
    virtual void listReminders(ListCompletion, bool includeCompleted) const = 0;
    virtual bool isNew() const = 0;
    virtual Orvex::String calendarIdentifier() const = 0;
    // The identity that every device shares (ordinary lists and templates only).
    virtual Orvex::String calendarExternalIdentifier() const { return {}; }
    virtual Orvex::String title() const = 0;
    virtual void setTitle(const Orvex::String&) = 0;
    virtual Orvex::RefPtr<Orvex::Color> color() const = 0;
    virtual void setColor(Orvex::RefPtr<Orvex::Color>) = 0;
    virtual Orvex::RefPtr<Orvex::Image> icon() const = 0;
    virtual Orvex::String iconName() const { return {}; }
    virtual void setIconName(const Orvex::String&) { }
    virtual int32_t displayOrder() const { return 1000000; }
    virtual void setDisplayOrder(int32_t) { }
    // A template's schedule and place; lists and smart lists have none.
    Orvex::RefPtr<KPSchedule> schedule() const override;
    void setSchedule(Orvex::RefPtr<KPSchedule>) override;
    virtual Orvex::RefPtr<KPLocation> location() const;
    virtual void setLocation(Orvex::RefPtr<KPLocation>);
    virtual int64_t calendarType() const = 0;
    // The list new reminders go to: the list itself, the store's default list for a smart list.
    virtual Orvex::RefPtr<KPCalendar> defaultCalendar() const = 0;
    // The grouping of the list screen (0 plain, 1 today, 2 by list, 3 by due date, 4 by priority,
    // 5 flagged).
    virtual int64_t calendarLayout() const = 0;
    virtual bool dependsOnLocation() const = 0;

    bool isTemplate() const { return calendarType() == 3; }
};

using KPCalendars = std::vector<Orvex::RefPtr<KPCalendar>>;
