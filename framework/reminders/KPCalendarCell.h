#pragma once

#include "runtime/WeakPtr.h"
#include "ui/TableViewCell.h"

class KPCalendar;
class KPCalendarsViewController;
class KPReminderCounts;
namespace Orvex {
class Color;
class StyleBook;
}

// A row of the lists screen ("calendarCell"): a list's icon in its colour, its title and its counts
// ("<red>overdue</red><gray>:</gray>count" while some are overdue), or the green "Add" row.
class KPCalendarCell : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPCalendarCell, Orvex::TableViewCell)
public:
    static constexpr const char* reuseIdentifier = "calendarCell";

    KPCalendarCell();
    explicit KPCalendarCell(const Orvex::String& reuseIdentifier);
    ~KPCalendarCell() override;

    // The background of a selected row in the appearance in use.
    static Orvex::RefPtr<Orvex::Color> selectedBackgroundColor();
    // The counts' detail text: the overdue count in red, a grey colon and the count, or the count alone.
    static Orvex::String countsMarkup(const KPReminderCounts&);

    Orvex::RefPtr<KPCalendarsViewController> host() const { return m_host.strongRef(); }
    virtual void setHost(KPCalendarsViewController*);
    const Orvex::RefPtr<KPCalendar>& calendar() const { return m_calendar; }
    // The list with its counts, or null for the "Add" row.
    virtual void setCalendar(Orvex::RefPtr<KPCalendar>, Orvex::RefPtr<KPReminderCounts>);
    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    Orvex::WeakPtr<KPCalendarsViewController> m_host;
    Orvex::RefPtr<KPCalendar> m_calendar;
};
