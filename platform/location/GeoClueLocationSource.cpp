/*
 * Puts a cheap check of the system bus in front of the location module's client.
 * missingSystemBus() reads the bus addresses and looks for their sockets on disk; the questions
 * about availability and refusal consult it before they load anything. start() and refresh() go
 * straight to client(), which makes the client on first use, while stop() and the destructor touch
 * only a client that already exists.
 */
#include "location/GeoClueLocationSource.h"

#include "location/LocationModule.h"
#include "modules/ModuleLoader.h"
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace Orvex {

namespace {

constexpr std::string_view defaultSystemBusAddress = "unix:path=/var/run/dbus/system_bus_socket";

// The socket path of one D-Bus address ("unix:path=/run/dbus/system_bus_socket,guid=..."), or empty
// when the address is of another kind or escapes its characters, which only the bus library reads.
std::string_view socketPathOf(std::string_view address)
{
    // "unix:path=/run/bus,guid=12" gives "/run/bus"; "unix:abstract=bus" gives an empty view, as
    // does any other key besides path and guid.
    constexpr std::string_view prefix = "unix:";
    if (!address.starts_with(prefix))
        return {};
    std::string_view path;
    std::string_view rest = address.substr(prefix.size());
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view pair = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (pair.starts_with("path="))
            path = pair.substr(5);
        else if (!pair.starts_with("guid="))
            return {};
    }
    if (path.empty() || path.find('%') != std::string_view::npos)
        return {};
    return path;
}

} // namespace

String GeoClueLocationSource::missingSystemBus()
{
    const char* variable = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // A variable that is set but empty counts as unset.
    std::string_view addresses = variable && *variable ? std::string_view(variable) : defaultSystemBusAddress;
    std::vector<std::string_view> paths;
    while (!addresses.empty()) {
        size_t semicolon = addresses.find(';');
        std::string_view address = addresses.substr(0, semicolon);
        addresses = semicolon == std::string_view::npos ? std::string_view() : addresses.substr(semicolon + 1);
        if (address.empty())
            continue;
        std::string_view path = socketPathOf(address);
        // One address that cannot be judged here is enough to answer null, because the bus may be
        // reachable through it.
        if (path.empty())
            return String();
        struct stat info { };
        // Only the existence of the path is tested; connecting is left to the module's client.
        if (::stat(std::string(path).c_str(), &info) == 0)
            return String();
        paths.push_back(path);
    }
    // Reached with no paths when the variable holds nothing but separators, such as ";".
    if (paths.empty())
        return String();
    return "No system bus for the location service: nothing listens at " + String::fromUTF8(std::string(paths.front()));
}

GeoClueLocationSource::GeoClueLocationSource() = default;

GeoClueLocationSource::~GeoClueLocationSource()
{
    if (m_client)
        m_client->stop();
}

LocationSource* GeoClueLocationSource::client()
{
    // Callers that arrive during the first load wait for it. A failed load is not tried again: the
    // client stays null and the reason written here is kept, so m_missingReason is to be read
    // after client() has returned.
    std::call_once(m_loaded, [this] {
        if (const LocationModule* module = loadModule<LocationModule>(&m_missingReason))
            m_client = module->createDesktopSource(desktopID);
    });
    return m_client.get();
}

bool GeoClueLocationSource::moduleInstalled()
{
    struct stat info { };
    // Looks for the module's file only, which tells whether it is installed without loading it.
    return ::stat(ModuleLoader::pathOf(LocationModule::description.fileName).utf8().c_str(), &info) == 0;
}

String GeoClueLocationSource::unavailableReason()
{
    // A missing module is named first, as when the module is asked.
    if (String bus = missingSystemBus(); !bus.isNull() && moduleInstalled())
        return bus;
    LocationSource* source = client();
    return source ? source->unavailableReason() : m_missingReason;
}

bool GeoClueLocationSource::isDenied()
{
    // Only a service that is reached can refuse.
    if (!missingSystemBus().isNull())
        return false;
    LocationSource* source = client();
    return source && source->isDenied();
}

void GeoClueLocationSource::start(Handler handler)
{
    // Without the module the handler is dropped and no fix will arrive.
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
