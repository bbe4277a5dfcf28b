#pragma once

#include "reminders/KPCalendar.h"
#include <optional>
#include <unordered_map>

namespace Orvex {
class EventCalendar;
}

class KPRemindersDataSourceImpl;

// A list or a template of the calendar store (a reminders calendar). A template is a list whose title
// carries "//template": the title shown is the text before the mark, and setting it writes "title
// //template" back. The icon and the position live in the list's settings; a template's schedule and
// place are those of its hidden action, which exists only while one is set.
class KPCalendarImpl final : public KPCalendar {
    ORVEX_OBJECT(KPCalendarImpl, KPCalendar)
public:
    KPCalendarImpl(Orvex::RefPtr<Orvex::EventCalendar>, Orvex::RefPtr<KPRemindersDataSourceImpl>, int64_t calendarType);
    ~KPCalendarImpl() override;
    static Orvex::RefPtr<KPCalendarImpl> calendarWithCalendar(
        Orvex::RefPtr<Orvex::EventCalendar>, Orvex::RefPtr<KPRemindersDataSourceImpl>, int64_t calendarType);

    const Orvex::RefPtr<Orvex::EventCalendar>& calendar() const { return m_calendar; }
    // The type a wrapper of the store's list of this title made as `calendarType` has: a title marked
    // as a template's makes a template.
    static int64_t calendarTypeOfStoredTitle(const Orvex::String&, int64_t calendarType);

    Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const override;
    // What `countReminders` answers for every list at once, by list identifier, from one pass over the
    // reminders; none when a reminder is not one of the store's.
    struct Tally {
        uint32_t count { 0 };
        uint32_t overdueCount { 0 };
    };
    static std::optional<std::unordered_map<Orvex::String, Tally>> countRemindersByList(const KPReminders&);
    void listReminders(ListCompletion, bool includeCompleted) const override;
    bool isNew() const override;
    Orvex::String calendarIdentifier() const override;
    Orvex::String calendarExternalIdentifier() const override;
    Orvex::String title() const override { return m_title; }
    void setTitle(const Orvex::String&) override;
    Orvex::RefPtr<Orvex::Color> color() const override;
    void setColor(Orvex::RefPtr<Orvex::Color>) override;
    Orvex::RefPtr<Orvex::Image> icon() const override;
    Orvex::String iconName() const override;
    void setIconName(const Orvex::String&) override;
    int32_t displayOrder() const override;
    void setDisplayOrder(int32_t) override;
    Orvex::RefPtr<KPSchedule> schedule() const override;
    void setSchedule(Orvex::RefPtr<KPSchedule>) override;
    Orvex::RefPtr<KPLocation> location() const override;
    void setLocation(Orvex::RefPtr<KPLocation>) override;
    int64_t calendarType() const override { return m_calendarType; }
    Orvex::RefPtr<KPCalendar> defaultCalendar() const override;
    int64_t calendarLayout() const override { return 0; }
    bool dependsOnLocation() const override { return false; }

    // The hidden action: the stored one, else (asked to) a new one.
    Orvex::RefPtr<KPAction> action(bool forceCreate) const;
    // Names the action after the list and stores it.
    void updateAction(KPAction&) const;

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override;
    Orvex::String description() const override;

private:
    void parseTitle();
    Orvex::String composeTitle(const Orvex::String&) const;

    Orvex::RefPtr<Orvex::EventCalendar> m_calendar;
    Orvex::RefPtr<KPRemindersDataSourceImpl> m_dataSource;
    int64_t m_calendarType;
    Orvex::String m_title;
    mutable Orvex::RefPtr<Orvex::Image> m_icon;
};
