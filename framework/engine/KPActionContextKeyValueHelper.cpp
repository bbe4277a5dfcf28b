/*
 * Answers the keys of a filter predicate from one element first and from the variable context
 * second. Its text methods work on the element's description, which is asked for again at each
 * call.
 */
#include "engine/KPActionContextKeyValueHelper.h"

#include "engine/KPActionContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionContextKeyValueHelper)

KPActionContextKeyValueHelper::KPActionContextKeyValueHelper(RefPtr<KPActionContext> context, Value value)
    : m_context(std::move(context))
    , m_value(std::move(value))
{
}

RefPtr<KPActionContextKeyValueHelper> KPActionContextKeyValueHelper::helperWithContext(
    RefPtr<KPActionContext> context, Value value)
{
    return make<KPActionContextKeyValueHelper>(std::move(context), std::move(value));
}

size_t KPActionContextKeyValueHelper::length() const
{
    return m_value.description().length();
}

char16_t KPActionContextKeyValueHelper::characterAtIndex(size_t index) const
{
    String text = m_value.description();
    // For the text "abc" the valid indexes are 0 to 2; index 3 raises.
    if (index >= text.length())
        throw Exception(Exception::rangeError, "Index out of range");
    return text[index];
}

Value KPActionContextKeyValueHelper::valueForUndefinedKey(const String& key) const
{
    if (key == "@value")
        return m_value;
    Value found;
    bool raised = false;
    try {
        found = m_value.valueForKey(key);
    } catch (const Exception&) {
        // Remembered instead of handled here, so that both reasons for asking the context share
        // the test below.
        raised = true;
    }
    // A nil from an element that is not a map is a real answer and is kept. Without a context, a
    // key that raised gives nil.
    if ((raised || (!found && m_value.asDictionary())) && m_context)
        return m_context->valueForVariable(key.replaceAll("__", ":"));
    return found;
}

String KPActionContextKeyValueHelper::description() const
{
    return m_value.description();
}
