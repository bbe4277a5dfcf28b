/*
 * Implements the label-and-text entry that concrete contact entries build on. Derived classes
 * supply the stored key through textKey() and a blank instance through makeEmpty(), which lets
 * storing and cloning be written once here. Setters drop the cached description under the same
 * lock that guards the texts.
 */
#include "utilities/KPContactLabeledValue.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "utilities/KPContactEntryText.h"

using namespace Orvex;

KPContactLabeledValue::KPContactLabeledValue(const String& label, const String& text)
    : m_label(KPContactEntryText::parseLabel(label))
    , m_text(text)
{
}

String KPContactLabeledValue::label() const
{
    std::lock_guard lock(m_lock);
    return m_label;
}

// Unlike the constructor, this keeps any platform wrapping in the label.
void KPContactLabeledValue::setLabel(String label)
{
    std::lock_guard lock(m_lock);
    m_label = std::move(label);
    m_description = {};
}

String KPContactLabeledValue::text() const
{
    std::lock_guard lock(m_lock);
    return m_text;
}

void KPContactLabeledValue::setText(String text)
{
    std::lock_guard lock(m_lock);
    m_text = std::move(text);
    m_description = {};
}

String KPContactLabeledValue::description() const
{
    std::lock_guard lock(m_lock);
    if (m_description.isNull())
        m_description = KPContactEntryText::labelled(m_label, m_text);
    return m_description;
}

String KPContactLabeledValue::composedText(bool withLabel) const
{
    std::lock_guard lock(m_lock);
    // A null label makes labelled() return the text alone. The result depends on the flag, so it
    // is not cached in m_description.
    return KPContactEntryText::labelled(withLabel ? m_label : String(), m_text);
}

bool KPContactLabeledValue::isEqualToEntry(const KPContactLabeledValue* other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    return label() == other->label() && text() == other->text();
}

bool KPContactLabeledValue::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    // The class is taken from this object, so a phone and a link with equal texts are not equal.
    if (!other.isMemberOf(classInfo()))
        return false;
    return isEqualToEntry(static_cast<const KPContactLabeledValue*>(&other));
}

size_t KPContactLabeledValue::hash() const
{
    return label().hash() * 31 + text().hash();
}

RefPtr<Dictionary> KPContactLabeledValue::store(const Value&) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("label", ValueTraits<String>::toValue(label()));
    record->set(textKey(), ValueTraits<String>::toValue(text()));
    return record;
}

RefPtr<Object> KPContactLabeledValue::clone() const
{
    // makeEmpty() gives the copy the concrete class; the label is then set directly, without being
    // parsed again.
    auto copy = makeEmpty();
    copy->m_label = label();
    copy->m_text = text();
    return copy;
}
