#pragma once

#include "location/LocationSource.h"
#include "loop/Timer.h"
#include <optional>
#include <vector>

namespace Orvex {

// Plays a recorded track, a GPX file or NMEA sentences, on the process clock, for tests and machines
// without a location service. The track starts when the source is first started and then runs with the
// clock whether or not anyone listens, as a receiver in a pocket would: a start (or a refresh) reports
// where the track is now, stamped now, and each later point is reported at its own time. After its last point the track
// stays where it ended.
//
// GPX: every "trkpt" (else "rtept") in order, with "time", "speed" (metres per second) and "hdop";
// NMEA: "RMC" (position, speed in knots, status) and "GGA" (position, quality, HDOP) sentences of the
// same time make one point, and sentences with a wrong checksum are skipped. Accuracy is HDOP times
// five metres (five metres without HDOP); a point without speed gets the speed from the previous point.
class ReplayLocationSource final : public LocationSource {
public:
    struct TrackPoint {
        double offset { 0 }; // seconds after the first point
        GeoCoordinate coordinate;
        double horizontalAccuracy { 5 };
        double speed { -1 };
    };

    // Null, with the reason in `error`, when the file cannot be read or holds no points.
    static RefPtr<ReplayLocationSource> fromFile(const String& path, String* error = nullptr);
    static std::optional<std::vector<TrackPoint>> parseGPX(std::string_view, String* error = nullptr);
    static std::optional<std::vector<TrackPoint>> parseNMEA(std::string_view, String* error = nullptr);

    explicit ReplayLocationSource(std::vector<TrackPoint>);

    const std::vector<TrackPoint>& points() const { return m_points; }

    String unavailableReason() override { return {}; }
    void start(Handler) override;
    void stop() override;
    void refresh() override;

private:
    void postCurrent();
    size_t currentIndex(double elapsed) const;
    void deliver(size_t index, Date timestamp);
    void scheduleAfter(size_t index);

    std::vector<TrackPoint> m_points;
    std::optional<Date> m_origin;
    Handler m_handler;
    Timer m_timer;
    uint64_t m_generation { 0 };
};

} // namespace Orvex
