/*
 * Gives URLs their domain, image and data lookups and splits comma-separated scheme lists, handing
 * the real work to the string, image and data-holder utilities. The lookups are plain functions
 * for C++ callers; the registration at the end wraps the same functions as getters on the URL
 * class, so both routes give the same result. The scheme functions build a new array on each call
 * and share no state.
 */
#include "utilities/NSURLExtended.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"

// The parts of the category that need the string and image utilities: domains, schemes and images.

using namespace Orvex;

namespace NSURLExtended {

String domain(const URL& url)
{
    return NSStringExtended::domain(url.host());
}

RefPtr<Image> asImage(const URL& url)
{
    return UIImageExtended::imageWithValue(Value(const_cast<URL*>(&url)));
}

Value asData(const URL& url)
{
    return Value(KPDataValueHolder::holderWithValue(Value(const_cast<URL*>(&url))));
}

RefPtr<Array> schemes(const String& text)
{
    auto result = Array::create();
    for (const String& part : text.split(",")) {
        // Trimming touches only the ends, so a blank before the colon stays: "web ://" gives "web
        // ". A part that starts with a colon gives an empty text.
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

// The constant exists for its initialiser, which hands the function over during static
// initialisation. Each getter returns an empty value when the object it is given is not a URL.
const bool s_registeredNSURLExtendedNames = ClassInfo::addCategory(&URL::staticClass, [](ClassInfo&) {
    PropertyInfo property;
    property.name = "domain";
    property.typeEncoding = ValueTraits<String>::encoding();
    property.getter = [](const Value& self) -> Value {
        auto* url = self.as<URL>();
        return url ? ValueTraits<String>::toValue(NSURLExtended::domain(*url)) : Value();
    };
    URL::staticClass().addProperty(std::move(property));

    PropertyInfo image;
    image.name = "asImage";
    image.typeEncoding = "@\"UIImage\"";
    image.getter = [](const Value& self) -> Value {
        auto* url = self.as<URL>();
        return url ? Value(NSURLExtended::asImage(*url)) : Value();
    };
    URL::staticClass().addProperty(std::move(image));

    PropertyInfo data;
    data.name = "asData";
    data.typeEncoding = "@\"KPDataValueHolder\"";
    data.getter = [](const Value& self) -> Value {
        auto* url = self.as<URL>();
        return url ? NSURLExtended::asData(*url) : Value();
    };
    URL::staticClass().addProperty(std::move(data));
});

} // namespace
