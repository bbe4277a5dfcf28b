#pragma once

#include "runtime/Value.h"
#include <initializer_list>

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// A task's fixed table of options: values (numbers, or texts such as filter identifiers) with their
// display names, in table order. The lists and the map are made once and never change, so every caller
// shares them.
class KPOptionTable final {
public:
    struct Option {
        Orvex::Value value;
        const char* name;
    };
    KPOptionTable(std::initializer_list<Option>);
    ~KPOptionTable();
    KPOptionTable(const KPOptionTable&) = delete;
    KPOptionTable& operator=(const KPOptionTable&) = delete;

    size_t count() const;
    const Orvex::RefPtr<Orvex::Array>& values() const { return m_values; }
    const Orvex::RefPtr<Orvex::Array>& names() const { return m_names; }
    // Value to name.
    const Orvex::RefPtr<Orvex::Dictionary>& namesMap() const { return m_namesMap; }
    // Null for a value outside the table.
    Orvex::String name(const Orvex::Value&) const;

private:
    Orvex::RefPtr<Orvex::Array> m_values;
    Orvex::RefPtr<Orvex::Array> m_names;
    Orvex::RefPtr<Orvex::Dictionary> m_namesMap;
};
