#pragma once

#include "runtime/Value.h"

class KPActionContext;

// A read-only dictionary view of a context for consumers that take a dictionary: its count is the
// number of listed variables and each key reads the variable of that name through the chain. It
// enumerates no keys, since reading every variable could compute dynamic ones.
class KPActionContextDictionary final : public Orvex::Object {
    ORVEX_OBJECT(KPActionContextDictionary, Orvex::Object)
public:
    static Orvex::RefPtr<KPActionContextDictionary> dictionaryWithActionContext(Orvex::RefPtr<KPActionContext>);

    size_t count() const;
    Orvex::Value objectForKey(const Orvex::Value& key) const;
    // Always empty.
    Orvex::RefPtr<Orvex::Array> allKeys() const;
    Orvex::RefPtr<KPActionContext> context() const { return m_context; }

    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;

    KPActionContextDictionary() = default;
    explicit KPActionContextDictionary(Orvex::RefPtr<KPActionContext>);

private:
    Orvex::RefPtr<KPActionContext> m_context;
};
