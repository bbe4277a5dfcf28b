#include "utilities/NSStringExtended.h"

#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "runtime/NumberText.h"
#include <cctype>
#include <cmath>
#include <cstdlib>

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

// The decimal number at the start of a text (leading whitespace skipped), or nothing when the text does
// not begin with one. What follows the number is ignored, as the platform's reading of numbers does.
std::optional<double> leadingNumber(const String& text)
{
    std::string utf8 = text.utf8();
    size_t i = 0;
    while (i < utf8.size() && (utf8[i] == ' ' || (utf8[i] >= '\t' && utf8[i] <= '\r')))
        ++i;
    size_t start = i;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[i])))
        ++i, ++digits;
    if (i < utf8.size() && utf8[i] == '.') {
        ++i;
        while (i < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[i])))
            ++i, ++digits;
    }
    if (!digits)
        return std::nullopt;
    if (i < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E')) {
        size_t exponent = i + 1;
        if (exponent < utf8.size() && (utf8[exponent] == '+' || utf8[exponent] == '-'))
            ++exponent;
        if (exponent < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[exponent]))) {
            i = exponent;
            while (i < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[i])))
                ++i;
        }
    }
    double value = NumberText::parseDouble(std::string_view(utf8).substr(start, i - start));
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace NSStringExtended
