#pragma once

#include "runtime/Value.h"

class KPActionContext;

// The filter helper for text elements: "@value" is the element, other keys are read from the element
// and, when that raises, as variables of the context. As text it has the element's characters.
class KPActionContextKeyValueStringHelper final : public Orvex::Object {
    ORVEX_OBJECT(KPActionContextKeyValueStringHelper, Orvex::Object)
public:
    static Orvex::RefPtr<KPActionContextKeyValueStringHelper> helperWithContext(
        Orvex::RefPtr<KPActionContext>, Orvex::Value value);

    Orvex::RefPtr<KPActionContext> context() const { return m_context; }
    const Orvex::Value& value() const { return m_value; }
    size_t length() const { return m_value.description().length(); }

    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    Orvex::String description() const override { return m_value.description(); }

    KPActionContextKeyValueStringHelper() = default;
    KPActionContextKeyValueStringHelper(Orvex::RefPtr<KPActionContext>, Orvex::Value);

private:
    Orvex::RefPtr<KPActionContext> m_context;
    Orvex::Value m_value;
};
