/*
 * Turns a GPX or NMEA track into points with offsets in seconds, then reports them on the main run
 * loop as the clock passes each offset. Both parsers collect points and times in parallel and end
 * in finishTrack, which works out offsets and missing speeds. Playback derives the current point
 * from the time elapsed since one fixed origin. A start posts that point and arms a timer for the
 * next; each firing delivers a point and arms the timer again. A generation counter discards posts
 * left over from before a later start or stop.
 */
#include "location/ReplayLocationSource.h"

#include "fs/FileSystem.h"
#include "loop/RunLoop.h"
#include "runtime/Clock.h"
#include "runtime/Format.h"
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "xml/XMLDocument.h"
#include <memory>

namespace Orvex {

namespace {

// An HDOP of 0.9 gives an accuracy of 4.5 metres.
constexpr double metresPerHDOP = 5;
constexpr double metresPerSecondPerKnot = 0.514444;

bool failParsingTrack(String* error, const String& message)
{
    if (error)
        *error = message;
    return false;
}

// "2024-05-01T10:00:00Z", with an optional fraction and a "Z" or "±hh:mm" zone; seconds since 1970.
std::optional<double> trackTimeFromISO8601(const std::string& text)
{
    int year, month, day, hour, minute;
    double second;
    int consumed = 0;
    // "%n" stores how many characters were read without adding to the count of six, so the zone
    // can be looked for right behind the seconds.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &year, &month, &day, &hour, &minute, &second, &consumed)
        != 6)
        return std::nullopt;
    struct tm fields { };
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // timegm takes the fields as UTC, so the machine's own time zone has no effect.
    double seconds = static_cast<double>(::timegm(&fields)) + second;
    const char* zone = text.c_str() + consumed;
    int zoneHours = 0, zoneMinutes = 0;
    // The zone is taken away to reach UTC: "12:00:00+02:00" loses 7200 seconds and becomes 10:00,
    // while a minus sign adds them. Hours alone, as in "+02", are accepted, and without a sign the
    // time counts as UTC.
    if ((*zone == '+' || *zone == '-') && std::sscanf(zone + 1, "%2d:%2d", &zoneHours, &zoneMinutes) >= 1)
        seconds -= (*zone == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    return seconds;
}

std::string trackChildText(const XMLDocument& document, const XMLNode& node, const char* name)
{
    for (const XMLNode& child : node.children) {
        if (child.isElement(name))
            return document.textContent(child);
    }
    return {};
}

// Reads the number at the start of the text and ignores what follows, so "12.5 m" gives 12.5.
// Empty text, text that starts with no number, infinities and NaN give nothing, which callers
// treat as a value that was not recorded.
std::optional<double> trackNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Searches depth first, so the points of several tracks or segments come out as one list in
// document order. The results point into the tree, which must stay alive and unchanged while they
// are used.
void collectTrackPoints(const XMLNode& node, const char* name, std::vector<const XMLNode*>& found)
{
    for (const XMLNode& each : node.children) {
        if (each.kind != XMLNode::Kind::Element)
            continue;
        if (each.name == name)
            found.push_back(&each);
        else
            collectTrackPoints(each, name, found);
    }
}

// Offsets from the first point's time, speeds from the previous point where none was recorded.
std::vector<ReplayLocationSource::TrackPoint> finishTrack(
    std::vector<ReplayLocationSource::TrackPoint> points, const std::vector<std::optional<double>>& times)
{
    // Both vectors must have the same length. Points 50 metres apart and timed 10:00:00 and
    // 10:00:10 get the offsets 0 and 10, and the second gets a speed of 5 metres per second.
    std::optional<double> first;
    for (size_t index = 0; index < points.size(); ++index) {
        if (times[index] && !first)
            first = times[index];
        // A point without a time is placed one second after its predecessor, so a track with no
        // times at all plays one point per second.
        if (times[index])
            points[index].offset = *times[index] - *first;
        else
            points[index].offset = index ? points[index - 1].offset + 1 : 0;
        // A negative speed means none was recorded. The first point has no predecessor and keeps
        // it, as does a point with no time between it and the one before, where the division would
        // be by zero.
        if (points[index].speed < 0 && index) {
            double interval = points[index].offset - points[index - 1].offset;
            double distance = distanceBetween(points[index - 1].coordinate, points[index].coordinate);
            if (interval > 0 && distance >= 0)
                points[index].speed = distance / interval;
        }
    }
    return points;
}

// "ddmm.mmmm" with its hemisphere letter.
std::optional<double> nmeaDegrees(const std::string& value, const std::string& hemisphere, int degreeDigits)
{
    // The digits after the degrees are minutes: "4807.038" N with two degree digits is 48 + 7.038
    // / 60 = 48.1173, and "01131.000" W with three is -11.5167.
    if (value.size() <= static_cast<size_t>(degreeDigits))
        return std::nullopt;
    auto degrees = trackNumber(value.substr(0, degreeDigits));
    auto minutes = trackNumber(value.substr(degreeDigits));
    if (!degrees || !minutes)
        return std::nullopt;
    double result = *degrees + *minutes / 60;
    return hemisphere == "S" || hemisphere == "W" ? -result : result;
}

std::optional<double> nmeaTimeOfDay(const std::string& value)
{
    // The form is "hhmmss" with an optional fraction: "123519" is 12 * 3600 + 35 * 60 + 19 = 45319
    // seconds after midnight.
    if (value.size() < 6)
        return std::nullopt;
    auto hours = trackNumber(value.substr(0, 2));
    auto minutes = trackNumber(value.substr(2, 2));
    auto seconds = trackNumber(value.substr(4));
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

bool nmeaChecksumMatches(const std::string& sentence)
{
    // The checksum is the XOR of the characters between "$" and "*", written as two hexadecimal
    // digits. A sentence without "*" states none and passes.
    size_t star = sentence.find('*');
    if (star == std::string::npos)
        return true;
    unsigned sum = 0;
    for (size_t index = 1; index < star; ++index)
        sum ^= static_cast<unsigned char>(sentence[index]);
    unsigned stated = 0;
    return std::sscanf(sentence.c_str() + star + 1, "%2x", &stated) == 1 && stated == sum;
}

} // namespace

std::optional<std::vector<ReplayLocationSource::TrackPoint>> ReplayLocationSource::parseGPX(
    std::string_view text, String* error)
{
    if (text.size() > INT_MAX) {
        failParsingTrack(error, String("The track is too large"));
        return std::nullopt;
    }
    XMLDocument::Failure failure;
    auto document = XMLDocument::parse(text, {}, &failure);
    if (!document) {
        failParsingTrack(error, failure.unavailable.isNull() ? String("The track is not well-formed XML") : failure.unavailable);
        return std::nullopt;
    }
    std::vector<const XMLNode*> nodes;
    collectTrackPoints(document->tree(), "trkpt", nodes);
    if (nodes.empty())
        collectTrackPoints(document->tree(), "rtept", nodes);
    std::vector<TrackPoint> points;
    std::vector<std::optional<double>> times;
    for (const XMLNode* node : nodes) {
        auto attribute = [&](const char* name) {
            const std::string* value = node->attribute(name);
            return value ? trackNumber(*value) : std::nullopt;
        };
        auto latitude = attribute("lat");
        auto longitude = attribute("lon");
        // Skipping the point before either vector grows keeps points and times in step.
        if (!latitude || !longitude)
            continue;
        TrackPoint point;
        point.coordinate = { *latitude, *longitude };
        if (auto hdop = trackNumber(trackChildText(*document, *node, "hdop")))
            point.horizontalAccuracy = *hdop * metresPerHDOP;
        if (auto speed = trackNumber(trackChildText(*document, *node, "speed")))
            point.speed = *speed;
        points.push_back(point);
        times.push_back(trackTimeFromISO8601(trackChildText(*document, *node, "time")));
    }
    // This also covers a file whose point elements all lack usable coordinates.
    if (points.empty()) {
        failParsingTrack(error, String("The track has no points"));
        return std::nullopt;
    }
    return finishTrack(std::move(points), times);
}

std::optional<std::vector<ReplayLocationSource::TrackPoint>> ReplayLocationSource::parseNMEA(
    std::string_view text, String* error)
{
    std::vector<TrackPoint> points;
    std::vector<std::optional<double>> times;
    std::optional<double> currentTime;
    // Times here count from midnight of the first day, not from 1970; finishTrack uses only their
    // differences.
    double dayOffset = 0;
    std::optional<double> previousTime;
    bool currentValid = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || std::isspace(static_cast<unsigned char>(line.back()))))
            line.pop_back();
        if (line.size() < 7 || line[0] != '$' || !nmeaChecksumMatches(line))
            continue;
        std::string body = line.substr(1, line.find('*') == std::string::npos ? std::string::npos : line.find('*') - 1);
        std::vector<std::string> fields;
        size_t fieldStart = 0;
        // Empty fields are kept, because a field is recognised by its position alone.
        for (;;) {
            size_t comma = body.find(',', fieldStart);
            fields.push_back(
                body.substr(fieldStart, comma == std::string::npos ? std::string::npos : comma - fieldStart));
            if (comma == std::string::npos)
                break;
            fieldStart = comma + 1;
        }
        // Only the last three letters count, so "GPRMC" and "GNRMC" are both read as RMC.
        std::string type = fields[0].size() >= 5 ? fields[0].substr(fields[0].size() - 3) : std::string();
        // The minimum sizes cover the highest field index read below, 7 for RMC and 8 for GGA.
        bool isRMC = type == "RMC" && fields.size() >= 8;
        bool isGGA = type == "GGA" && fields.size() >= 9;
        if (!isRMC && !isGGA)
            continue;
        auto timeOfDay = nmeaTimeOfDay(fields[1]);
        if (!timeOfDay)
            continue;
        // A time of day earlier than the last one is taken to mean that midnight has passed: after
        // "235959" (86399), "000001" becomes 1 + 86400 = 86401.
        if (previousTime && *timeOfDay + dayOffset < *previousTime)
            dayOffset += 86400;
        double time = *timeOfDay + dayOffset;
        previousTime = time;
        auto latitude = nmeaDegrees(isRMC ? fields[3] : fields[2], isRMC ? fields[4] : fields[3], 2);
        auto longitude = nmeaDegrees(isRMC ? fields[5] : fields[4], isRMC ? fields[6] : fields[5], 3);
        // RMC marks a usable position with the status "A"; in GGA a quality of "0" or an empty one
        // means there was no fix.
        bool valid = latitude && longitude && (isRMC ? fields[2] == "A" : fields[6] != "0" && !fields[6].empty());
        // A new time completes the point before it. That point is dropped if one of its sentences
        // was invalid, even when another gave a position.
        if (!currentTime || *currentTime != time) {
            if (!currentValid && !points.empty()) {
                points.pop_back();
                times.pop_back();
            }
            points.push_back({});
            times.push_back(time);
            currentTime = time;
            currentValid = true;
        }
        if (!valid) {
            currentValid = false;
            continue;
        }
        // RMC adds the speed and GGA the accuracy. Both write the coordinate, so the later
        // sentence of the pair decides it.
        TrackPoint& point = points.back();
        point.coordinate = { *latitude, *longitude };
        if (isRMC) {
            if (auto knots = trackNumber(fields[7]))
                point.speed = *knots * metresPerSecondPerKnot;
        } else if (auto hdop = trackNumber(fields[8]))
            point.horizontalAccuracy = *hdop * metresPerHDOP;
    }
    // No further time follows the last point, so the check made in the loop is repeated for it
    // here.
    if (!currentValid && !points.empty()) {
        points.pop_back();
        times.pop_back();
    }
    if (points.empty()) {
        failParsingTrack(error, String("The track has no points"));
        return std::nullopt;
    }
    return finishTrack(std::move(points), times);
}

