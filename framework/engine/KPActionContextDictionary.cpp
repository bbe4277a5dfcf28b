/*
 * Presents a context as a dictionary by passing each key on to valueForVariable. Nothing is cached
 * here, so a read asks the context again every time. Without a context the view acts as empty,
 * with count 0 and nil for any key.
 */
#include "engine/KPActionContextDictionary.h"

#include "engine/KPActionContext.h"
#include "model/KPLikeDictionary.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionContextDictionary, b.conforms(KPLikeDictionary::protocolName))

KPActionContextDictionary::KPActionContextDictionary(RefPtr<KPActionContext> context) : m_context(std::move(context))
{
}

RefPtr<KPActionContextDictionary> KPActionContextDictionary::dictionaryWithActionContext(
    RefPtr<KPActionContext> context)
{
    return make<KPActionContextDictionary>(std::move(context));
}

size_t KPActionContextDictionary::count() const
{
    return m_context ? m_context->listVariables()->count() : 0;
}

Value KPActionContextDictionary::objectForKey(const Value& key) const
{
    if (!m_context || !key)
        return {};
    // Variables are named by text, so a key of another type is looked up by its description.
    return m_context->valueForVariable(key.isString() ? key.string() : key.description());
}

RefPtr<Array> KPActionContextDictionary::allKeys() const
{
    return Array::create(false);
}

Value KPActionContextDictionary::valueForUndefinedKey(const String& key) const
{
    return objectForKey(key);
}
