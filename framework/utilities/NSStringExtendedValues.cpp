#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace NSStringExtended {

// STAND-IN until the URL value lands: reads the host of "scheme://[user@]host[:port]/..." by hand.
String host(const String& text)
{
    auto units = text.view();
    size_t scheme = units.find(u"://");
    if (scheme == std::u16string_view::npos || scheme == 0)
        return {};
    std::u16string_view rest = units.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of(u"/?#"));
    size_t at = rest.rfind(u'@');
    if (at != std::u16string_view::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == u'[') {
        size_t close = rest.find(u']');
        if (close == std::u16string_view::npos)
            return {};
        rest = rest.substr(1, close - 1);
    } else {
        rest = rest.substr(0, rest.find(u':'));
    }
    if (rest.empty())
        return {};
    return String(rest);
}

// STAND-IN until the URL value lands.
Value asURL(const String&)
{
    return {};
}

// STAND-IN until the JSON reader lands.
Value asJSON(const String&)
{
    return {};
}

} // namespace NSStringExtended
