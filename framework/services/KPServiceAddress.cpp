/*
 * Turns the text of a service setting into a base link, or into null with a reason. The text is
 * completed and stripped before it is judged, so the checks see the very link that is returned.
 */
#include "services/KPServiceAddress.h"

#include "net/URL.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"

using namespace Orvex;

namespace KPServiceAddress {

bool isLoopbackHost(const String& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

String baseLink(const String& setting, const String& unsetMessage, String* error)
{
    String base = setting.trimmed();
    if (base.isEmpty()) {
        if (error)
            *error = unsetMessage;
        return {};
    }
    if (!base.contains("://"))
        base = "https://" + base;
    while (base.endsWith("/"))
        base = base.substring(0, base.length() - 1);
    RefPtr<URL> url;
    try {
        url = URL::create(base);
    } catch (const Exception&) {
        url = nullptr;
    }
    String scheme = url ? url->scheme().lowercased() : String();
    bool secure = scheme == "https";
    bool local = scheme == "http" && url && isLoopbackHost(url->host());
    if (!url || url->host().isEmpty() || (!secure && !local) || !url->query().isEmpty()) {
        if (error)
            *error = format("\"%@\" is not the address of a service reached over https", { setting.trimmed() });
        return {};
    }
    return base;
}

} // namespace KPServiceAddress
