#!/usr/bin/python3
"""Prints the events and reminders of an iCalendar file as read by python3-icalendar, one field a
line: name, tab, value. Dates and times are printed in ISO form; times with a zone in UTC, as
"utc <time>", floating times as "floating <time>", days as "date <day>"."""
import datetime
import sys
import icalendar


def when(value):
    value = value.dt
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            return "floating " + value.isoformat()
        return "utc " + value.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S")
    return "date " + value.isoformat()


def main(path):
    with open(path, "rb") as handle:
        calendar = icalendar.Calendar.from_ical(handle.read())
    for component in calendar.walk():
        if component.name not in ("VEVENT", "VTODO"):
            continue
        print("component\t" + component.name)
        for name in ("UID", "SUMMARY", "LOCATION", "DESCRIPTION", "URL", "PRIORITY", "STATUS", "X-OTHER-APP"):
            if name in component:
                print(name.lower() + "\t" + str(component[name]).replace("\n", "\\n"))
        for name in ("DTSTART", "DTEND", "DUE", "COMPLETED", "RECURRENCE-ID"):
            if name in component:
                print(name.lower() + "\t" + when(component[name]))
        if "DTSTART" in component and component["DTSTART"].params.get("TZID"):
            print("tzid\t" + component["DTSTART"].params["TZID"])
        if "DUE" in component and component["DUE"].params.get("TZID"):
            print("tzid\t" + component["DUE"].params["TZID"])
        if "RRULE" in component:
            print("rrule\t" + component["RRULE"].to_ical().decode())
        for alarm in component.walk("VALARM"):
            trigger = alarm["TRIGGER"].dt
            if isinstance(trigger, datetime.timedelta):
                print("alarm\toffset %d" % trigger.total_seconds())
            else:
                print("alarm\tutc " + trigger.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S"))
            # RFC 9074: where the alarm goes off, and whether on arriving or leaving.
            if "PROXIMITY" in alarm:
                print("proximity\t" + str(alarm["PROXIMITY"]))
            for place in alarm.subcomponents:
                if place.name == "VLOCATION":
                    print("location\t" + str(place.get("NAME", "")) + "|" + str(place.get("URL", "")))


if __name__ == "__main__":
    main(sys.argv[1])
