#pragma once

#include "model/KPSerializable.h"
#include "runtime/Dictionary.h"
#include "runtime/Object.h"

// A name and a text value: an entry of an argument list (the arguments of a launched action, output
// arguments, variable initialisation) and of the name = value editor. Pairs are equal only when they
// are the same object. Stored as "$class$", "name" and "value".
class KPNamedValue final : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPNamedValue, Orvex::Object)
public:
    KPNamedValue() = default;
    KPNamedValue(Orvex::String name, Orvex::String value);
    static Orvex::RefPtr<KPNamedValue> valueWithName(Orvex::String name, Orvex::String value);

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String name) { m_name = std::move(name); }
    const Orvex::String& value() const { return m_value; }
    void setValue(Orvex::String value) { m_value = std::move(value); }

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;

private:
    Orvex::String m_name;
    Orvex::String m_value;
};
