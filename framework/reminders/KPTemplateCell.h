#pragma once

#include "reminders/KPCalendarCell.h"
#include "reminders/KPReminderCounts.h"

namespace Orvex {
class Button;
}

// A template's row of the lists screen ("templateCell"): its icon and title, and a button that makes a
// list from it, hidden while the row is edited.
class KPTemplateCell final : public KPCalendarCell {
    ORVEX_OBJECT(KPTemplateCell, KPCalendarCell)
public:
    static constexpr const char* reuseIdentifier = "templateCell";
    // The priority of the title's right constraint while the button shows, and while it is hidden.
    static constexpr int32_t buttonShownPriority = 250;
    static constexpr int32_t buttonHiddenPriority = 1000;

    KPTemplateCell();
    ~KPTemplateCell() override;

    Orvex::Button& btnCreateList() { return *m_btnCreateList; }
    int32_t rightConstraintPriority() const { return m_rightPriority; }

    void setHost(KPCalendarsViewController*) override;
    void setCalendar(Orvex::RefPtr<KPCalendar>, Orvex::RefPtr<KPReminderCounts>) override;
    // The row's state: editing (an edit control or a delete confirmation shows) or the default state.
    void setEditMode(bool);
    void prepareForReuse() override;
    void createList();

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::Button> m_btnCreateList;
    int32_t m_rightPriority { buttonShownPriority };
};
