// Reading variable references against a context chain: the entry points, and the chain as the
// reference language sees it (KPContextSource).

#include "engine/KPActionContext.h"

#include "engine/KPActionContextResolution.h"
#include "engine/KPTaskInitVariablesLiteral.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "utilities/KPValueHolder.h"

using namespace Orvex;

namespace {

// A name that a plain lookup reads as it stands: no operators, index, path, alternatives or blanks.
bool isPlainName(const String& name)
{
    auto units = name.view();
    // A lone "-" is VAR_VOID and goes to the full parser, while "a-b" is still plain.
    if (units.empty() || units == u"-")
        return false;
    for (size_t i = 0; i < units.size(); ++i) {
        // The colon is not in this list: "a:count" is plain, and plainPath takes the scope from
        // its prefix.
        switch (units[i]) {
        case u'|':
        case u'.':
        case u',':
        case u'=':
        case u'*':
        case u'~':
        case u'[':
        case u']':
        case u' ':
        case u'\t':
            return false;
        // A single underscore is part of the name, but a double one may be a scope separator:
        // "max_size" is plain, "a__size" is not.
        case u'_':
            if (i + 1 < units.size() && units[i + 1] == u'_')
                return false;
            break;
        default:
            // Code units beyond ASCII are left to the full parser, so this test need not know
            // their rules.
            if (units[i] >= 0x80)
                return false;
        }
    }
    return true;
}

// The path of a plain name, made without parsing: the common case of reads by text.
KPReferencePath plainPath(const String& name)
{
    // Valid only for names that isPlainName accepts: with no index or path to split off, name,
    // root and key are all the same canonical name. The written form and the timestamp name keep
    // the caller's spelling.
    KPReferencePath path;
    path.isEmpty = false;
    path.written = name;
    path.timestampName = name;
    path.name = KPMacroSyntax::canonicalName(name);
    path.root = path.name;
    path.key = path.name;
    path.scope = KPMacroSyntax::scopeKindOf(path.key.view());
    return path;
}

} // namespace

// Entry points.

namespace {

// Out of line, so that the run thread's read of a plain name in its own scope sets up no frame for
// them: a plain name read by another thread, and a reference that needs the evaluator.
[[gnu::noinline]] Value readPlainVariable(const KPActionContext& start, const KPReferencePath& path)
{
    KPContextSource source(start);
    return source.lookUp(path.name, path.key, path.scope, false, nullptr);
}

[[gnu::noinline]] Value readReference(
    const KPActionContext& start, const KPVariableReference& reference, const Value& defaultValue, bool returnRawValue)
{
    // Only references that are not plain pay for a KPResolution on this route.
    KPResolution resolution(start);
    return resolution.evaluator.read(reference, defaultValue, returnRawValue);
}

} // namespace

Value KPActionContext::valueForVariable(const KPVariableReference& reference, const Value& defaultValue, bool returnRawValue) const
{
    // The front alternative is read directly below, so anything with operators, paths or several
    // alternatives has to leave here.
    if (!reference.isPlainVariable()) [[unlikely]]
        return readReference(*this, reference, defaultValue, returnRawValue);
    // The step of every task: one name, looked up where its prefix says.
    const auto& path = reference.alternatives().front();
    // The owning thread may use ownedScopeChain directly; any other thread goes through a
    // KPContextSource of its own. The flag is tested first, so a context not bound to one thread
    // skips the thread check. Both routes look up the same name, key and scope.
    Value value = m_ownedByOneThread && isOwnedByCurrentThread()
        ? KPContextSource::lookUpIn(ownedScopeChain(), *this, true, path.name, path.key, path.scope, false, nullptr)
        : readPlainVariable(*this, path);
    // A variable that holds nil cannot be told from one that does not exist: both give the
    // default.
    if (!value)
        return defaultValue;
    return value;
}

Value KPActionContext::valueForVariable(const String& name) const
{
    // The shorter text overloads end in the four-argument one, with a nil default, returnRawValue
    // set and no call stack unless the caller gives one.
    return valueForVariable(name, {}, true, nullptr);
}

Value KPActionContext::valueForVariable(const String& name, const Value& defaultValue) const
{
    return valueForVariable(name, defaultValue, true, nullptr);
}

Value KPActionContext::valueForVariable(const String& name, const Value& defaultValue, Array* callStack) const
{
    return valueForVariable(name, defaultValue, true, callStack);
}

Value KPActionContext::valueForVariable(
    const String& name, const Value& defaultValue, bool returnRawValue, Array* callStack) const
{
    KPResolution resolution(*this);
    // Needed before either read below, so that the evaluator knows the caller's call stack on both
    // routes.
    resolution.evaluator.seed(callStack);
    // Saves compiling a reference for the common case: "a:count" is read at once, while
    // "a:items[0]" is compiled because of its bracket.
    if (isPlainName(name)) {
        Value value = resolution.evaluator.readPlainVariable(plainPath(name), returnRawValue);
        if (!value)
            return defaultValue;
        return value;
    }
    return resolution.evaluator.read(*KPVariableReference::compile(name), defaultValue, returnRawValue);
}

