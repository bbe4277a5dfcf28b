/*
 * Answers predicate keys for a text element, turning to the context only when reading the element
 * raises. A nil read without an exception stays nil, also for a map, unlike in
 * KPActionContextKeyValueHelper.
 */
#include "engine/KPActionContextKeyValueStringHelper.h"

#include "engine/KPActionContext.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Exception.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionContextKeyValueStringHelper)

KPActionContextKeyValueStringHelper::KPActionContextKeyValueStringHelper(RefPtr<KPActionContext> context, Value value)
    : m_context(std::move(context))
    , m_value(std::move(value))
{
}

RefPtr<KPActionContextKeyValueStringHelper> KPActionContextKeyValueStringHelper::helperWithContext(
    RefPtr<KPActionContext> context, Value value)
{
    return make<KPActionContextKeyValueStringHelper>(std::move(context), std::move(value));
}

Value KPActionContextKeyValueStringHelper::valueForUndefinedKey(const String& key) const
{
    if (key == "@value")
        return m_value;
    try {
        return m_value.valueForKey(key);
    } catch (const Exception&) {
        // The key "a__limit" is read as the variable "a:limit"; without a context the result is
        // nil.
        return m_context ? m_context->valueForVariable(key.replaceAll("__", ":")) : Value();
    }
}
