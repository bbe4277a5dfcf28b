#include "utilities/NSStringExtended.h"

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

// STAND-IN until the JSON reader lands.
Value asJSON(const String&)
{
    return {};
}

} // namespace NSStringExtended
