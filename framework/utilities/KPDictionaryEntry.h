#pragma once

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"

// One key and value of a dictionary, for listing, showing and editing dictionary values. Entries are
// equal when their keys are; the value takes no part. Not stored.
class KPDictionaryEntry : public Orvex::Object {
    ORVEX_OBJECT(KPDictionaryEntry, Orvex::Object)
public:
    KPDictionaryEntry() = default;
    KPDictionaryEntry(Orvex::Value key, Orvex::Value value);
    static Orvex::RefPtr<KPDictionaryEntry> entryWithKey(Orvex::Value key, Orvex::Value value);
    // One entry per key, sorted by the text of the key (case-sensitive, by code units).
    static Orvex::RefPtr<Orvex::Array> entries(const Orvex::Dictionary&);

    const Orvex::Value& key() const { return m_key; }
    const Orvex::Value& value() const { return m_value; }
    void setValue(Orvex::Value value) { m_value = std::move(value); }

    bool isEqual(const Orvex::Object&) const override;
    bool isEqualToEntry(const KPDictionaryEntry&) const;
    size_t hash() const override { return m_key.hash(); }
    // "{key: value}" with the texts of both.
    Orvex::String description() const override;

private:
    Orvex::Value m_key;
    Orvex::Value m_value;
};
