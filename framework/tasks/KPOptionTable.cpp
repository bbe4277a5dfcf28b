/*
 * Builds a table's value list, name list and value-to-name map in one pass, so the three always
 * agree and lookups need no search through the lists.
 */
#include "tasks/KPOptionTable.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"

using namespace Orvex;

KPOptionTable::KPOptionTable(std::initializer_list<Option> options)
{
    std::vector<Value> values;
    std::vector<Value> names;
    std::vector<Dictionary::Entry> entries;
    for (const auto& option : options) {
        // Value and name go in together, so the same index in both lists means the same option;
        // choice models that take the two lists depend on this.
        values.push_back(option.value);
        names.push_back(option.name);
        entries.push_back({ option.value, option.name });
    }
    m_values = Array::create(std::move(values), false);
    m_names = Array::create(std::move(names), false);
    m_namesMap = Dictionary::create(std::move(entries), false);
}

KPOptionTable::~KPOptionTable() = default;

size_t KPOptionTable::count() const
{
    return m_values->count();
}

String KPOptionTable::name(const Value& value) const
{
    return m_namesMap->get(value).string();
}
