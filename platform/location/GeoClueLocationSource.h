#pragma once

#include "location/LocationSource.h"
#include <mutex>

namespace Orvex {

// The desktop's location service (GeoClue over the system D-Bus). Where no system bus or no GeoClue
// service is found the source says so and gives no fixes; where the service refuses this program it
// reports the refusal. The service is talked to on a thread of its own; fixes reach the main run loop.
// The client lives in the location module, loaded when the source is first asked; without the module
// the source says that. Where the system bus is a socket that is not there, the source says so without
// loading the module and the desktop bus libraries behind it.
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

    // Why no system bus can be reached, when the bus's address names only local sockets that do not
    // exist; null when the bus may be there (the module's client finds out).
    static String missingSystemBus();

private:
    // The module's client, made at the first call; null (with the reason) without the module.
    LocationSource* client();
    static bool moduleInstalled();

    std::once_flag m_loaded;
    RefPtr<LocationSource> m_client;
    String m_missingReason;
};

} // namespace Orvex
