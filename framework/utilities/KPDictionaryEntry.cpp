/*
 * Wraps one key and its value as an object and lists a whole dictionary as such entries in a
 * predictable order. Equality and hash both rest on the key, so changing the value leaves an
 * entry's place in a hashed collection intact.
 */
#include "utilities/KPDictionaryEntry.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include <algorithm>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPDictionaryEntry,
    b.property<&KPDictionaryEntry::key>("key");
    b.property<&KPDictionaryEntry::value, &KPDictionaryEntry::setValue>("value"))
// clang-format on

KPDictionaryEntry::KPDictionaryEntry(Value key, Value value) : m_key(std::move(key)), m_value(std::move(value))
{
}

RefPtr<KPDictionaryEntry> KPDictionaryEntry::entryWithKey(Value key, Value value)
{
    return make<KPDictionaryEntry>(std::move(key), std::move(value));
}

RefPtr<Array> KPDictionaryEntry::entries(const Dictionary& dictionary)
{
    std::vector<std::pair<String, Value>> sorted;
    sorted.reserve(dictionary.count());
    // The key's text is made once per entry here, not again in each comparison of the sort.
    for (const auto& [key, value] : dictionary)
        sorted.emplace_back(key.description(), Value(entryWithKey(key, value)));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto result = Array::create();
    for (auto& [text, entry] : sorted)
        result->append(std::move(entry));
    return result;
}

bool KPDictionaryEntry::isEqual(const Object& other) const
{
    if (this == &other)
        return true;
    if (!other.isMemberOf(classInfo()))
        return false;
    return isEqualToEntry(static_cast<const KPDictionaryEntry&>(other));
}

bool KPDictionaryEntry::isEqualToEntry(const KPDictionaryEntry& other) const
{
    // The same key object counts as equal without asking isEqual. The null test keeps two keys
    // that hold no object from matching on null pointers.
    return (m_key.object() && m_key.object() == other.m_key.object()) || m_key.isEqual(other.m_key);
}

String KPDictionaryEntry::description() const
{
    return format("{%@: %@}", { m_key, m_value });
}
