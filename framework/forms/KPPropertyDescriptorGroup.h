#pragma once

#include "runtime/Object.h"

namespace Orvex {
class Array;
}

class KPPropertyDescriptor;

// An ordered, titled group of property descriptors: a section of a form. The list is replaced by a new
// array on every change, never changed in place, so a list once handed out stays as it was.
class KPPropertyDescriptorGroup final : public Orvex::Object {
    ORVEX_OBJECT(KPPropertyDescriptorGroup, Orvex::Object)
public:
    KPPropertyDescriptorGroup();
    KPPropertyDescriptorGroup(Orvex::String displayName, Orvex::RefPtr<Orvex::Array> propertyDescriptors,
        Orvex::String displayDescription);
    ~KPPropertyDescriptorGroup() override;

    static Orvex::RefPtr<KPPropertyDescriptorGroup> groupWithDisplayName(Orvex::String displayName,
        Orvex::RefPtr<Orvex::Array> propertyDescriptors, Orvex::String displayDescription = {});
    static Orvex::RefPtr<KPPropertyDescriptorGroup> groupWithDisplayName(Orvex::String displayName,
        Orvex::RefPtr<Orvex::Array> propertyDescriptors, Orvex::String displayDescription, bool advanced,
        bool alwaysShowDisplayName);

    const Orvex::String& displayName() const { return m_displayName; }
    void setDisplayName(Orvex::String name) { m_displayName = std::move(name); }
    // When NO, the title is shown only for a group of more than one property.
    bool alwaysShowDisplayName() const { return m_alwaysShowDisplayName; }
    void setAlwaysShowDisplayName(bool value) { m_alwaysShowDisplayName = value; }
    const Orvex::String& displayDescription() const { return m_displayDescription; }
    void setDisplayDescription(Orvex::String text) { m_displayDescription = std::move(text); }
    const Orvex::RefPtr<Orvex::Array>& propertyDescriptors() const { return m_propertyDescriptors; }
    void setPropertyDescriptors(Orvex::RefPtr<Orvex::Array>);
    bool hidden() const { return m_hidden; }
    void setHidden(bool value) { m_hidden = value; }
    bool advanced() const { return m_advanced; }
    void setAdvanced(bool value) { m_advanced = value; }

    void addPropertyDescriptor(const Orvex::RefPtr<KPPropertyDescriptor>&);
    // Removes every element equal to the descriptor.
    void removePropertyDescriptor(const KPPropertyDescriptor&);
    // Moves the first occurrence to the index, counted in the list without it; nothing when it is absent.
    void movePropertyDescriptor(const KPPropertyDescriptor&, size_t index);

    Orvex::String description() const override;

private:
    Orvex::String m_displayName;
    bool m_alwaysShowDisplayName { true };
    Orvex::String m_displayDescription;
    Orvex::RefPtr<Orvex::Array> m_propertyDescriptors;
    bool m_hidden { false };
    bool m_advanced { false };
};
