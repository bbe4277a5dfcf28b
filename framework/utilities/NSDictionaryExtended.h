#pragma once

#include "runtime/Dictionary.h"
#include <functional>

// Joining, swapping, merging and transforming dictionaries; every walk follows the dictionary's own key order.
namespace NSDictionaryExtended {

// "key<kv>value<entry>key<kv>value" from the keys' and values' descriptions; with urlEncode the values
// (never the keys) are URL-encoded, so "=" and "&" give a URL query.
Orvex::String join(const Orvex::Dictionary&, const Orvex::String& keyValueDelimiter,
    const Orvex::String& entryDelimiter, bool urlEncode = false);
// The dictionary as compact JSON through the stored-record serializer; null when it cannot be written.
Orvex::String asJSON(const Orvex::Dictionary&);

// Each value mapped to its key; of keys sharing a value the last one wins.
Orvex::RefPtr<Orvex::Dictionary> dictionaryBySwappingKeysAndValues(const Orvex::Dictionary&);
// A copy with the other's entries added, the other winning on equal keys.
Orvex::RefPtr<Orvex::Dictionary> dictionaryByAddingDictionary(const Orvex::Dictionary&, const Orvex::Dictionary& other);
// One {"key": key, "value": value} dictionary per entry.
Orvex::RefPtr<Orvex::Array> asArray(const Orvex::Dictionary&);
// The same keys with the block's results as values; a nil result drops the key.
Orvex::RefPtr<Orvex::Dictionary> transformedDictionary(
    const Orvex::Dictionary&, const std::function<Orvex::Value(const Orvex::Value& key, const Orvex::Value& value)>&);
// The base with the extension merged in (a mutable dictionary): dictionaries under the same key merge at
// any depth; every other value, arrays included, is replaced whole.
Orvex::RefPtr<Orvex::Dictionary> dictionaryByExtending(
    const Orvex::Dictionary& base, const Orvex::Dictionary& extension);

} // namespace NSDictionaryExtended
