/*
 * Builds strings, arrays, sets and dictionaries out of an array, and publishes a few of these
 * operations as properties of the Array class. The filters and transforms walk the elements once
 * in order and collect into a new container. An empty std::function is tested for before the walk,
 * because calling one would throw. JSON output is left to KPJSONSerializer, and cloning to the
 * elements themselves.
 */
#include "utilities/NSArrayExtended.h"

#include "core/SplitMix64.h"
#include "model/KPJSONSerializer.h"
#include "model/KPSerializable.h"

#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include <random>

using namespace Orvex;

namespace NSArrayExtended {

String asString(const Array& array)
{
    return componentsJoinedByString(array, ",");
}

// Elements a, b, c with separator ", " and last separator " and " give "a, b and c". A
// surroundedBy of "[,]" splits into "[" and "]"; text without a comma is a single piece, so front
// and back are the same string and it lands on both sides.
String componentsJoinedByString(
    const Array& array, const String& separator, const String& lastSeparator, const String& surroundedBy)
{
    String prefix;
    String suffix;
    if (!surroundedBy.isNull()) {
        auto pieces = surroundedBy.split(",");
        prefix = pieces.front();
        suffix = pieces.back();
    }
    StringBuilder out;
    size_t count = array.count();
    for (size_t i = 0; i < count; ++i) {
        // The test looks at the output, not at the index, so elements with empty descriptions at
        // the start leave no separator behind. Without surrounding text, "" and "a" join to "a",
        // while "a" and "" join to "a,".
        if (!out.isEmpty())
            out.append(i + 1 == count && !lastSeparator.isNull() ? lastSeparator : separator);
        out.append(prefix);
        out.append(array[i].description());
        out.append(suffix);
    }
    return out.toString();
}

Value anyObject(const Array& array)
{
    // This also keeps count() - 1 below from wrapping round to a huge upper bound when the array
    // is empty.
    if (array.count() < 2)
        return array.first();
    // Each thread seeds its own generator on first use and keeps it, so picks on different threads
    // share no state and need no lock.
    thread_local SplitMix64 generator = SplitMix64::seeded();
    std::uniform_int_distribution<size_t> pick(0, array.count() - 1);
    return array[pick(generator)];
}

RefPtr<Array> arrayWithArray(const Array& array, const Predicate& filter)
{
    auto result = Array::create();
    for (const auto& item : array) {
        if (!filter || filter(item))
            result->append(item);
    }
    return result;
}

RefPtr<Array> transformedArray(const Array& array, const Transform& transform)
{
    auto result = Array::create();
    // Without a block the result is an empty container, not a copy of the input; the set and
    // dictionary forms do the same.
    if (!transform)
        return result;
    for (const auto& item : array)
        result->append(transform(item));
    return result;
}

RefPtr<Set> transformedSet(const Array& array, const Transform& transform)
{
    auto result = Set::create();
    if (!transform)
        return result;
    for (const auto& item : array)
        result->add(transform(item));
    return result;
}

RefPtr<Dictionary> transformedDictionary(const Array& array, const Transform& key)
{
    auto result = Dictionary::create();
    if (!key)
        return result;
    // The block supplies the key and the element itself becomes the value. When two elements yield
    // equal keys, the later one stays.
    for (const auto& item : array)
        result->set(key(item), item);
    return result;
}

void forEach(const Array& array, const std::function<void(const Value&)>& block)
{
    if (!block)
        return;
    for (const auto& item : array)
        block(item);
}

void forSome(const Array& array, const Predicate& block)
{
    if (!block)
        return;
    for (const auto& item : array) {
        // The element that gets the NO has already been visited; only those after it are skipped.
        if (!block(item))
            return;
    }
}

RefPtr<Array> trim(const Array& array, uint32_t count)
{
    // A short array comes back as the same object, not a copy, so a change made through the result
    // would show in the argument. With count 3, an array of three is returned itself and an array
    // of five gives a new array of its first three.
    if (array.count() <= count)
        return const_cast<Array*>(&array);
    return Array::create(std::vector<Value>(array.begin(), array.begin() + count), false);
}

RefPtr<Array> reverseArray(const Array& array)
{
    return Array::create(std::vector<Value>(array.items().rbegin(), array.items().rend()), false);
}

RefPtr<Array> deepClone(const Array& array)
{
    auto result = Array::create();
    for (const auto& element : array) {
        // An element that holds no object, or an object that is not KPCloneable, goes in as it is
        // and is then shared with the source array.
        Object* object = element.object();
        auto* cloneable = object ? dynamic_cast<const KPCloneable*>(object) : nullptr;
        result->append(cloneable ? Value(cloneable->clone()) : element);
    }
    return result;
}

String asJSON(const Array& array) { return KPJSONSerializer().serializeToString(Value(const_cast<Array*>(&array)), false); }

String asPrettyJSON(const Array& array)
{
    return KPJSONSerializer().serializeToString(Value(const_cast<Array*>(&array)), true);
}

namespace {

void addArrayProperty(const char* name, const char* encoding, Value (*getter)(const Value&))
{
    PropertyInfo property;
    property.name = name;
    property.typeEncoding = encoding;
    property.getter = getter;
    Array::staticClass().addProperty(std::move(property));
}

// Read on the array itself with an "@" ("$(list.@reverseArray)"); plain keys go to the elements.
const bool s_propertiesRegisteredNSArrayExtended = ClassInfo::addCategory(&Array::staticClass, [](ClassInfo&) {
    // The getters dereference asArray() directly, so they may be registered on the Array class
    // only.
    addArrayProperty("asString", "@\"NSString\"", [](const Value& self) { return Value(asString(*self.asArray())); });
    addArrayProperty("anyObject", "@", [](const Value& self) { return anyObject(*self.asArray()); });
    addArrayProperty(
        "reverseArray", "@\"NSArray\"", [](const Value& self) { return Value(reverseArray(*self.asArray())); });
    addArrayProperty("asJSON", "@\"NSString\"", [](const Value& self) {
        String json = asJSON(*self.asArray());
        // A failed serialization reads as nil in expressions, not as a value wrapped around a null
        // string.
        return json.isNull() ? Value() : Value(json);
    });
});

} // namespace

} // namespace NSArrayExtended
