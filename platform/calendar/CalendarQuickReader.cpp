/*
 * Reads the file of a single plain reminder without the calendar module's parser, and answers null
 * as soon as it meets anything it does not fully understand, so that the file can go to the module
 * instead. The text is unfolded, cut into lines, and each line is split by splitLine and
 * classified by propertyOf. A small state machine then checks the nesting of the components while
 * the values go straight into the new reminder's fields. The module is still used to turn date
 * components into dates. When a property is repeated, the first one counts.
 */
#include "calendar/CalendarQuickReader.h"

#include "calendar/CalendarModule.h"
#include <array>
#include <cstring>
#include <ctime>
#include <string>

namespace Orvex {

namespace {

// The three parts are views into the text being read, so they are valid only as long as it is.
struct ContentLine {
    std::string_view name;
    std::string_view parameters;
    std::string_view value;
};

// The characters of a property name: upper-case letters, digits and "-".
constexpr auto nameCharacters = [] {
    std::array<bool, 256> table {};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    table['-'] = true;
    return table;
}();

// A line "NAME[;PARAMETERS]:VALUE"; quoted parameters, which may hold a colon, are left to the module.
bool splitLine(std::string_view line, ContentLine& out)
{
    size_t colon = line.find(':');
    // A line without a colon, or one that starts with it, has no name to go by.
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // The name runs to the first ";" of the head; a quote anywhere in the head leaves the line to the module.
    size_t end = 0;
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    while (end < colon && nameCharacters[static_cast<unsigned char>(line[end])])
        ++end;
    // The name must be followed by ";" or the colon. A lower-case letter stops the scan too, so
    // "Summary:x" is refused here and the comparisons in propertyOf can be exact.
    if (end < colon && line[end] != ';')
        return false;
    out.name = line.substr(0, end);
    if (end < colon) {
        // For "DUE;VALUE=DATE:20240315" the name is "DUE", the parameters are "VALUE=DATE" and the
        // value is "20240315".
        out.parameters = line.substr(end + 1, colon - end - 1);
        if (out.parameters.find('"') != std::string_view::npos)
            return false;
    } else
        out.parameters = std::string_view();
    out.value = line.substr(colon + 1);
    // An empty value fails the line, and with it the whole file; the later readers can count on at
    // least one character.
    return !out.value.empty();
}

// The properties the reader knows, told apart by the name's length first: every line asks.
enum class Property {
    Other, Begin, End, Version, ProductIdentifier, CalendarScale, Extension, Identifier, Summary, Description, Location,
    URL, Created, LastModified, Completed, Due, Start, Status, Priority, Ignored
};

// Whether the text is the literal: a comparison of known length, which the compiler writes out.
template<size_t length> bool is(std::string_view text, const char (&literal)[length])
{
    // The array length includes the closing zero, so "UID" has length 4 and three bytes are
    // compared. Checking the size first keeps memcmp within the text.
    return text.size() == length - 1 && std::memcmp(text.data(), literal, length - 1) == 0;
}

Property propertyOf(std::string_view name)
{
    // Tested before the length, since extension names can be of any length and would otherwise
    // fall into the cases below.
    if (name.size() >= 2 && name[0] == 'X' && name[1] == '-')
        return Property::Extension;
    switch (name.size()) {
    case 3:
        return is(name, "UID") ? Property::Identifier : is(name, "URL") ? Property::URL : is(name, "DUE") ? Property::Due
            : is(name, "END")                                                                       ? Property::End
                                                                                                  : Property::Other;
    case 5:
        return is(name, "BEGIN") ? Property::Begin : Property::Other;
    case 6:
        return is(name, "STATUS") ? Property::Status : is(name, "PRODID") ? Property::ProductIdentifier : Property::Other;
    case 7:
        return is(name, "SUMMARY") ? Property::Summary : is(name, "CREATED") ? Property::Created
            : is(name, "DTSTART")                                          ? Property::Start
            : is(name, "DTSTAMP")                                          ? Property::Ignored
            : is(name, "VERSION")                                          ? Property::Version
                                                                         : Property::Other;
    case 8:
        return is(name, "LOCATION") ? Property::Location : is(name, "PRIORITY") ? Property::Priority
            : is(name, "SEQUENCE")                                            ? Property::Ignored
            : is(name, "CALSCALE")                                            ? Property::CalendarScale
                                                                            : Property::Other;
    case 9:
        return is(name, "COMPLETED") ? Property::Completed : Property::Other;
    case 11:
        return is(name, "DESCRIPTION") ? Property::Description : Property::Other;
    case 13:
        return is(name, "LAST-MODIFIED") ? Property::LastModified : Property::Other;
    case 16:
        return is(name, "PERCENT-COMPLETE") ? Property::Ignored : Property::Other;
    default:
        return Property::Other;
    }
}

// The escapes of a text value that the module reads alike; any other leaves the file to it.
bool unescapeText(std::string_view value, std::string& out)
{
    // The caller passes the same string for every field, so what the last one left is cleared
    // first; its capacity is kept.
    out.clear();
    size_t escape = value.find('\\');
    out.reserve(value.size());
    // Everything before the first backslash is copied in one go; without a backslash that is the
    // whole value, as substr cuts npos to the end.
    out.append(value.substr(0, escape));
    if (escape == std::string_view::npos)
        return true;
    for (size_t i = escape; i < value.size(); ++i) {
        char c = value[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash at the very end escapes nothing, so the value is refused. Otherwise the
        // index now stands on the escaped character: "Milk\, eggs" gives "Milk, eggs".
        if (++i == value.size())
            return false;
        char next = value[i];
        if (next == 'n' || next == 'N')
            out.push_back('\n');
        else if (next == '\\' || next == ',' || next == ';')
            out.push_back(next);
        else
            return false;
    }
    return true;
}

// Reads exactly `length` digits from `at`, refusing signs and spaces. The caller must have checked
// that the text is long enough. From "20240315", position 4 and length 2 give 3. On failure `out`
// holds a partial number.
bool readNumber(std::string_view text, size_t at, size_t length, int32_t& out)
{
    out = 0;
    for (size_t i = at; i < at + length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYYMMDD" with VALUE=DATE, or "YYYYMMDDTHHMMSS" floating or with "Z" (UTC) without parameters.
bool readDate(std::string_view parameters, std::string_view value, ItemDateComponents& components)
{
    components = ItemDateComponents();
    if (is(parameters, "VALUE=DATE")) {
        // A size of 8 can only come from this branch, which is why the size alone tells a plain
        // date from a date-time further down.
        if (value.size() != 8)
            return false;
    } else if (!parameters.empty() || (value.size() != 15 && value.size() != 16) || value[8] != 'T'
        || (value.size() == 16 && value[15] != 'Z')) {
        // The sizes are tested before positions 8 and 15 are read, so a short value is never
        // indexed past its end. Other parameters, such as TZID, are refused here because this
        // reader has no zone definitions.
        return false;
    }
    if (!readNumber(value, 0, 4, components.year) || !readNumber(value, 4, 2, components.month)
        || !readNumber(value, 6, 2, components.day))
        return false;
    if (components.year < 1900 || components.month < 1 || components.month > 12 || components.day < 1
        || components.day > 31)
        return false;
    if (value.size() == 8)
        return true;
    // In "20240315T093000Z" the hour starts at 9, the minute at 11 and the second at 13, with "Z"
    // at 15.
    components.hasTime = true;
    if (!readNumber(value, 9, 2, components.hour) || !readNumber(value, 11, 2, components.minute)
        || !readNumber(value, 13, 2, components.second))
        return false;
    // A leap second written as 60 is refused as well.
    if (components.hour > 23 || components.minute > 59 || components.second > 59)
        return false;
    // Without the "Z" the zone stays null, which marks the time as floating.
    if (value.size() == 16)
        components.timeZone = "UTC";
    return true;
}

// A moment that the standard writes in UTC.
bool readUTCMoment(std::string_view parameters, std::string_view value, std::optional<Date>& out)
{
    ItemDateComponents components;
    // A plain date has no time and a floating one has no zone; neither names a moment, so both are
    // refused.
    if (!readDate(parameters, value, components) || !components.hasTime || components.timeZone.isNull())
        return false;
    std::tm fields {};
    // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    fields.tm_year = components.year - 1900;
    fields.tm_mon = components.month - 1;
    fields.tm_mday = components.day;
    fields.tm_hour = components.hour;
    fields.tm_min = components.minute;
    fields.tm_sec = components.second;
    // timegm takes the fields as UTC; mktime would shift them by the process's own zone.
    out = Date::fromUnixTime(static_cast<double>(timegm(&fields)));
    return true;
}

} // namespace

// Answers null unless every line was understood, so a half-filled reminder never gets out.
// `moduleLock` may be null; when given, it is taken here around each call into the module, so the
// calling thread must not hold it already.
RefPtr<CalendarReminder> CalendarQuickReader::readReminder(std::string_view text, const CalendarModule& module, std::mutex* moduleLock)
{
    // Folded lines are joined first; most files have none.
    std::string unfolded;
    bool folded = false;
    // A line is folded when the next one starts with a space or tab; the search stops at the first
    // such place.
    for (size_t end = text.find('\n'); end != std::string_view::npos && !folded; end = text.find('\n', end + 1))
        folded = end + 1 < text.size() && (text[end + 1] == ' ' || text[end + 1] == '\t');
    if (folded) {
        unfolded.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 2 < text.size() && text[i + 1] == '\n' && (text[i + 2] == ' ' || text[i + 2] == '\t')) {
                // With the loop's own step this passes over three characters: the line break and
                // the one space or tab that marks the fold. A further space belongs to the value,
                // so "Buy", a fold and then "  milk" give "Buy milk".
                i += 2;
                continue;
            }
            if (text[i] == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
                i += 1;
                continue;
            }
            unfolded.push_back(text[i]);
        }
        // From here on `text` is a view of the local string, which has to stay unchanged until the
        // reading is done.
        text = unfolded;
    }

    auto reminder = make<CalendarReminder>();
    enum class Place { Before, Calendar, Reminder, AfterReminder, End } place = Place::Before;
    bool hasIdentifier = false, hasTitle = false, hasNotes = false, hasLocation = false, hasURL = false;
    bool hasCreated = false, hasModified = false, hasDue = false, hasStart = false, hasCompletion = false;
    bool hasStatus = false, hasPriority = false, statusCompleted = false;
    std::string scratch;
    auto readText = [&](const ContentLine& line, bool& seen, String& field) {
        // A repeated property is passed over unread, so even a malformed second one does not fail
        // the file.
        if (seen)
            return true;
        seen = true;
        // Any parameter on a text, such as a language, leaves the file to the module.
        if (!line.parameters.empty() || !unescapeText(line.value, scratch))
            return false;
        field = String(scratch);
        return true;
    };
    auto readWhen = [&](const ContentLine& line, bool& seen, std::optional<ItemDateComponents>& components, std::optional<Date>& date) {
        if (seen)
            return true;
        seen = true;
        ItemDateComponents read;
        if (!readDate(line.parameters, line.value, read))
            return false;
        // Held only for the conversion, not for the parsing around it.
        if (moduleLock) {
            std::lock_guard lock(*moduleLock);
            date = module.dateOfComponents(read);
        } else
            date = module.dateOfComponents(read);
        if (!date)
            return false;
        // Stored only once the module has given a date, so the components are never set without a
        // matching date.
        components = read;
        return true;
    };

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        // Moved on before the line is looked at, so that each `continue` below goes to the next
        // line. A final line break leaves nothing after it and ends the loop.
        start = end == std::string_view::npos ? text.size() : end + 1;
        // Accepts lines that end in CR LF as well as in LF alone.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            return nullptr;
        ContentLine content;
        if (!splitLine(line, content))
            return nullptr;
        Property property = propertyOf(content.name);
        bool begins = property == Property::Begin;
        bool ends = property == Property::End;
        if ((begins || ends) && !content.parameters.empty())
            return nullptr;
        // In the cases below, `continue` takes the next line of the outer loop; only a line inside
        // the reminder leaves the switch and reaches the property handling.
        switch (place) {
        case Place::Before:
            if (!begins || !is(content.value, "VCALENDAR"))
                return nullptr;
            place = Place::Calendar;
            continue;
        case Place::Calendar:
        case Place::AfterReminder:
            // Only one reminder is taken: a second VTODO finds the place already at AfterReminder
            // and fails. So does any other component, a time-zone definition for instance.
            if (begins && is(content.value, "VTODO") && place == Place::Calendar) {
                place = Place::Reminder;
                continue;
            }
            // A calendar that closes before any reminder was read is refused.
            if (ends && is(content.value, "VCALENDAR") && place == Place::AfterReminder) {
                place = Place::End;
                continue;
            }
            if (property == Property::Version || property == Property::ProductIdentifier || property == Property::Extension
                || (property == Property::CalendarScale && is(content.value, "GREGORIAN")))
                continue;
            return nullptr;
        case Place::End:
            return nullptr;
        case Place::Reminder:
            break;
        }
        // Inside the reminder.
        bool read = true;
        if (ends && is(content.value, "VTODO")) {
            place = Place::AfterReminder;
            continue;
        }
        // A component nested in the reminder, such as an alarm, is refused, as is an END that does
        // not match.
        if (begins || ends)
            return nullptr;
        switch (property) {
        case Property::Identifier:
            read = readText(content, hasIdentifier, reminder->m_identifier);
            break;
        case Property::Summary:
            read = readText(content, hasTitle, reminder->m_title);
            break;
        case Property::Description:
            read = readText(content, hasNotes, reminder->m_notes);
            break;
        case Property::Location:
            read = readText(content, hasLocation, reminder->m_location);
            break;
        case Property::URL:
            if (!hasURL) {
                hasURL = true;
                read = content.parameters.empty();
                // Taken as written, without unescaping: a link is not a text value, and a
                // backslash in it stands for itself.
                reminder->m_url = String(content.value);
            }
            break;
        case Property::Created:
            // Once one was read, the `||` skips the parsing of any repeated line.
            read = hasCreated || readUTCMoment(content.parameters, content.value, reminder->m_creationDate);
            hasCreated = true;
            break;
        case Property::LastModified:
            read = hasModified || readUTCMoment(content.parameters, content.value, reminder->m_lastModifiedDate);
            hasModified = true;
            break;
        case Property::Completed:
            read = hasCompletion || readUTCMoment(content.parameters, content.value, reminder->m_completionDate);
            hasCompletion = true;
            break;
        case Property::Due:
            read = readWhen(content, hasDue, reminder->m_dueDateComponents, reminder->m_dueDate);
            break;
        case Property::Start:
            read = readWhen(content, hasStart, reminder->m_startDateComponents, reminder->m_startDate);
            break;
        case Property::Status: {
            std::string_view status = content.value;
            // Unlike the texts and dates, a repeated status is still checked, but only the first
            // decides statusCompleted.
            read = content.parameters.empty()
                && (is(status, "NEEDS-ACTION") || is(status, "COMPLETED") || is(status, "IN-PROCESS") || is(status, "CANCELLED"));
            if (!hasStatus)
                statusCompleted = is(status, "COMPLETED");
            hasStatus = true;
            break;
        }
        case Property::Priority: {
            int32_t priority = 0;
            // At most two digits are accepted, which also keeps the number from overflowing.
            read = content.parameters.empty() && content.value.size() <= 2 && readNumber(content.value, 0, content.value.size(), priority);
            if (!hasPriority)
                reminder->m_priority = priority <= 9 ? priority : 0;
            hasPriority = true;
            break;
        }
        case Property::Ignored:
        case Property::Extension:
            // Accepted but not stored in the reminder.
            read = true;
            break;
        default:
            // A property without a case here, such as a recurrence rule, may change what the
            // reminder means, so it cannot just be skipped.
            read = false;
            break;
        }
        if (!read)
            return nullptr;
    }
    // A file cut off before END:VCALENDAR fails here, as does a reminder without a UID, on which
    // equality and hashing rest.
    if (place != Place::End || !hasIdentifier)
        return nullptr;
    // A completion date is enough by itself, even beside a status of NEEDS-ACTION.
    reminder->m_completed = hasCompletion || statusCompleted;
    // The due date decides alone when there is one: if it is floating the zone is null, even where
    // the start is in UTC.
    reminder->m_timeZone = reminder->m_dueDateComponents ? reminder->m_dueDateComponents->timeZone
        : reminder->m_startDateComponents                 ? reminder->m_startDateComponents->timeZone
                                                          : String();
    // The item now matches its file, so it must not count as changed.
    reminder->m_changes = 0;
    return reminder;
}

} // namespace Orvex
