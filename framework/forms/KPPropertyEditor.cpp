/*
 * Reads and writes a property on an edited object by key, passes events to a list of delegates and
 * pushes values to one change delegate. Each delegate sits in a Hold, which gives out the raw
 * pointer of an object delegate only while that object lives. A firing pass takes the lock, asks
 * liveDelegates for a snapshot and calls each entry in the order of registration. The lock is
 * recursive because liveDelegates takes it again inside a pass, and a delegate may add or remove
 * delegates from its callback.
 */
#include "forms/KPPropertyEditor.h"

#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor)

template<typename Delegate>
KPPropertyEditor::Hold<Delegate>::Hold(Delegate* target)
    : delegate(target)
{
    auto* asObject = dynamic_cast<Object*>(target);
    isObject = asObject;
    object = asObject;
}

template<typename Delegate>
std::pair<Delegate*, RefPtr<Object>> KPPropertyEditor::Hold<Delegate>::lock() const
{
    if (!delegate)
        return {};
    // Nothing tracks the life of such a delegate, so it must be removed before it is destroyed.
    if (!isObject)
        return { delegate, nullptr };
    RefPtr<Object> alive = object.strongRef();
    if (!alive)
        return {};
    return { delegate, std::move(alive) };
}

KPPropertyEditor::KPPropertyEditor() = default;

KPPropertyEditor::~KPPropertyEditor() = default;

void KPPropertyEditor::addDelegate(KPPropertyEditorDelegate* delegate)
{
    if (!delegate)
        return;
    std::lock_guard lock(m_delegateLock);
    // Duplicates are kept: a delegate added twice is called twice in each pass.
    m_delegates.emplace_back(delegate);
}

void KPPropertyEditor::removeDelegate(KPPropertyEditorDelegate* delegate)
{
    std::lock_guard lock(m_delegateLock);
    std::erase_if(m_delegates, [&](const auto& hold) { return hold.delegate == delegate; });
}

std::vector<KPPropertyEditorDelegate*> KPPropertyEditor::delegates() const
{
    std::vector<KPPropertyEditorDelegate*> list;
    for (const auto& [delegate, alive] : liveDelegates())
        list.push_back(delegate);
    return list;
}

std::vector<std::pair<KPPropertyEditorDelegate*, RefPtr<Object>>> KPPropertyEditor::liveDelegates() const
{
    std::lock_guard lock(m_delegateLock);
    std::vector<std::pair<KPPropertyEditorDelegate*, RefPtr<Object>>> list;
    for (const auto& hold : m_delegates) {
        auto live = hold.lock();
        // Dead entries are skipped but stay in the list.
        if (live.first)
            list.push_back(std::move(live));
    }
    return list;
}

void KPPropertyEditor::fireButtonTapped(Object* button, KPPropertyDescriptor& descriptor, Object* editor)
{
    std::lock_guard lock(m_delegateLock);
    // The snapshot lives until the loop ends, so each object delegate survives its callback; one
    // removed during the pass is still called.
    for (const auto& [delegate, alive] : liveDelegates())
        delegate->propertyEditorButtonTapped(*this, button, descriptor, editor);
}

void KPPropertyEditor::firePropertyValueChanged(KPPropertyDescriptor& descriptor, const Value& value, Object* editor)
{
    std::lock_guard lock(m_delegateLock);
    for (const auto& [delegate, alive] : liveDelegates())
        delegate->propertyEditorPropertyValueChanged(*this, descriptor, value, editor);
}

void KPPropertyEditor::firePropertyChanged(const String& key, const Value& value)
{
    std::lock_guard lock(m_delegateLock);
    for (const auto& [delegate, alive] : liveDelegates())
        delegate->propertyEditorPropertyChanged(*this, key, value);
}

void KPPropertyEditor::setPropertyValue(KPPropertyDescriptor& descriptor, const Value& object, const Value& value)
{
    if (!object.isObject())
        return;
    try {
        object.setValueForKey(value, descriptor.name());
    } catch (const Exception& exception) {
        // The exception ends here, so the caller gets no sign that the assignment was refused.
        Log::exception(exception);
    }
}

bool KPPropertyEditor::checkPropertyValue(KPPropertyDescriptor&, const Value&, const Value&, String&)
{
    // Accepts every value and leaves the error text untouched; a kind with rules of its own
    // overrides this.
    return true;
}

Value KPPropertyEditor::propertyValue(KPPropertyDescriptor& descriptor, const Value& object)
{
    if (!object.isObject())
        return {};
    try {
        return object.valueForKey(descriptor.name());
    } catch (const Exception&) {
        // A failed read gives the same result as an empty value and is not logged.
        return {};
    }
}

void KPPropertyEditor::changePropertyValue(KPPropertyDescriptor& descriptor, const Value& value)
{
    // The second element is not used by name, but it keeps an object delegate alive until the call
    // returns.
    auto [delegate, alive] = m_changeDelegate.lock();
    if (delegate)
        delegate->changePropertyValue(descriptor, value);
}

KPPropertyEditorChangeDelegate* KPPropertyEditor::changeDelegate() const
{
    return m_changeDelegate.lock().first;
}

void KPPropertyEditor::setChangeDelegate(KPPropertyEditorChangeDelegate* delegate)
{
    m_changeDelegate = Hold<KPPropertyEditorChangeDelegate>(delegate);
}