RefPtr<ReplayLocationSource> ReplayLocationSource::fromFile(const String& path, String* error)
{
    auto data = FileSystem::readFile(path, error);
    if (!data)
        return nullptr;
    std::string_view text = data->asStringView();
    // White space and a UTF-8 byte order mark are skipped. Anything that does not begin with "<",
    // an empty file included, goes to the NMEA parser, which then reports that there are no
    // points.
    size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    bool isXML = first != std::string_view::npos && text[first] == '<';
    auto points = isXML ? parseGPX(text, error) : parseNMEA(text, error);
    if (!points)
        return nullptr;
    return make<ReplayLocationSource>(std::move(*points));
}

ReplayLocationSource::ReplayLocationSource(std::vector<TrackPoint> points) : m_points(std::move(points))
{
}

size_t ReplayLocationSource::currentIndex(double elapsed) const
{
    // With offsets 0, 5 and 10, an elapsed time of 7 gives index 1, and anything from 10 on gives
    // 2. Where points share an offset the last of them wins, and a negative elapsed time gives 0.
    size_t index = 0;
    while (index + 1 < m_points.size() && m_points[index + 1].offset <= elapsed)
        ++index;
    return index;
}

void ReplayLocationSource::start(Handler handler)
{
    Date now = Clock::now();
    // A later start keeps the first origin: resuming 30 seconds after a stop finds the track 30
    // seconds further on.
    if (!m_origin)
        m_origin = now;
    m_handler = std::move(handler);
    // Raised before postCurrent captures it, so a task posted under an earlier start no longer
    // matches and cannot reach the new handler.
    ++m_generation;
    postCurrent();
    scheduleAfter(currentIndex(now.timeIntervalSince(*m_origin)));
}

