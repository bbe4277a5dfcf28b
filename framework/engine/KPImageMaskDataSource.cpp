/*
 * Turns a textual key into a mask image at each read. A lookup lowercases the key's description,
 * splits it into entries, takes the size from two of them and the clear rectangle from a third,
 * then wraps the drawn image in a holder. Reads by undefined key end in the same lookup unless the
 * name starts with "@".
 */
#include "engine/KPImageMaskDataSource.h"

#include "image/Image.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"
#include <charconv>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageMaskDataSource, b.conforms(KPVariableTypeResolver::protocolName);
                   b.conforms(KPLikeDictionary::protocolName))

namespace {

constexpr double defaultSide = 1024;
constexpr int64_t pngStoreType = 1;

// The whole text has to parse as a finite positive number: "100" gives 100, while "100px", "0",
// "-5" and "inf" all give the default side.
double sideOf(const Dictionary& entries, const char* name)
{
    std::string text = entries.get(name).string().utf8();
    double side = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), side);
    bool usable = error == std::errc() && end == text.data() + text.size() && std::isfinite(side) && side > 0;
    return usable ? side : defaultSide;
}

} // namespace

RefPtr<KPImageValueHolder> KPImageMaskDataSource::objectForKeyedSubscript(const Value& key) const
{
    // Lowercasing here is what lets the entry names and the placement words be compared exactly
    // further on.
    String description = key ? key.description().lowercased() : String::empty();
    auto entries = NSStringExtended::splitToDictionary(description, ";", ":");
    if (!entries)
        entries = Dictionary::create();
    Size size { sideOf(*entries, "width"), sideOf(*entries, "height") };
    auto mask = UIImageExtended::imageMask(size, maskRect(size, entries->get("placement").string()), 0);
    return mask ? KPImageValueHolder::holderWithImage(mask, pngStoreType) : nullptr;
}

Rect KPImageMaskDataSource::maskRect(Size size, const String& placement)
{
    auto parts = placement.isNull() ? std::vector<String>() : placement.split("-");
    // An index past the last part gives the fallback, so "quarter-right" reads as quarter, right,
    // center. For a size of 200 by 100 that is a rectangle at 100, 25 measuring 100 by 50.
    auto part = [&parts](size_t index, const char* fallback) {
        return index < parts.size() ? parts[index] : String(fallback);
    };
    String kind = part(0, "quarter");
    String side = part(1, "center");
    String vertical = part(2, "center");
    double w = size.width;
    double h = size.height;
    if (kind == "half") {
        if (side == "left")
            return { { 0, 0 }, { w / 2, h } };
        if (side == "right")
            return { { w / 2, 0 }, { w / 2, h } };
        if (side == "top")
            return { { 0, 0 }, { w, h / 2 } };
        if (side == "bottom")
            return { { 0, h / 2 }, { w, h / 2 } };
        // "half" without one of the four sides gives a centred rectangle of half the width and
        // half the height, the same as a plain "quarter".
        return { { w / 4, h / 4 }, { w / 2, h / 2 } };
    }
    if (kind == "quarter") {
        // Words not tested for here fall to 0, which is how "left" and "top" get their place.
        double x = side == "center" ? w / 4 : (side == "right" ? w / 2 : 0);
        double y = vertical == "center" ? h / 4 : (vertical == "bottom" ? h / 2 : 0);
        return { { x, y }, { w / 2, h / 2 } };
    }
    return { { 0, 0 }, { w, h } };
}

Value KPImageMaskDataSource::valueForUndefinedKey(const String& key) const
{
    // Names with "@" never reach the mask lookup, so an unknown one gives an empty value, not a
    // default mask.
    if (key.startsWith("@"))
        return key == "@count" ? Value(static_cast<int32_t>(count())) : Value();
    return objectForKeyedSubscript(key);
}

RefPtr<KPVariableClass> KPImageMaskDataSource::variableType(const String&) const
{
    return nullptr;
}

RefPtr<KPVariableClass> KPImageMaskDataSource::variableType() const
{
    return KPVariableClass::variableClass(&Dictionary::staticClass(), &Image::staticClass());
}
