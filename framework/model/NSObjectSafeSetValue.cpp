/*
 * Checks an assignment against KPSafeSetValue's property types, then either performs it or
 * explains the refusal. The same check decides both public calls, so they agree.
 */
#include "model/NSObjectSafeSetValue.h"

#include "model/KPSafeSetValue.h"
#include "runtime/Format.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace NSObjectSafeSetValue {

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
    // Strings are quoted in the message, so the text "5" reads differently from a number.
    String shown = value.isString() ? NSStringExtended::quote(value.string()) : value.description();
    // A declared type means the key exists and the value did not suit it; without one, the key
    // itself is reported.
    if (auto holder = KPSafeSetValue::instance().propertyClass(key, object)) {
        return format(
            "Invalid type cast while setting VALUE: %@ for KEY: \"%@\" for OBJECT: %@. Expecting: %@; got: %@",
            { shown, key, object.description(), holder->string(), value.className() });
    }
    return format("Invalid key name while setting VALUE: %@ for KEY: \"%@\" for OBJECT: %@",
        { shown, key, object.description() });
}

} // namespace NSObjectSafeSetValue
