#pragma once

#include "location/LocationSource.h"
#include <mutex>

namespace Orvex {

// The desktop's location service (GeoClue over the system D-Bus). Where no system bus or no GeoClue
// service is found the source says so and gives no fixes; where the service refuses this program it
// reports the refusal. The service is talked to on a thread of its own; fixes reach the main run loop.
// The client lives in the location module, loaded when the source is first asked; without the module
// the source says that.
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

private:
    // The module's client, made at the first call; null (with the reason) without the module.
    LocationSource* client();

    std::once_flag m_loaded;
    RefPtr<LocationSource> m_client;
    String m_missingReason;
};

} // namespace Orvex
