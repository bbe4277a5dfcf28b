#pragma once

#include "location/LocationSource.h"
#include <memory>
#include <mutex>

namespace Orvex {

// The desktop's location service (GeoClue over the system D-Bus). Where no system bus or no GeoClue
// service is found the source says so and gives no fixes; where the service refuses this program it
// reports the refusal. The service is talked to on a thread of its own; fixes reach the main run loop.
class GeoClueLocationSource final : public LocationSource {
public:
    // The desktop file name GeoClue's agents authorise by.
    static constexpr const char* desktopID = "orvex";

    GeoClueLocationSource();
    ~GeoClueLocationSource() override;

    String unavailableReason() override;
    bool isDenied() override;
    void start(Handler) override;
    void stop() override;
    void refresh() override;

    // What the service thread hands fixes through: it outlives the source while a fix is on its way.
    struct Channel;
    struct Session;

private:
    RefPtr<Channel> m_channel;
    std::mutex m_sessionMutex;
    std::unique_ptr<Session> m_session;
};

} // namespace Orvex
