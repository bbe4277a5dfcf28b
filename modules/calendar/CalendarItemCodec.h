#pragma once

namespace Orvex {

class CalendarEvent;
class CalendarItem;
class CalendarReminder;
struct CalendarItemSource;

// An item's fields from its file and its changed fields into it; the items' friend.
struct CalendarItemCodec {
    static void read(CalendarItem&, CalendarItemSource&);
    static void write(CalendarItem&, CalendarItemSource&);

private:
    static void readEvent(CalendarEvent&, CalendarItemSource&);
    static void writeEvent(CalendarEvent&, CalendarItemSource&);
    static void readReminder(CalendarReminder&, CalendarItemSource&);
    static void writeReminder(CalendarReminder&, CalendarItemSource&);
};

} // namespace Orvex
