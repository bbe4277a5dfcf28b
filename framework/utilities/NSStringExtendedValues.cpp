#include "utilities/NSStringExtended.h"

#include "model/KPJSONSerializer.h"
#include "net/URL.h"

using namespace Orvex;

namespace NSStringExtended {

String host(const String& text)
{
    if (text.isEmpty())
        return {};
    RefPtr<URL> url = URL::create(text);
    return url ? url->host() : String();
}

Value asURL(const String& text)
{
    if (text.isEmpty())
        return {};
    return Value(URL::create(text));
}

Value asJSON(const String& text)
{
    if (text.isEmpty())
        return {};
    // The serializer makes only serialisable classes and checks every entry, so outside text is safe here.
    try {
        return KPJSONSerializer().deSerializeFromString(text);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace NSStringExtended
