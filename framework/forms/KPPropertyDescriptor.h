#pragma once

#include "runtime/Object.h"
#include "runtime/Value.h"
#include "runtime/WeakPtr.h"

namespace Orvex {
class Array;
class ClassInfo;
} // namespace Orvex

class KPPropertyDescriptorListener;
class KPPropertyEditor;

// One editable property of a task or a form: the key under which its value is read and written, how it is
// titled, the class of its value, the editor that edits and checks it, and whether it is mandatory,
// hidden or advanced. The descriptor owns its editor; the listener is held weakly.
//
// The notifying setters store a value and tell the listener only when it changes: objects when the new
// one is not the same and the previous one is not equal to it (nothing over nothing changes nothing),
// flags when they differ.
class KPPropertyDescriptor : public Orvex::Object {
    ORVEX_OBJECT(KPPropertyDescriptor, Orvex::Object)
public:
    KPPropertyDescriptor();
    KPPropertyDescriptor(Orvex::String name, Orvex::String displayName, const Orvex::ClassInfo* propertyClass,
        Orvex::RefPtr<KPPropertyEditor> editor, bool mandatory);
    ~KPPropertyDescriptor() override;

    static Orvex::RefPtr<KPPropertyDescriptor> descriptorWithName(Orvex::String name, Orvex::String displayName,
        const Orvex::ClassInfo* propertyClass, Orvex::RefPtr<KPPropertyEditor> editor, bool mandatory = false);
    // A mandatory descriptor made here is never advanced.
    static Orvex::RefPtr<KPPropertyDescriptor> descriptorWithName(Orvex::String name, Orvex::String displayName,
        const Orvex::ClassInfo* propertyClass, Orvex::RefPtr<KPPropertyEditor> editor, bool mandatory, bool advanced);

    const Orvex::String& name() const { return m_name; }
    void setName(Orvex::String);
    const Orvex::String& displayName() const { return m_displayName; }
    void setDisplayName(Orvex::String);
    // The group a form moves the property into; null leaves it in its own group.
    const Orvex::String& groupDisplayName() const { return m_groupDisplayName; }
    void setGroupDisplayName(Orvex::String name) { m_groupDisplayName = std::move(name); }
    const Orvex::String& groupDescription() const { return m_groupDescription; }
    void setGroupDescription(Orvex::String text) { m_groupDescription = std::move(text); }
    // The class of the value; null for a value of any class.
    const Orvex::ClassInfo* propertyClass() const { return m_propertyClass; }
    void setPropertyClass(const Orvex::ClassInfo*);
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool);
    // Names of properties of which any one given satisfies the mandatory check.
    const Orvex::RefPtr<Orvex::Array>& mandatoryGroup() const { return m_mandatoryGroup; }
    void setMandatoryGroup(Orvex::RefPtr<Orvex::Array>);
    bool hidden() const { return m_hidden; }
    void setHidden(bool);
    bool advanced() const { return m_advanced; }
    void setAdvanced(bool);
    const Orvex::Value& defaultValue() const { return m_defaultValue; }
    void setDefaultValue(Orvex::Value);
    // Variables valid only inside this property's text; stored only.
    const Orvex::RefPtr<Orvex::Array>& localVariables() const { return m_localVariables; }
    void setLocalVariables(Orvex::RefPtr<Orvex::Array>);
    const Orvex::RefPtr<KPPropertyEditor>& propertyEditor() const { return m_propertyEditor; }
    void setPropertyEditor(Orvex::RefPtr<KPPropertyEditor>);

    // A listener that is an object is held weakly; any other must outlive the descriptor or be replaced.
    KPPropertyDescriptorListener* listener() const;
    void setListener(KPPropertyDescriptorListener*);
    void firePropertyChanged(const Orvex::String& key, const Orvex::Value& oldValue, const Orvex::Value& newValue);

    Orvex::String description() const override;

private:
    Orvex::String m_name;
    Orvex::String m_displayName;
    Orvex::String m_groupDisplayName;
    Orvex::String m_groupDescription;
    const Orvex::ClassInfo* m_propertyClass { nullptr };
    bool m_mandatory { false };
    Orvex::RefPtr<Orvex::Array> m_mandatoryGroup;
    bool m_hidden { false };
    bool m_advanced { false };
    Orvex::Value m_defaultValue;
    Orvex::RefPtr<Orvex::Array> m_localVariables;
    KPPropertyDescriptorListener* m_listener { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_listenerObject;
    bool m_listenerIsObject { false };
    Orvex::RefPtr<KPPropertyEditor> m_propertyEditor;
};
