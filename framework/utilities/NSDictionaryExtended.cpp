/*
 * Writes dictionaries as delimited text or JSON and derives new dictionaries and arrays from them.
 * The operations leave their arguments unchanged and fill a fresh container or a mutable copy.
 * Merging comes in two kinds: dictionaryByAddingDictionary adds entries at the top level, while
 * dictionaryByExtending descends into nested dictionaries through the recursive extend. asJSON is
 * also registered as a property of the Dictionary class.
 */
#include "utilities/NSDictionaryExtended.h"

#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

namespace NSDictionaryExtended {

String join(const Dictionary& dictionary, const String& keyValueDelimiter, const String& entryDelimiter, bool urlEncode)
{
    StringBuilder out;
    for (const auto& [key, value] : dictionary) {
        if (!out.isEmpty())
            out.append(entryDelimiter);
        out.append(key.description());
        out.append(keyValueDelimiter);
        // Only the values are encoded; keys and delimiters are written as they stand, so a caller
        // building a query must pass keys that need no escaping.
        out.append(urlEncode ? NSStringExtended::urlEncode(value.description()) : value.description());
    }
    return out.toString();
}

String asJSON(const Dictionary& dictionary)
{
    return KPJSONSerializer().serializeToString(Value(const_cast<Dictionary*>(&dictionary)), false);
}

namespace {
// Read on the dictionary itself with an "@" ("$(map.@asJSON)"); plain keys read entries.
const bool s_propertiesRegisteredNSDictionaryExtended = ClassInfo::addCategory(&Dictionary::staticClass, [](ClassInfo&) {
    PropertyInfo property;
    property.name = "asJSON";
    property.typeEncoding = "@\"NSString\"";
    property.getter = [](const Value& self) {
        String json = asJSON(*self.asDictionary());
        // A dictionary that cannot be written reads as nil in expressions.
        return json.isNull() ? Value() : Value(json);
    };
    Dictionary::staticClass().addProperty(std::move(property));
});
}

RefPtr<Dictionary> dictionaryBySwappingKeysAndValues(const Dictionary& dictionary)
{
    auto result = Dictionary::create(false);
    // Equal values collapse into one entry, which keeps the key met last: a and b both mapped to 1
    // leave 1 with a single key.
    for (const auto& [key, value] : dictionary)
        result->set(value, key);
    return result;
}

RefPtr<Dictionary> dictionaryByAddingDictionary(const Dictionary& dictionary, const Dictionary& other)
{
    auto result = dictionary.mutableCopy();
    result->addEntries(other);
    return result;
}

// Each entry becomes a small dictionary of its own, so a mapped to 1 turns into an element with
// "key" a and "value" 1.
RefPtr<Array> asArray(const Dictionary& dictionary)
{
    std::vector<Value> entries;
    entries.reserve(dictionary.count());
    for (const auto& [key, value] : dictionary)
        entries.emplace_back(Dictionary::create({ { "key", key }, { "value", value } }, false));
    return Array::create(std::move(entries), false);
}

RefPtr<Dictionary> transformedDictionary(
    const Dictionary& dictionary, const std::function<Value(const Value&, const Value&)>& block)
{
    auto result = Dictionary::create();
    if (!block)
        return result;
    // The keys stay as they are and the block only supplies the new values.
    for (const auto& [key, value] : dictionary)
        result->set(key, block(key, value));
    return result;
}

// Extending { a: { x: 1, y: 2 }, b: 3 } with { a: { y: 5 }, b: { z: 1 } } gives { a: { x: 1, y: 5
// }, b: { z: 1 } }: a is merged because both sides hold dictionaries, b is replaced because the
// base holds a number.
static RefPtr<Dictionary> extend(const Dictionary& base, const Dictionary& extension, unsigned depth)
{
    // Dictionaries that hold themselves would recurse forever; past this depth values are replaced whole.
    constexpr unsigned maximumDepth = 256;
    // Work happens on a copy at each level, so a nested dictionary of the base is never written
    // to; the merged one takes its place in the result.
    auto result = base.mutableCopy();
    for (const auto& [key, value] : extension) {
        auto* inner = value.asDictionary();
        auto* existing = result->get(key).asDictionary();
        // A key that the base lacks has no existing dictionary and takes the other branch, which
        // adds the extension's value as it is.
        if (inner && existing && depth < maximumDepth)
            result->set(key, extend(*existing, *inner, depth + 1));
        else
            result->set(key, value);
    }
    return result;
}

RefPtr<Dictionary> dictionaryByExtending(const Dictionary& base, const Dictionary& extension)
{
    return extend(base, extension, 0);
}

} // namespace NSDictionaryExtended
