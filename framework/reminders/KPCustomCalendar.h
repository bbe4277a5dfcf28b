#pragma once

#include "reminders/KPCalendar.h"

class KPRemindersDataSource;

// The base of the smart lists (type 1): a view across the ordinary lists with a fixed identifier, title,
// icon and colour. It has no list of the store behind it: its reminders are those of every list that
// pass its test, and new reminders go to the store's default list.
class KPCustomCalendar : public KPCalendar {
    ORVEX_OBJECT(KPCustomCalendar, KPCalendar)
public:
    KPCustomCalendar(const Orvex::String& calendarIdentifier, Orvex::RefPtr<Orvex::Image> icon, const Orvex::String& title,
        Orvex::RefPtr<Orvex::Color> color, Orvex::RefPtr<KPRemindersDataSource>);
    static Orvex::RefPtr<KPCustomCalendar> calendarWithCalendarIdentifier(const Orvex::String& calendarIdentifier,
        Orvex::RefPtr<Orvex::Image> icon, const Orvex::String& title, Orvex::RefPtr<Orvex::Color> color,
        Orvex::RefPtr<KPRemindersDataSource>);
    ~KPCustomCalendar() override;

    Orvex::RefPtr<KPReminderCounts> countReminders(const KPReminders&) const override;
    void listReminders(ListCompletion, bool includeCompleted) const override;
    bool isNew() const override { return false; }
    Orvex::String calendarIdentifier() const override { return m_calendarIdentifier; }
    Orvex::String title() const override { return m_title; }
    void setTitle(const Orvex::String& title) override { m_title = title; }
    Orvex::RefPtr<Orvex::Color> color() const override { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color> color) override { m_color = std::move(color); }
    Orvex::RefPtr<Orvex::Image> icon() const override { return m_icon; }
    int64_t calendarType() const override { return 1; }
    Orvex::RefPtr<KPCalendar> defaultCalendar() const override;
    int64_t calendarLayout() const override { return 0; }
    bool dependsOnLocation() const override { return false; }
    const Orvex::RefPtr<KPRemindersDataSource>& remindersDataSource() const { return m_remindersDataSource; }

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return m_calendarIdentifier.hash(); }
    Orvex::String description() const override;

    // A reminder of an ordinary list (not a template).
    static bool isInList(const KPReminder&);

protected:
    // The smart list's test; every reminder passes the base's.
    virtual bool includesReminder(const KPReminder&) const { return true; }
    // Lists the store's reminders of every list and keeps those that pass the test.
    void listFiltered(ListCompletion, bool includeCompleted) const;

private:
    Orvex::String m_calendarIdentifier;
    Orvex::RefPtr<Orvex::Image> m_icon;
    Orvex::String m_title;
    Orvex::RefPtr<Orvex::Color> m_color;
    Orvex::RefPtr<KPRemindersDataSource> m_remindersDataSource;
};
