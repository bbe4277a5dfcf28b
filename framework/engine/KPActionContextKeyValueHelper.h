#pragma once

#include "runtime/Value.h"

class KPActionContext;

// What a filter's predicate is evaluated against for one element: "@value" is the element itself, any
// other key is read from the element and, when that raises (or gives nothing on a map), read as a
// variable of the context ("__" standing for ":"). As text it is the element's description.
class KPActionContextKeyValueHelper final : public Orvex::Object {
    ORVEX_OBJECT(KPActionContextKeyValueHelper, Orvex::Object)
public:
    static Orvex::RefPtr<KPActionContextKeyValueHelper> helperWithContext(
        Orvex::RefPtr<KPActionContext>, Orvex::Value value);

    Orvex::RefPtr<KPActionContext> context() const { return m_context; }
    const Orvex::Value& value() const { return m_value; }
    size_t length() const;
    char16_t characterAtIndex(size_t index) const;

    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    Orvex::String description() const override;

    KPActionContextKeyValueHelper() = default;
    KPActionContextKeyValueHelper(Orvex::RefPtr<KPActionContext>, Orvex::Value);

private:
    Orvex::RefPtr<KPActionContext> m_context;
    Orvex::Value m_value;
};
