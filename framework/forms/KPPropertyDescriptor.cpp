/*
 * Holds the settings of one editable property and reports changes of them to a single listener.
 * Each notifying setter follows the same path: compare, return early when nothing changes, swap in
 * the new value, then call firePropertyChanged with the old and new values. Because the field is
 * already updated when the listener runs, the listener can read the descriptor back and see the
 * new state. The listener is kept as a raw pointer, with a weak reference and a flag beside it
 * that tell whether the pointer may still be used.
 */
#include "forms/KPPropertyDescriptor.h"

#include "forms/KPPropertyDescriptorListener.h"
#include "forms/KPPropertyEditor.h"
#include "model/KPClassHolder.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include <utility>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyDescriptor,
    b.property<&KPPropertyDescriptor::name>("name");
    b.property<&KPPropertyDescriptor::displayName>("displayName");
    b.property<&KPPropertyDescriptor::hidden>("hidden");
    b.property<&KPPropertyDescriptor::mandatory>("mandatory");
    b.property<&KPPropertyDescriptor::advanced>("advanced");
    b.property<&KPPropertyDescriptor::defaultValue>("defaultValue"))

namespace {

// The object test of the notifying setters.
bool descriptorValueChanges(const Value& previous, const Value& next)
{
    if (!previous && !next)
        return false;
    // The same object counts as unchanged without asking isEqual.
    if (previous.isObject() && previous.object() == next.object())
        return false;
    // An empty previous value counts as a change here, since empty over empty has already
    // returned. Otherwise equality decides, so an equal but distinct object is dropped and the old
    // one stays.
    return !(previous && previous.isEqual(next));
}

// A class is reported as a holder made from its name, and no class as an empty value.
Value propertyClassValue(const ClassInfo* info)
{
    return info ? Value(KPClassHolder::holderWithString(info->name())) : Value();
}

} // namespace

KPPropertyDescriptor::KPPropertyDescriptor() = default;

KPPropertyDescriptor::KPPropertyDescriptor(
    String name, String displayName, const ClassInfo* propertyClass, RefPtr<KPPropertyEditor> editor, bool mandatory)
{
    // No listener can be set yet, so these setters store without telling anyone.
    setName(std::move(name));
    setDisplayName(std::move(displayName));
    setPropertyClass(propertyClass);
    setPropertyEditor(std::move(editor));
    setMandatory(mandatory);
}

KPPropertyDescriptor::~KPPropertyDescriptor() = default;

RefPtr<KPPropertyDescriptor> KPPropertyDescriptor::descriptorWithName(
    String name, String displayName, const ClassInfo* propertyClass, RefPtr<KPPropertyEditor> editor, bool mandatory)
{
    return make<KPPropertyDescriptor>(std::move(name), std::move(displayName), propertyClass, std::move(editor), mandatory);
}

RefPtr<KPPropertyDescriptor> KPPropertyDescriptor::descriptorWithName(String name, String displayName,
    const ClassInfo* propertyClass, RefPtr<KPPropertyEditor> editor, bool mandatory, bool advanced)
{
    auto descriptor = descriptorWithName(std::move(name), std::move(displayName), propertyClass, std::move(editor), mandatory);
    if (!mandatory)
        descriptor->setAdvanced(advanced);
    return descriptor;
}

void KPPropertyDescriptor::setName(String name)
{
    if (!descriptorValueChanges(m_name, name))
        return;
    String previous = std::exchange(m_name, std::move(name));
    firePropertyChanged("name", previous, m_name);
}

void KPPropertyDescriptor::setDisplayName(String name)
{
    if (!descriptorValueChanges(m_displayName, name))
        return;
    String previous = std::exchange(m_displayName, std::move(name));
    firePropertyChanged("displayName", previous, m_displayName);
}

void KPPropertyDescriptor::setPropertyClass(const ClassInfo* propertyClass)
{
    if (propertyClass == m_propertyClass)
        return;
    const ClassInfo* previous = std::exchange(m_propertyClass, propertyClass);
    firePropertyChanged("propertyClass", propertyClassValue(previous), propertyClassValue(m_propertyClass));
}

void KPPropertyDescriptor::setMandatoryGroup(RefPtr<Array> names)
{
    if (!descriptorValueChanges(m_mandatoryGroup, names))
        return;
    RefPtr<Array> previous = std::exchange(m_mandatoryGroup, std::move(names));
    firePropertyChanged("mandatoryGroup", previous, m_mandatoryGroup);
}

void KPPropertyDescriptor::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    // The early return leaves only a real flip, so the old value is the negation of the new:
    // hiding reports 0 as old and 1 as new.
    firePropertyChanged("hidden", int32_t(!hidden), int32_t(hidden));
}

void KPPropertyDescriptor::setMandatory(bool mandatory)
{
    if (mandatory == m_mandatory)
        return;
    m_mandatory = mandatory;
    firePropertyChanged("mandatory", int32_t(!mandatory), int32_t(mandatory));
}

void KPPropertyDescriptor::setAdvanced(bool advanced)
{
    if (advanced == m_advanced)
        return;
    m_advanced = advanced;
    firePropertyChanged("advanced", int32_t(!advanced), int32_t(advanced));
}

void KPPropertyDescriptor::setPropertyEditor(RefPtr<KPPropertyEditor> editor)
{
    if (!descriptorValueChanges(m_propertyEditor, editor))
        return;
    RefPtr<KPPropertyEditor> previous = std::exchange(m_propertyEditor, std::move(editor));
    firePropertyChanged("propertyEditor", previous, m_propertyEditor);
}

void KPPropertyDescriptor::setDefaultValue(Value value)
{
    if (!descriptorValueChanges(m_defaultValue, value))
        return;
    Value previous = std::exchange(m_defaultValue, std::move(value));
    firePropertyChanged("defaultValue", previous, m_defaultValue);
}

void KPPropertyDescriptor::setLocalVariables(RefPtr<Array> names)
{
    // Stored without comparison, and the listener is not told.
    m_localVariables = std::move(names);
}

KPPropertyDescriptorListener* KPPropertyDescriptor::listener() const
{
    // An object listener that died reads as none; the raw pointer is still set then and must not
    // be handed out.
    if (m_listenerIsObject && m_listenerObject.isNull())
        return nullptr;
    return m_listener;
}

void KPPropertyDescriptor::setListener(KPPropertyDescriptorListener* listener)
{
    m_listener = listener;
    // The listener interface does not derive from Object, so the cast finds out at run time
    // whether the concrete listener does. The flag is needed because the weak reference is null
    // both for a listener that never was an object and for one that has died.
    auto* object = dynamic_cast<Object*>(listener);
    m_listenerIsObject = object;
    m_listenerObject = object;
}

void KPPropertyDescriptor::firePropertyChanged(const String& key, const Value& oldValue, const Value& newValue)
{
    if (!m_listener)
        return;
    RefPtr<Object> keepAlive;
    if (m_listenerIsObject) {
        // The strong reference holds the listener until the call returns, even if its last other
        // owner lets go of it meanwhile.
        keepAlive = m_listenerObject.strongRef();
        if (!keepAlive)
            return;
    }
    m_listener->propertyDescriptorPropertyChanged(*this, key, oldValue, newValue);
}

String KPPropertyDescriptor::description() const
{
    return format("<KPPropertyDescriptor %@ \"%@\">", { m_name, m_displayName });
}
