#include "runtime/Dictionary.h"

#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/PropertyListDescription.h"

namespace Orvex {

ClassInfo& Dictionary::staticClass()
{
    static ClassInfo info("NSDictionary", &Object::staticClass(), [] { return RefPtr<Object>(Dictionary::create(false)); });
    static const bool registered = (ClassInfo::registerClass(info), true);
    (void)registered;
    return info;
}

ClassInfo& Dictionary::mutableClass()
{
    static ClassInfo info("NSMutableDictionary", &staticClass(), [] { return RefPtr<Object>(Dictionary::create(true)); });
    static const bool registered = (ClassInfo::registerClass(info), true);
    (void)registered;
    return info;
}

static const ClassRegistrar s_registerDictionary(&Dictionary::mutableClass);

RefPtr<Dictionary> Dictionary::create(std::initializer_list<Entry> entries, bool isMutable)
{
    auto dictionary = make<Dictionary>(isMutable);
    for (const auto& [key, value] : entries)
        dictionary->set(key, value);
    return dictionary;
}

RefPtr<Dictionary> Dictionary::create(std::vector<Entry> entries, bool isMutable)
{
    auto dictionary = make<Dictionary>(isMutable);
    std::erase_if(entries, [](const Entry& entry) { return !entry.first || !entry.second; });
    dictionary->m_entries = std::move(entries);
    dictionary->mergeRepeatedKeys();
    return dictionary;
}

void Dictionary::mergeRepeatedKeys()
{
    size_t kept = 0;
    auto keep = [&](size_t i) {
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    };
    if (m_entries.size() <= indexThreshold) {
        // Hashes first: most records have no repeated key, and comparing hashes is cheap.
        size_t hashes[indexThreshold];
        for (size_t i = 0; i < m_entries.size(); ++i) {
            size_t hash = m_entries[i].first.hash();
            size_t j = 0;
            while (j < kept && (hashes[j] != hash || !m_entries[j].first.isEqual(m_entries[i].first)))
                ++j;
            if (j < kept) {
                m_entries[j].second = std::move(m_entries[i].second);
            } else {
                hashes[kept] = hash;
                keep(i);
            }
        }
        m_entries.resize(kept);
        m_index.reset();
        return;
    }
    auto index = std::make_unique<std::unordered_map<Value, size_t>>();
    index->reserve(m_entries.size() * 2);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        auto [found, inserted] = index->try_emplace(m_entries[i].first, kept);
        if (inserted)
            keep(i);
        else
            m_entries[found->second].second = std::move(m_entries[i].second);
    }
    m_entries.resize(kept);
    if (kept > indexThreshold)
        m_index = std::move(index);
    else
        m_index.reset();
}

int64_t Dictionary::find(const Value& key) const
{
    if (m_index) {
        auto found = m_index->find(key);
        return found == m_index->end() ? -1 : static_cast<int64_t>(found->second);
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first.isEqual(key))
            return static_cast<int64_t>(i);
    }
    return -1;
}

Value Dictionary::get(const Value& key) const
{
    int64_t position = find(key);
    return position < 0 ? Value() : m_entries[position].second;
}

void Dictionary::set(const Value& key, Value value)
{
    if (!key)
        return;
    if (!value) {
        remove(key);
        return;
    }
    int64_t position = find(key);
    if (position >= 0) {
        m_entries[position].second = std::move(value);
        return;
    }
    m_entries.emplace_back(key, std::move(value));
    if (m_index)
        m_index->emplace(key, m_entries.size() - 1);
    else if (m_entries.size() > indexThreshold)
        rebuildIndex();
}

void Dictionary::remove(const Value& key)
{
    int64_t position = find(key);
    if (position < 0)
        return;
    m_entries.erase(m_entries.begin() + position);
    if (m_index)
        rebuildIndex();
}

void Dictionary::removeAll()
{
    m_entries.clear();
    m_index.reset();
}

void Dictionary::addEntries(const Dictionary& other)
{
    if (&other == this)
        return;
    for (const auto& [key, value] : other.m_entries)
        set(key, value);
}

void Dictionary::rebuildIndex()
{
    if (m_entries.size() <= indexThreshold) {
        m_index.reset();
        return;
    }
    auto index = std::make_unique<std::unordered_map<Value, size_t>>();
    index->reserve(m_entries.size() * 2);
    for (size_t i = 0; i < m_entries.size(); ++i)
        index->emplace(m_entries[i].first, i);
    m_index = std::move(index);
}

RefPtr<Array> Dictionary::allKeys() const
{
    auto keys = Array::create();
    for (const auto& entry : m_entries)
        keys->append(entry.first);
    return keys;
}

RefPtr<Array> Dictionary::allValues() const
{
    auto values = Array::create();
    for (const auto& entry : m_entries)
        values->append(entry.second);
    return values;
}

RefPtr<Dictionary> Dictionary::copy() const
{
    auto result = make<Dictionary>(false);
    result->m_entries = m_entries;
    result->rebuildIndex();
    return result;
}

RefPtr<Dictionary> Dictionary::mutableCopy() const
{
    auto result = make<Dictionary>(true);
    result->m_entries = m_entries;
    result->rebuildIndex();
    return result;
}

bool Dictionary::isEqual(const Object& other) const
{
    if (!other.isKindOf(staticClass()))
        return false;
    const auto& dictionary = static_cast<const Dictionary&>(other);
    if (dictionary.count() != count())
        return false;
    for (const auto& [key, value] : m_entries) {
        if (!dictionary.get(key).isEqual(value))
            return false;
    }
    return true;
}

String Dictionary::description() const { return propertyListDescription(Value(const_cast<Dictionary*>(this))); }

Value Dictionary::valueForUndefinedKey(const String& key) const { return get(key); }

} // namespace Orvex
