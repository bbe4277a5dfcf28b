#pragma once

#include "reminders/KPCalendar.h"
#include "reminders/KPReminderGroup.h"
#include "runtime/WeakPtr.h"

class KPRemindersViewGroupDataSource;

// Turns the reminders of a list into sorted groups by the list's layout: 0 plain, 1 today, 2 by list,
// 3 by due date, 4 by priority, 5 flagged. A builder knows the list it groups for and reads from its
// view model whether completed reminders are shown and how the store orders its lists.
class KPReminderGroupBuilder : public Orvex::Object {
    ORVEX_OBJECT(KPReminderGroupBuilder, Orvex::Object)
public:
    explicit KPReminderGroupBuilder(Orvex::RefPtr<KPCalendar>);
    ~KPReminderGroupBuilder() override;
    // The builder of a layout; null for a layout outside 0 to 5.
    static Orvex::RefPtr<KPReminderGroupBuilder> builderForLayout(int64_t layout, Orvex::RefPtr<KPCalendar>);

    const Orvex::RefPtr<KPCalendar>& calendar() const { return m_calendar; }
    Orvex::RefPtr<KPRemindersViewGroupDataSource> remindersViewGroupDataSource() const { return m_viewModel.strongRef(); }
    void setRemindersViewGroupDataSource(KPRemindersViewGroupDataSource*);

    // The key of the group a reminder falls into; nil where groups have no such key.
    virtual Orvex::Value groupUIDForReminder(const KPReminder&) const { return {}; }
    // The groups of the reminders, each sorted, in display order.
    virtual KPReminderGroups buildReminderGroups(const KPReminders&) = 0;
    virtual KPReminderGroups sortedReminderGroups(KPReminderGroups groups) const { return groups; }
    // A new group for the reminder (or for none), or null when the layout has none for it.
    virtual Orvex::RefPtr<KPReminderGroup> createReminderGroupForReminder(const Orvex::RefPtr<KPReminder>&, const KPReminderGroups& existing)
    {
        return nullptr;
    }
    virtual Orvex::RefPtr<KPReminderGroup> defaultReminderGroup(const KPReminderGroups&) const;
    virtual Orvex::String title() const = 0;
    // The reminder property the groups stand for ("calendar", "dueDateComponents", "priority"), or null.
    virtual Orvex::String groupByProperty() const { return {}; }

protected:
    bool showCompletedReminders() const;
    // The colour of the list new reminders go to.
    Orvex::RefPtr<Orvex::Color> defaultCalendarColor() const;

private:
    Orvex::RefPtr<KPCalendar> m_calendar;
    Orvex::WeakPtr<KPRemindersViewGroupDataSource> m_viewModel;
};
