/*
 * Moves the values of a text field in and out as text and checks them on request. A write turns
 * the value into text before the base editor gets it, and a read does the same after the base
 * editor has fetched it. The check first wants text for a mandatory property, then a match of the
 * validation pattern if one is set. Of the setters, only the one for the variable-keyboard mode
 * announces a change.
 */
#include "forms/KPPropertyEditor_Text.h"

#include "forms/KPPropertyDescriptor.h"
#include "image/Image.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include <memory>
#include <unicode/regex.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Text)

KPPropertyEditor_Text::KPPropertyEditor_Text() = default;

KPPropertyEditor_Text::KPPropertyEditor_Text(String prompt, int64_t variableKeyboardType, int64_t keyboardType)
    : m_prompt(std::move(prompt))
    , m_variableKeyboardType(variableKeyboardType)
    , m_keyboardType(keyboardType)
{
}

KPPropertyEditor_Text::~KPPropertyEditor_Text() = default;

RefPtr<KPPropertyEditor_Text> KPPropertyEditor_Text::editorWithPrompt(
    String prompt, int64_t variableKeyboardType, int64_t keyboardType)
{
    return make<KPPropertyEditor_Text>(std::move(prompt), variableKeyboardType, keyboardType);
}

void KPPropertyEditor_Text::setDefaultVariableType(RefPtr<KPVariableClass> type)
{
    m_defaultVariableType = std::move(type);
}

void KPPropertyEditor_Text::setVariableKeyboardType(int64_t type)
{
    if (type == m_variableKeyboardType)
        return;
    // Set first, so that a delegate reading the mode back sees the new one.
    m_variableKeyboardType = type;
    firePropertyChanged("variableKeyboardType", type);
}

void KPPropertyEditor_Text::setButtonIcon(RefPtr<Image> icon)
{
    m_buttonIcon = std::move(icon);
}

void KPPropertyEditor_Text::setPropertyValue(KPPropertyDescriptor& descriptor, const Value& object, const Value& value)
{
    Value text;
    if (!value)
        text = descriptor.propertyClass() == &Classes::NSNumber() ? Value("0") : Value();
    else
        text = value.description();
    KPPropertyEditor::setPropertyValue(descriptor, object, text);
}

Value KPPropertyEditor_Text::propertyValue(KPPropertyDescriptor& descriptor, const Value& object)
{
    Value value = KPPropertyEditor::propertyValue(descriptor, object);
    return value ? Value(value.description()) : Value();
}

bool KPPropertyEditor_Text::containsMatch(const String& text, const String& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    // The false says the buffer need not be null-terminated. This constructor aliases the
    // characters without copying them, so pattern has to outlive source.
    icu::UnicodeString source(false, reinterpret_cast<const UChar*>(pattern.view().data()), static_cast<int32_t>(pattern.length()));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, status));
    if (U_FAILURE(status))
        return false;
    // Also an alias. The matcher keeps a reference to input, so input is a named variable declared
    // before it and destroyed after it.
    icu::UnicodeString input(false, reinterpret_cast<const UChar*>(text.view().data()), static_cast<int32_t>(text.length()));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status))
        return false;
    // ICU counts this limit in steps of its match engine, roughly milliseconds each. Without it a
    // pattern with nested repeats such as (a+)+b could backtrack for very long on a run of a's.
    matcher->setTimeLimit(1000, status);
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

bool KPPropertyEditor_Text::checkPropertyValue(KPPropertyDescriptor& descriptor, const Value&, const Value& value, String& error)
{
    String text = value ? value.description() : String();
    if (descriptor.mandatory() && text.isEmpty()) {
        error = m_noValueMessage.isEmpty() ? String("Text should be specified") : m_noValueMessage;
        return false;
    }
    // Nil skips the pattern but empty text does not: with ^[0-9]+$ an optional field holding "" is
    // invalid.
    if (m_validationRegex.isEmpty() || !value)
        return true;
    // The search is not anchored: [0-9] accepts "a1b", so a pattern meant for the whole text needs
    // ^ and $.
    if (containsMatch(text, m_validationRegex))
        return true;
    error = format("Text is invalid.%@", { m_validationNote.isEmpty() ? String::empty() : "\n" + m_validationNote });
    return false;
}
