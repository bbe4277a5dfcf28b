#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

class KPPropertyDescriptor;

// The model of a form: the property groups that several tasks contribute, merged by title, and the map of
// their values. Key-value access on a form reads and writes that map for any key, so property editors
// read and write form values as they do task properties.
class KPForm final : public Orvex::Object {
    ORVEX_OBJECT(KPForm, Orvex::Object)
public:
    KPForm();
    // Descriptors that name another group's title (`groupDisplayName`) move into the first group of that
    // title, in the order they are met; a group they leave empty is dropped. The group objects are shared
    // with the caller and changed in place.
    explicit KPForm(const Orvex::Array& propertyDescriptorGroups);
    ~KPForm() override;

    static Orvex::RefPtr<KPForm> formWithPropertyDescriptors(const Orvex::Array& propertyDescriptorGroups);

    // KPPropertyDescriptorGroup items.
    const Orvex::RefPtr<Orvex::Array>& propertyDescriptorGroups() const { return m_propertyDescriptorGroups; }
    KPPropertyDescriptor* propertyDescriptorByName(const Orvex::String& name) const;
    const Orvex::String& title() const { return m_title; }
    void setTitle(Orvex::String title) { m_title = std::move(title); }

    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;
    void setValueForUndefinedKey(const Orvex::Value&, const Orvex::String& key) override;

private:
    Orvex::RefPtr<Orvex::Dictionary> m_propertyDescriptorsMap;
    Orvex::RefPtr<Orvex::Dictionary> m_propertyDescriptorValuesMap;
    Orvex::RefPtr<Orvex::Array> m_propertyDescriptorGroups;
    Orvex::String m_title;
};