void ReplayLocationSource::refresh()
{
    // A handler exists only after a start, so m_origin, which postCurrent dereferences, is set
    // whenever this test passes.
    if (m_handler)
        postCurrent();
}

void ReplayLocationSource::postCurrent()
{
    Date now = Clock::now();
    size_t index = currentIndex(now.timeIntervalSince(*m_origin));
    // Posting keeps the handler from being called from inside start or refresh. The task holds a
    // reference so that the source outlives it, and index and time are fixed now, so a busy loop
    // does not change what is reported.
    RunLoop::main().post([this, protectedThis = RefPtr(this), generation = m_generation, index, now] {
        if (generation == m_generation)
            deliver(index, now);
    });
}

void ReplayLocationSource::stop()
{
    ++m_generation;
    m_handler = nullptr;
    m_timer = {};
}

void ReplayLocationSource::deliver(size_t index, Date timestamp)
{
    if (!m_handler)
        return;
    const TrackPoint& point = m_points[index];
    m_handler({ point.coordinate, point.horizontalAccuracy, point.speed, timestamp });
}

void ReplayLocationSource::scheduleAfter(size_t index)
{
    if (index + 1 >= m_points.size()) {
        m_timer = {};
        return;
    }
    // Due times count from the origin rather than from the last firing, so lateness does not add
    // up. An overdue point gets a delay of zero but still carries its own track time.
    Date due = m_origin->addingTimeInterval(m_points[index + 1].offset);
    double delay = std::max(0.0, due.timeIntervalSince(Clock::now()));
    m_timer = RunLoop::main().scheduleTimer(RunLoop::Seconds(delay), false, [this, index] {
        deliver(index + 1, m_origin->addingTimeInterval(m_points[index + 1].offset));
        scheduleAfter(index + 1);
    });
}

} // namespace Orvex
