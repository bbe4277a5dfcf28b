/*
 * Pairs a number with a name and offers no setter, so the hash of an object already in a hashed
 * collection cannot change.
 */
#pragma once

#include "runtime/Value.h"

// A numbered name, as the icon pickers' filters are listed. Immutable.
class KPNamedIndex final : public Orvex::Object {
    ORVEX_OBJECT(KPNamedIndex, Orvex::Object)
public:
    KPNamedIndex() = default;
    KPNamedIndex(int32_t index, Orvex::String name) : m_index(index), m_name(std::move(name)) { }
    static Orvex::RefPtr<KPNamedIndex> indexWithIndex(int32_t index, const Orvex::String& name)
    {
        return Orvex::make<KPNamedIndex>(index, name);
    }

    int32_t index() const { return m_index; }
    Orvex::String name() const { return m_name; }

    bool isEqual(const Orvex::Object&) const override;
    // Answers false for null. Unlike isEqual it does not compare classes, since the parameter type
    // already settles that.
    bool isEqualToIndex(const KPNamedIndex*) const;
    size_t hash() const override;

private:
    int32_t m_index { 0 };
    Orvex::String m_name;
};
