// The platform collections' own properties. Key-value coding sends a plain key on an array or a
// dictionary to the elements or entries; these answer the "@" keys ("@count", "@firstObject",
// "@allKeys"), which would otherwise fall through to the entries of a dictionary.
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

namespace Orvex {

namespace {

void addReadOnlyProperty(ClassInfo& info, const char* name, const char* encoding, Value (*getter)(const Value&))
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = getter;
    info.addProperty(std::move(property));
}

const bool s_arrayPropertiesRegistered = ClassInfo::addCategory(&Array::staticClass, [](ClassInfo& array) {
    addReadOnlyProperty(
        array, "count", "Q", [](const Value& self) { return Value(static_cast<uint64_t>(self.asArray()->count())); });
    addReadOnlyProperty(array, "firstObject", "@", [](const Value& self) { return self.asArray()->first(); });
    addReadOnlyProperty(array, "lastObject", "@", [](const Value& self) { return self.asArray()->last(); });
});

const bool s_dictionaryPropertiesRegistered = ClassInfo::addCategory(&Dictionary::staticClass, [](ClassInfo& dictionary) {
    addReadOnlyProperty(dictionary, "count", "Q",
        [](const Value& self) { return Value(static_cast<uint64_t>(self.asDictionary()->count())); });
    addReadOnlyProperty(
        dictionary, "allKeys", "@\"NSArray\"", [](const Value& self) { return Value(self.asDictionary()->allKeys()); });
    addReadOnlyProperty(dictionary, "allValues", "@\"NSArray\"",
        [](const Value& self) { return Value(self.asDictionary()->allValues()); });
});

} // namespace

} // namespace Orvex
