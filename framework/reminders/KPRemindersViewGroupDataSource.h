#pragma once

#include "reminders/KPCalendar.h"
#include "reminders/KPReminderGroup.h"
#include "runtime/WeakPtr.h"
#include "ui/IndexPath.h"
#include <functional>
#include <optional>

namespace Orvex {
class AttributedString;
class StyleBook;
class TableView;
}

class KPReminderGroupBuilder;
class KPRemindersDataSource;
class KPRemindersViewGroupDataSource;

// What the grouping tells its screen.
class KPRemindersViewGroupDataSourceDelegate {
public:
    virtual ~KPRemindersViewGroupDataSourceDelegate() = default;
    // At the end of every refresh, add, update and delete.
    virtual void remindersViewGroupDataSourceChanged(KPRemindersViewGroupDataSource&) = 0;
    // The store refused a change (the message says why): the screen tells the person.
    virtual void remindersViewGroupDataSourceFailed(KPRemindersViewGroupDataSource&, const Orvex::String& message) { }
    // The screen shows the store's reminders again, from the start.
    virtual void remindersViewGroupDataSourceNeedsRefresh(KPRemindersViewGroupDataSource&) { }
};

// The grouping of one shown list, smart list or template: its groups (one section each, the group's
// reminders and one add row), built by the builder of the list's layout from a listing of the store,
// and kept in step with every reminder added, changed or deleted by answering the table changes that
// do it without a full reload.
//
// A refresh builds the new groups on the store's thread and hands them to the main thread, where they
// replace the shown ones in one step; everything else runs on the main thread. A change the store
// refuses leaves the groups as they were, is reported to the delegate and answers a full refresh.
class KPRemindersViewGroupDataSource final : public Orvex::Object {
    ORVEX_OBJECT(KPRemindersViewGroupDataSource, Orvex::Object)
public:
    // Applies the table changes of an add, update or delete; runs at once on the main thread.
    using UpdateBlock = std::function<void(Orvex::TableView&)>;
    using Filter = std::function<bool(const KPReminder&)>;
    using GroupsCompletion = std::function<void(const KPReminderGroups&)>;

    KPRemindersViewGroupDataSource(Orvex::RefPtr<KPRemindersDataSource>, Orvex::Object* remindersViewController);
    ~KPRemindersViewGroupDataSource() override;
    static Orvex::RefPtr<KPRemindersViewGroupDataSource> groupDataSourceWith(
        Orvex::RefPtr<KPRemindersDataSource>, Orvex::Object* remindersViewController);

    const Orvex::RefPtr<KPRemindersDataSource>& remindersDataSource() const { return m_remindersDataSource; }
    Orvex::RefPtr<Orvex::Object> remindersViewController() const { return m_remindersViewController.strongRef(); }
    KPRemindersViewGroupDataSourceDelegate* delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(KPRemindersViewGroupDataSourceDelegate* delegate) { m_delegate = delegate; }
    const Orvex::RefPtr<KPCalendar>& calendar() const { return m_calendar; }
    void setCalendar(Orvex::RefPtr<KPCalendar> calendar) { m_calendar = std::move(calendar); }
    int64_t calendarLayout() const { return m_calendarLayout; }
    // A new layout rebuilds the groups from the last listed reminders.
    void setCalendarLayout(int64_t);
    void setReminders(KPReminders, int64_t calendarLayout);
    const KPReminders& reminders() const { return m_reminders; }

    // One setting of the process for every list.
    bool showCompletedReminders() const;
    void setShowCompletedReminders(bool);

    void refreshWithFilter(Filter, GroupsCompletion);
    void refresh(GroupsCompletion);

    const KPReminderGroups& reminderGroups() const { return m_reminderGroups; }
    Orvex::String groupByProperty();
    Orvex::RefPtr<KPReminderGroup> defaultReminderGroup();
    Orvex::RefPtr<KPReminderGroup> reminderGroupForReminder(const KPReminder&) const;
    bool containsReminder(const KPReminder&) const;
    std::optional<Orvex::IndexPath> indexPathForReminder(const KPReminder&) const;
    std::optional<size_t> indexOfGroup(const KPReminderGroup&) const;
    // A new reminder of the group; without a list of its own it goes to the shown list's default one.
    Orvex::RefPtr<KPReminder> newReminderForGroup(KPReminderGroup&);
    Orvex::RefPtr<KPReminderGroup> createReminderGroupForReminder(const Orvex::RefPtr<KPReminder>&);

    UpdateBlock addReminder(const Orvex::RefPtr<KPReminder>&);
    UpdateBlock updateReminder(const Orvex::RefPtr<KPReminder>&);
    // Null when the reminder is in no group.
    UpdateBlock deleteReminder(const Orvex::RefPtr<KPReminder>&);
    UpdateBlock updateReminders(const KPReminders&);
    UpdateBlock deleteReminders(const KPReminders&);

    // Group titles: the markup rendered with the style book of group titles.
    static Orvex::RefPtr<Orvex::AttributedString> attributedTitle(const Orvex::String& markup);
    static const Orvex::StyleBook& attributedTitleStyles();

private:
    // The first group the reminder belongs in by its fields, and the group whose rows hold it.
    Orvex::RefPtr<KPReminderGroup> groupAccepting(const KPReminder&) const;
    Orvex::RefPtr<KPReminderGroup> groupHolding(const KPReminder&) const;
    // Null for a layout without a builder.
    KPReminderGroupBuilder* builder();
    void rebuild();
    void tellChanged();
    void reportFailure(const Orvex::String& message);
    UpdateBlock refreshBlock();
    void removeGroup(const KPReminderGroup&);

    Orvex::RefPtr<KPRemindersDataSource> m_remindersDataSource;
    Orvex::WeakPtr<Orvex::Object> m_remindersViewController;
    KPRemindersViewGroupDataSourceDelegate* m_delegate { nullptr };
    Orvex::RefPtr<KPCalendar> m_calendar;
    int64_t m_calendarLayout { 0 };
    KPReminders m_reminders;
    Orvex::RefPtr<KPReminderGroupBuilder> m_builder;
    KPReminderGroups m_reminderGroups;
};
