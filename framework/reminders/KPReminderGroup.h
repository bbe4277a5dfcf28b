#pragma once

#include "reminders/KPReminder.h"
#include "runtime/Value.h"

namespace Orvex {
class AttributedString;
class Color;
class Image;
}

// One section of the reminders list screen: its reminders in display order, its key, titles, colours
// and icon, what a reminder must be to belong here and what joining does to it. The base group takes
// every reminder; the kinds (list, priority, due day, flagged, nearby, today) narrow it down.
class KPReminderGroup : public Orvex::Object {
    ORVEX_OBJECT(KPReminderGroup, Orvex::Object)
public:
    enum class SortKind : uint8_t { Base, DueDate, Distance };

    KPReminderGroup();
    explicit KPReminderGroup(KPReminders);
    ~KPReminderGroup() override;
    static Orvex::RefPtr<KPReminderGroup> groupWithReminders(KPReminders = {});

    // The key for lookups and ordering; the base answers `group`.
    virtual Orvex::Value id() const { return m_group; }
    const Orvex::Value& group() const { return m_group; }
    void setGroup(Orvex::Value group) { m_group = std::move(group); }
    const Orvex::String& title() const { return m_title; }
    void setTitle(const Orvex::String& title) { m_title = title; }
    const Orvex::RefPtr<Orvex::AttributedString>& attributedTitle() const { return m_attributedTitle; }
    void setAttributedTitle(Orvex::RefPtr<Orvex::AttributedString>);
    const KPReminders& reminders() const { return m_reminders; }
    KPReminders& mutableReminders() { return m_reminders; }
    void setReminders(KPReminders);
    const Orvex::RefPtr<Orvex::Color>& color() const { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color> color) { m_color = std::move(color); }
    virtual Orvex::RefPtr<Orvex::Image> icon() const { return m_icon; }
    void setIcon(Orvex::RefPtr<Orvex::Image> icon) { m_icon = std::move(icon); }
    // The header's colour; `color` when none was set.
    Orvex::RefPtr<Orvex::Color> titleColor() const { return m_titleColor ? m_titleColor : m_color; }
    void setTitleColor(Orvex::RefPtr<Orvex::Color> color) { m_titleColor = std::move(color); }
    virtual bool removeIfEmpty() const { return false; }
    bool showCompletedReminders() const { return m_showCompletedReminders; }
    void setShowCompletedReminders(bool show) { m_showCompletedReminders = show; }
    // The reminder being typed into this group's add row, not saved yet.
    const Orvex::RefPtr<KPReminder>& newReminder() const { return m_newReminder; }
    void resetNewReminder() { m_newReminder = nullptr; }

    virtual void addReminder(const Orvex::RefPtr<KPReminder>&);
    void removeReminder(const KPReminder&);
    // Makes the reminder belong here; the base only remembers a new reminder as the one being typed.
    virtual void joinReminder(KPReminder&);
    virtual bool isMemberReminder(const KPReminder&) const { return true; }
    bool containsReminder(const KPReminder&) const;
    // The index of the reminder in `reminders`, or none.
    std::optional<size_t> indexOfReminder(const KPReminder&) const;
    void sortReminders();
    virtual SortKind sortKind() const { return SortKind::Base; }

    // The overdue members as last checked.
    void cacheOverdueReminders();
    // Checks again: YES when no member became or stopped being overdue.
    bool checkOverdueReminders();

    Orvex::String description() const override;

protected:
    void rememberIfNew(KPReminder&);

private:
    Orvex::Value m_group;
    Orvex::String m_title;
    Orvex::RefPtr<Orvex::AttributedString> m_attributedTitle;
    KPReminders m_reminders;
    Orvex::RefPtr<Orvex::Color> m_color;
    Orvex::RefPtr<Orvex::Image> m_icon;
    Orvex::RefPtr<Orvex::Color> m_titleColor;
    bool m_showCompletedReminders { false };
    Orvex::RefPtr<KPReminder> m_newReminder;
    KPReminders m_overdueReminders;
};

using KPReminderGroups = std::vector<Orvex::RefPtr<KPReminderGroup>>;
