#include "model/NSObjectSafeSetValue.h"

#include "model/KPSafeSetValue.h"
#include "runtime/Format.h"

using namespace Orvex;

namespace NSObjectSafeSetValue {

static bool isWhitespace(char16_t unit)
{
    // The whitespace set: tab and the space separators; line breaks are not whitespace here.
    // The same rule as NSStringExtended::quote, which replaces this once both are in one tree.
    return unit == u'\t' || unit == u' ' || unit == 0x00A0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A)
        || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

static String quote(const String& text)
{
    std::u16string_view units = text.view();
    size_t start = 0;
    size_t end = units.size();
    while (start < end && isWhitespace(units[start]))
        ++start;
    while (end > start && isWhitespace(units[end - 1]))
        --end;
    std::u16string quoted;
    quoted.reserve(end - start + 2);
    quoted.push_back(u'"');
    quoted.append(units.substr(start, end - start));
    quoted.push_back(u'"');
    return String(std::move(quoted));
}

bool canSafeSetValue(const Value& object, const Value& value, const String& key)
{
    return KPSafeSetValue::instance().canSafeSetValue(value, key, object);
}

String safeSetValue(const Value& object, const Value& value, const String& key)
{
    if (canSafeSetValue(object, value, key)) {
        object.setValueForKey(value, key);
        return {};
    }
    String shown = value.isString() ? quote(value.string()) : value.description();
    if (auto holder = KPSafeSetValue::instance().propertyClass(key, object)) {
        return format(
            "Invalid type cast while setting VALUE: %@ for KEY: \"%@\" for OBJECT: %@. Expecting: %@; got: %@",
            { shown, key, object.description(), holder->string(), value.className() });
    }
    return format("Invalid key name while setting VALUE: %@ for KEY: \"%@\" for OBJECT: %@",
        { shown, key, object.description() });
}

} // namespace NSObjectSafeSetValue