// The two unnamed flags are accepted for the signature's sake and have no effect.
Value KPActionContext::getMacroValueForVariable(
    const String& name, bool, bool, Array* callStack, bool returnRawValue) const
{
    KPResolution resolution(*this);
    resolution.evaluator.seed(callStack);
    // A new budget for each call, so that one compilation does not use up that of another.
    KPVariableReference::Budget budget;
    return resolution.evaluator.readMacroAlternative(
        KPVariableReference::compileMacroAlternative(name, budget), returnRawValue);
}

Value KPActionContext::valueForPlainVariable(const String& name, bool returnRawValue, Array* callStack) const
{
    KPResolution resolution(*this);
    resolution.evaluator.seed(callStack);
    KPVariableReference::Budget budget;
    auto reference = KPVariableReference::compilePlainLookup(name, budget);
    // A name can compile to no alternative at all, and front() on an empty list is undefined, so
    // nil is returned first.
    if (reference->alternatives().empty())
        return {};
    // Only the first alternative is read, and there is no default: a miss gives whatever the
    // evaluator returns.
    return resolution.evaluator.readPlainVariable(reference->alternatives().front(), returnRawValue);
}

// The chain as the language reads it.

Value KPContextSource::computedLookUp(
    const KPScopeChain& resolved, const String& name, size_t ownerPosition, bool display, const KPActionContext** owner)
{
    // A computed value lies in no store, so the caller's owner is cleared, also when display
    // suppresses the computation.
    if (owner)
        *owner = nullptr;
    // Display never computes: it gets nil, which keeps showing a name from running the code behind
    // a dynamic variable.
    return display ? Value() : computedValue(resolved, name, ownerPosition);
}

Value KPContextSource::lookUpStores(
    const KPScopeChain& resolved, const String& key, ScopeKind kind, uint8_t first, const KPActionContext** owner)
{
    // Hashed once here, since every store on the way is tested with the same hash.
    size_t hash = key.hash();
    const auto& stores = resolved.stores(kind);
    // Stores are tried in chain order from first on, and the first one with a value wins, hiding
    // the same key in later ones.
    for (uint8_t i = first; i < stores.count; ++i) {
        const KPActionContext& context = resolved.context(stores.at[i]);
        // The hash test only rules stores out: a pass may still find nothing, and ownValue
        // decides. It looks at m_store, so a context that redirects its store and keeps none of
        // its own must skip the test, or its values would be missed.
        if ((!context.m_redirectsStore || context.keepsOwnStore()) && !context.m_store.mayHoldHash(hash))
            continue;
        // A nil does not end the search, so a later store can still supply the key. When none
        // does, owner is left as the caller set it.
        if (Value value = context.ownValue(key)) {
            if (owner)
                *owner = &context;
            return value;
        }
    }
    return {};
}

bool KPContextSource::computesVariable(const String& name, ScopeKind kind)
{
    // A negative position means that no context computes the name. Only the position is asked for,
    // so nothing is computed here.
    return chain().computingPosition(kind, name) >= 0;
}

Value KPContextSource::computedValue(const KPScopeChain& resolved, const String& name, size_t ownerPosition)
{
    // The stack starts with the context where the lookup began; computed variables of a run read it.
    auto contextStack = Array::create();
    // The owner itself is not put on the stack: for position 2 it holds contexts 0 and 1, in that
    // order.
    for (size_t i = 0; i < ownerPosition; ++i)
        contextStack->append(Value(&resolved.mutableContext(i)));
    // The reference keeps the owner alive until its computation has returned.
    RefPtr<KPActionContext> owner = &resolved.mutableContext(ownerPosition);
    return owner->valueForDynamicVariable(name, *contextStack);
}

bool KPContextSource::loadsOnDemand(const Value& value)
{
    // Checks the type alone and does not ask the holder for its value, so testing triggers no
    // load.
    return value.as<KPValueHolder>();
}

Value KPContextSource::loadedValue(const Value& value)
{
    auto* holder = value.as<KPValueHolder>();
    // Unwraps one level: if a holder's value is itself a holder, that inner one is returned. Other
    // values pass through unchanged.
    return holder ? holder->value() : value;
}

Value KPContextSource::literalValue(const String& text)
{
    return KPTaskInitVariablesLiteral::objectForValue(text, text);
}

// Names.

String KPActionContext::prefixForVariable(const String& name)
{
    // The name helpers below rely on KPMacroSyntax, so the rules of the syntax are changed there
    // and not here.
    return KPMacroSyntax::prefixForVariable(name);
}

String KPActionContext::variableForIndexedVariable(const String& name)
{
    return KPMacroSyntax::variableForIndexedVariable(name);
}

String KPActionContext::indexForIndexedVariable(const String& name)
{
    return KPMacroSyntax::indexForIndexedVariable(name);
}

String KPActionContext::rootVariable(const String& reference)
{
    auto segments = KPMacroSyntax::splitVariables(reference);
    // If splitting yields no segment, the whole reference stands in, so there is always a name to
    // work on.
    String first = segments.empty() ? reference : segments[0];
    // Blanks go before the index is cut off, so "items [0]" reaches the index parser as
    // "items[0]".
    return KPMacroSyntax::variableForIndexedVariable(first.replaceAll(" ", ""));
}

std::vector<String> KPActionContext::splitVariables(const String& path)
{
    return KPMacroSyntax::splitVariables(path);
}

RefPtr<Dictionary> KPActionContext::textToDictionary(const String& text)
{
    return KPReferenceEvaluator::textToDictionary(text);
}
