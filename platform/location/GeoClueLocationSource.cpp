#include "location/GeoClueLocationSource.h"

#include "location/LocationModule.h"
#include "modules/ModuleLoader.h"

namespace Orvex {

GeoClueLocationSource::GeoClueLocationSource() = default;

GeoClueLocationSource::~GeoClueLocationSource()
{
    if (m_client)
        m_client->stop();
}

LocationSource* GeoClueLocationSource::client()
{
    std::call_once(m_loaded, [this] {
        if (const LocationModule* module = loadModule<LocationModule>(&m_missingReason))
            m_client = module->createDesktopSource(desktopID);
    });
    return m_client.get();
}

String GeoClueLocationSource::unavailableReason()
{
    LocationSource* source = client();
    return source ? source->unavailableReason() : m_missingReason;
}

bool GeoClueLocationSource::isDenied()
{
    LocationSource* source = client();
    return source && source->isDenied();
}

void GeoClueLocationSource::start(Handler handler)
{
    if (LocationSource* source = client())
        source->start(std::move(handler));
}

void GeoClueLocationSource::stop()
{
    // A source that was never asked has nothing to stop, and need not load the module for it.
    if (m_client)
        m_client->stop();
}

void GeoClueLocationSource::refresh()
{
    if (LocationSource* source = client())
        source->refresh();
}

} // namespace Orvex
