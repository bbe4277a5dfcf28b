#pragma once

#include "runtime/Value.h"
#include <string>
#include <string_view>

namespace Orvex {
class Array;
class Color;
class Dictionary;
class URL;
struct Point;
} // namespace Orvex

// Turns graphs of stored objects, arrays, dictionaries, texts and numbers into property-list values and
// back. Dates, URLs, colours and points travel as short texts, a type name with the value in
// parentheses: "NSDate(%f)", "NSURL(%@)", "LocalNSURL(%@)", "UIColor(%@)", "CGPoint(%f, %f)". Every text
// read back that has one of these forms becomes that value, user text included: stored data relies on it.
//
// Records come from outside too (imported actions, pasteboard, backups), so reading one is guarded: only
// classes that adopt KPSerializable are made, entries go only to declared properties (or to classes that
// accept other keys themselves) and each value is checked against the property's declared type. A record
// whose class is unknown is kept as a KPOpaqueRecord and written back unchanged.
class KPSerializer {
public:
    virtual ~KPSerializer() = default;

    Orvex::Value serialize(const Orvex::Value& object, const Orvex::Value& context) const;
    bool isSerializableObject(const Orvex::Value& object) const;
    Orvex::Value serializeObject(const Orvex::Value& object, const Orvex::Value& context) const;
    Orvex::Value serializeArray(const Orvex::Array&, const Orvex::Value& context) const;
    Orvex::Value serializeDictionary(const Orvex::Dictionary&, const Orvex::Value& context) const;

    Orvex::Value deSerialize(const Orvex::Value& value) const;
    Orvex::Value deSerializeObject(const Orvex::Value& value) const;
    Orvex::Value deSerializeArray(const Orvex::Array&) const;
    Orvex::Value deSerializeDictionary(const Orvex::Dictionary&) const;

    static Orvex::Value objectForIntValue(int32_t value) { return value; }
    static Orvex::Value objectForBoolValue(bool value) { return value; }
    static Orvex::Value objectForFloatValue(float value) { return value; }
    static Orvex::Value objectForDoubleValue(double value) { return value; }
    static Orvex::Value objectForDateValue(const Orvex::Value& date);
    // The text objectForDateValue stores for a date ("NSDate(<seconds since 2001>)"), in UTF-8.
    static std::string dateValueText(double secondsSinceReferenceDate);
    // The date that text reads back as (its seconds to the microsecond).
    static Orvex::Date dateAsStored(Orvex::Date);
    static Orvex::Value objectForURLValue(const Orvex::URL* url);
    static Orvex::Value objectForColorValue(const Orvex::Color* color);
    static Orvex::Value objectForPointValue(Orvex::Point point);

    // The type name of a scalar text ("NSDate", "NSURL", "LocalNSURL", "UIColor", "CGPoint") or null.
    static Orvex::String valueTypeForString(const Orvex::String& text);
    // False for a text that cannot be a scalar text: the first unit after blanks starts no type name.
    // Most texts of a record are told apart this way, inline.
    static bool mayNameScalarType(std::u16string_view units)
    {
        size_t start = 0;
        while (start < units.size() && isBlank(units[start]))
            ++start;
        if (start == units.size())
            return false;
        char16_t first = units[start];
        return first == u'N' || first == u'U' || first == u'C' || first == u'L';
    }
    // The text between the first "(" and the first ")"; null when the text has no such pair.
    static Orvex::String extractValueFromString(const Orvex::String& text);
    // The value a scalar text stands for, or the text itself.
    static Orvex::Value valueForString(const Orvex::String& text);

private:
    static bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }
    // The "$class$" entry of a dictionary, or null when it is no record.
    static const Orvex::Value* classEntryOf(const Orvex::Dictionary&);
    Orvex::Value deSerializeRecord(const Orvex::Dictionary& record, const Orvex::Value& classValue) const;
};
