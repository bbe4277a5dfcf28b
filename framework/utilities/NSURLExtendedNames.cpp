#include "utilities/NSURLExtended.h"

#include "runtime/ClassBuilder.h"
#include "utilities/NSStringExtended.h"

// The parts of the category that need the string utilities beyond their encodings: domains and schemes.

using namespace Orvex;

namespace NSURLExtended {

String domain(const URL& url)
{
    return NSStringExtended::domain(url.host());
}

RefPtr<Array> schemes(const String& text)
{
    auto result = Array::create();
    for (const String& part : text.split(",")) {
        String scheme = NSStringExtended::trim(part);
        int32_t colon = scheme.find(u':');
        result->append(colon < 0 ? scheme : scheme.substring(0, colon));
    }
    return result;
}

RefPtr<Array> urls(const String& text)
{
    auto result = Array::create();
    for (const String& part : text.split(","))
        result->append(part + "://");
    return result;
}

} // namespace NSURLExtended

namespace {

const bool s_registered = [] {
    PropertyInfo property;
    property.name = "domain";
    property.typeEncoding = ValueTraits<String>::encoding();
    property.getter = [](const Value& self) -> Value {
        auto* url = self.as<URL>();
        return url ? ValueTraits<String>::toValue(NSURLExtended::domain(*url)) : Value();
    };
    URL::staticClass().addProperty(std::move(property));
    return true;
}();

} // namespace
