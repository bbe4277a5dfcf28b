/*
 * Keeps the named variables of one scope, finds which contexts along the parents store or compute
 * a name, and saves the variables to records, files and shared defaults. Lookups use a resolved
 * KPScopeChain, which stays good until a new parent or a new dynamic variable moves the shared
 * generation on. Variables are reached through withStore and withStoreForWriting, while
 * m_stateLock guards the parent, the providers, the modification times and the kept chain. The
 * store also marks what has changed, and saving to the defaults merges just those names into what
 * other processes wrote there.
 */
#include "engine/KPActionContext.h"

#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPActionContextDictionary.h"
#include "engine/KPActionContextResolution.h"
#include "engine/KPBundleDynamicVariable.h"
#include "engine/KPVariableNames.h"
#include "engine/KPVariableTypeResolver.h"
#include "fs/FileSystem.h"
#include "model/KPJSONSerializer.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include "utilities/KPValueHolderContainer.h"
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(
    KPActionContext, b.property<&KPActionContext::variables, &KPActionContext::setVariables>("variables");
    b.property<&KPActionContext::variableTimestamps, &KPActionContext::setVariableTimestamps>("variableTimestamps");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

constexpr const char* actionContextSuite = "group.61lanterns.orvex.actionContext";
// Deeper nesting is not walked when binding holders or iterating.
constexpr unsigned maximumNesting = 64;

// One bit for each scope kind, so that a single byte tells which kinds a context has providers
// for: kind 3 gives 1 << 3 = 8. The byte has room for kinds 0 to 7.
uint8_t kindBit(KPMacroSyntax::ScopeKind kind)
{
    return static_cast<uint8_t>(1u << static_cast<unsigned>(kind));
}

// Gives a dictionary that may be changed. A mutable one comes back as the same object, still
// shared with whoever passed it; an immutable one is copied, and null becomes an empty one.
RefPtr<Dictionary> mutableDictionary(RefPtr<Dictionary> dictionary)
{
    if (!dictionary)
        return Dictionary::create();
    return dictionary->isMutable() ? dictionary : dictionary->mutableCopy();
}

// Walks a value depth first and gives each holder it reaches the context. The walk stops at a
// holder and does not look inside it. The depth limit also ends the walk of a collection that
// contains itself.
void bindHolders(const Value& value, KPActionContext* context, unsigned depth)
{
    if (!value.isObject() || depth > maximumNesting)
        return;
    if (auto* holder = value.as<KPValueHolder>()) {
        holder->setContext(context);
        return;
    }
    if (auto* array = value.asArray()) {
        for (const auto& element : array->items())
            bindHolders(element, context, depth + 1);
        return;
    }
    if (auto* dictionary = value.asDictionary()) {
        for (const auto& [key, element] : dictionary->entries())
            bindHolders(element, context, depth + 1);
        return;
    }
    if (auto* set = value.as<Set>()) {
        for (const auto& element : set->items())
            bindHolders(element, context, depth + 1);
        return;
    }
    // An object that is neither a holder nor a collection can still list holders of its own; a
    // null list counts as none.
    if (auto* container = dynamic_cast<KPValueHolderContainer*>(value.object())) {
        if (auto holders = container->valueHolders()) {
            for (const auto& element : holders->items())
                bindHolders(element, context, depth + 1);
        }
    }
}

// Visits a value before its elements and builds their names on the way: for a variable `a` holding
// an array whose second element is a dictionary with the key `k`, the visitor gets `a`, `a[0]`,
// `a[1]` and `a[1][k]`. False from the visitor ends the whole walk, not just the current branch.
bool iterateValue(const KPActionContext::Visitor& visitor, const String& name, const Value& value, unsigned depth)
{
    if (!visitor(name, value))
        return false;
    // The value at this depth has been visited already; only its elements are left out, and the
    // walk goes on with its siblings.
    if (depth > maximumNesting)
        return true;
    if (auto* array = value.asArray()) {
        int32_t position = 0;
        for (const auto& element : array->items()) {
            if (!iterateValue(visitor, format("%@[%d]", { name, position++ }), element, depth + 1))
                return false;
        }
    } else if (auto* dictionary = value.asDictionary()) {
        for (const auto& [key, element] : dictionary->entries()) {
            if (!iterateValue(visitor, format("%@[%@]", { name, key }), element, depth + 1))
                return false;
        }
    }
    return true;
}

// Compares names up the superclass chain, so an instance of a subclass matches too.
bool isOfClassNamed(const Value& value, const char* className)
{
    if (!value.isObject())
        return false;
    for (const ClassInfo* info = value.classInfo(); info; info = info->superclass()) {
        if (info->name() == className)
            return true;
    }
    return false;
}

// The holder kinds that the contexts make of plain values, by the plain value's runtime class.
struct PlainValueWrapping {
    const char* plainClassName;
    const char* holderClassName;
    // Whether transformPlainValue gives the new holder its context.
    bool bindsToContext;
};
// Tried in order by transformPlainValue; the first class that matches decides, even if no holder
// can be made for it.
constexpr PlainValueWrapping plainValueWrappings[] = {
    { "UIImage", "KPImageValueHolder", true },
    { "MPMediaItem", "KPMediaItemValueHolder", false },
    { "MPMediaItemCollection", "KPMediaItemCollectionValueHolder", false },
};

} // namespace

// Scope chains.

RefPtr<KPScopeChain> KPScopeChain::resolve(const KPActionContext& start)
{
    auto chain = make<KPScopeChain>(start);
    // Read first: a change made while this resolves moves the generation past it, and the chain is made
    // again at the next lookup.
    chain->m_generation = KPActionContext::scopeGeneration();
    // The chain ends at the top, at `maximumLength`, or at the first context met before: with A's
    // parent B and B's parent A, resolving from A gives A, B.
    for (auto parent = start.parentContext(); parent && chain->m_length < maximumLength; parent = parent->parentContext()) {
        // The start is compared by address here because the search through m_parents begins at
        // index 1.
        bool seen = parent.get() == &start;
        for (size_t i = 1; i < chain->m_length && !seen; ++i)
            seen = chain->m_parents[i] == parent;
        if (seen)
            break;
        // The raw pointer is what lookups use; the reference put into m_parents beside it keeps
        // that parent alive as long as the chain.
        chain->m_contexts[chain->m_length] = parent.get();
        chain->m_parents[chain->m_length++] = parent;
    }
    for (size_t kind = 0; kind < KPMacroSyntax::scopeKindCount; ++kind) {
        auto scope = static_cast<ScopeKind>(kind);
        auto& stores = chain->m_stores[kind];
        auto& computers = chain->m_computers[kind];
        chain->m_serving[kind] = -1;
        for (size_t position = 0; position < chain->m_length; ++position) {
            const KPActionContext& context = chain->context(position);
            if (scope != ScopeKind::Unserved && context.servedScope() == scope) {
                stores.at[stores.count++] = static_cast<uint8_t>(position);
                // Positions are walked from the start outwards, so the first context that serves
                // the kind, the nearest, is kept.
                if (chain->m_serving[kind] < 0)
                    chain->m_serving[kind] = static_cast<int>(position);
            }
            if (context.mayComputeVariables(scope)) {
                computers.at[computers.count++] = static_cast<uint8_t>(position);
                // The name summaries of all contexts that may compute this kind are joined into
                // one, so one look covers them all.
                chain->m_computedNames[kind] |= context.computedNameSummary(scope);
            }
        }
        // No context serves this kind, so every one is asked, nearest first: a chain of three
        // gives positions 0, 1, 2. The serving position stays -1.
        if (!stores.count) {
            for (size_t position = 0; position < chain->m_length; ++position)
                stores.at[stores.count++] = static_cast<uint8_t>(position);
        }
        auto& summaries = chain->m_summaries[kind];
        for (uint8_t i = 0; i < stores.count; ++i) {
            const KPActionContext& context = chain->context(stores.at[i]);
            // Contexts that keep their own variables give their summary directly. One that
            // redirects is noted as a family instead; the cast gives null for any other kind of
            // context, which mayHold takes as "could hold anything".
            if (context.m_redirectsStore)
                summaries.families[summaries.elsewhereCount++] = dynamic_cast<const KPFamilyActionContext*>(&context);
            else
                summaries.own[summaries.ownCount++] = &context.m_store;
        }
        // A lookup past the start, the first store, leaves it out of the summaries it asks.
        bool startFirst = !stores.at[0];
        // The flags serve as indexes, 0 or 1. If the start is the first store and keeps its own
        // variables, it is the first entry of `own`, so a lookup past it begins at own[1] and
        // families[0]; if it redirects, the two are swapped. If the start is not among the stores,
        // both begin at 0.
        summaries.ownFrom[1] = startFirst && !start.m_redirectsStore;
        summaries.familiesFrom[1] = startFirst && start.m_redirectsStore;
    }
    return chain;
}

// Tells whether the stores of a kind need asking at all. False means that none of them has the
// name; true only means that one might, since different names can share a summary bit.
bool KPScopeChain::mayHold(ScopeKind kind, bool pastStart, size_t hash) const
{
    const Summaries& summaries = m_summaries[static_cast<size_t>(kind)];
    for (uint8_t i = summaries.familiesFrom[pastStart]; i < summaries.elsewhereCount; ++i) {
        const KPFamilyActionContext* family = summaries.families[i];
        // Variables kept outside the family's own store are not covered by its summary, so nothing
        // can be ruled out.
        if (!family || !family->KPFamilyActionContext::keepsOwnStore())
            return true;
    }
    size_t word = KPVariableStore::summaryWordIndexOf(hash);
    if (pastStart) {
        const auto& kept = m_pastStartWords[static_cast<size_t>(kind)];
        // The kept words hold for one summary epoch only. Once any bit was set since, a name could
        // be missing from them, so they are gathered again before they are trusted to say no.
        if (kept.epoch != KPVariableStore::summaryEpoch()) [[unlikely]]
            return keepPastStartWords(kind, hash);
        return kept.words[word] & KPVariableStore::summaryBitOf(hash);
    }
    // A lookup that includes the start reads the live summaries each time, and just the one word
    // the hash falls in.
    uint64_t names = 0;
    for (uint8_t i = 0; i < summaries.ownCount; ++i)
        names |= summaries.own[i]->summaryWordAt(word);
    for (uint8_t i = 0; i < summaries.elsewhereCount; ++i)
        names |= static_cast<const KPActionContext*>(summaries.families[i])->m_store.summaryWordAt(word);
    return names & KPVariableStore::summaryBitOf(hash);
}

bool KPScopeChain::keepPastStartWords(ScopeKind kind, size_t hash) const
{
    // The epoch is read before the words: a bit set after it moves the epoch past the one kept.
    uint64_t epoch = KPVariableStore::summaryEpoch();
    const Summaries& summaries = m_summaries[static_cast<size_t>(kind)];
    auto& kept = m_pastStartWords[static_cast<size_t>(kind)];
    // All the words are gathered, not just the one asked for, because the single epoch kept below
    // vouches for the whole set.
    for (size_t word = 0; word < KPVariableStore::summaryWords; ++word) {
        uint64_t names = 0;
        for (uint8_t i = summaries.ownFrom[1]; i < summaries.ownCount; ++i)
            names |= summaries.own[i]->summaryWordAt(word);
        for (uint8_t i = summaries.familiesFrom[1]; i < summaries.elsewhereCount; ++i)
            names |= static_cast<const KPActionContext*>(summaries.families[i])->m_store.summaryWordAt(word);
        kept.words[word] = names;
    }
    kept.epoch = epoch;
    return kept.words[KPVariableStore::summaryWordIndexOf(hash)] & KPVariableStore::summaryBitOf(hash);
}

// Gives the position of the nearest context that computes exactly this name, or -1. Only contexts
// with a provider of this kind are asked.
int KPScopeChain::askComputers(ScopeKind kind, const String& name) const
{
    const auto& computers = this->computers(kind);
    for (uint8_t i = 0; i < computers.count; ++i) {
        if (context(computers.at[i]).computesVariable(name))
            return computers.at[i];
    }
    return -1;
}

// The generation is shared by all contexts, so a change to one makes every kept chain out of date.
// Nothing is resolved here: each chain is made again when it is next needed.
void KPActionContext::invalidateScopes()
{
    s_scopeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Writes m_chain without taking m_stateLock, which is sound only on the owning thread; scopeChain
// gives other threads a chain of their own instead.
void KPActionContext::resolveOwnedScopeChain() const
{
    m_chain = KPScopeChain::resolve(*this);
}

RefPtr<KPScopeChain> KPActionContext::scopeChain() const
{
    uint64_t generation = scopeGeneration();
    if (m_ownedByOneThread) {
        // Only the owner keeps the resolved chain; another thread resolves one for its own use.
        if (!isOwnedByCurrentThread())
            return KPScopeChain::resolve(*this);
        return const_cast<KPScopeChain*>(&ownedScopeChain());
    }
    {
        std::lock_guard lock(m_stateLock);
        if (m_chain && m_chain->generation() == generation)
            return m_chain;
    }
    // Resolved with the lock released, since resolving asks this context for its parent and that
    // takes m_stateLock as well. Two threads may both get here; each returns the chain it made and
    // the last one stored is kept.
    auto chain = KPScopeChain::resolve(*this);
    std::lock_guard lock(m_stateLock);
    m_chain = chain;
    return chain;
}

// Construction and the store.

KPActionContext::KPActionContext()
    : m_store(true)
{
    m_store.set(KPVariableNames::shared().uid, UUID::createString());
    // The uid set at birth must not count as a change: storeMergedToUserDefaults would otherwise
    // write it over the uid already stored.
    m_store.clearChanges();
}

KPActionContext::KPActionContext(OwnedByOneThread)
    : m_store(false)
    , m_ownedByOneThread(true)
    , m_ownerThread(std::this_thread::get_id())
{
    m_store.set(KPVariableNames::shared().uid, UUID::createString());
}

KPActionContext::~KPActionContext() = default;

// Hands the context to another thread. The former owner must be done with it by then, because the
// owner reads the store and keeps the scope chain without locks.
void KPActionContext::setOwnerThread(std::thread::id thread)
{
    m_ownerThread.store(thread, std::memory_order_release);
}

// A context that keeps its own variables is its own owner. dirty and setDirty ask for the owner
// when m_redirectsStore is set, so that the flag lies with the store it describes.
RefPtr<KPActionContext> KPActionContext::variablesOwner() const
{
    return const_cast<KPActionContext*>(this);
}

RefPtr<Dictionary> KPActionContext::variables() const
{
    return withStore([](const KPVariableStore& store) { return store.dictionary(); });
}

RefPtr<Dictionary> KPActionContext::mutableVariables() const
{
    return variables();
}

// Replaces the whole scope; null empties it.
void KPActionContext::setVariables(RefPtr<Dictionary> variables)
{
    auto given = variables ? variables : Dictionary::create();
    withStoreForWriting([&given](KPVariableStore& store) { store.replaceAll(*given); });
}

Value KPActionContext::ownValue(const String& key) const
{
    // The reference keeps the other owner alive for the length of the read. Without another owner
    // the context falls back to its own store.
    RefPtr<KPActionContext> redirected = m_redirectsStore ? otherStoreOwner() : nullptr;
    const KPActionContext& owner = redirected ? *redirected : *this;
    // A read that reaches an outer scope mostly misses there: the store's summary answers that
    // without taking the lock every run thread would otherwise queue on.
    if (!owner.m_store.mayHold(key))
        return {};
    // The value is copied out while the lock is still held: `found` points into the store, which a
    // writer may change as soon as the lock is gone.
    auto find = [&] {
        const Value* found = owner.m_store.find(key);
        return found ? *found : Value();
    };
    // The owning thread reads without the lock; any other thread takes it, even for a context
    // owned by one thread.
    if (owner.m_ownedByOneThread && owner.isOwnedByCurrentThread())
        return find();
    std::lock_guard lock(owner.m_variablesLock);
    return find();
}

void KPActionContext::setOwnValue(const String& key, const Value& value)
{
    withStoreForWriting([&](KPVariableStore& store) { store.set(key, value); });
}

RefPtr<Dictionary> KPActionContext::variableTimestamps() const
{
    // A copy: the times change under their lock while others read them.
    std::lock_guard lock(m_stateLock);
    return m_variableTimestamps ? m_variableTimestamps->mutableCopy() : nullptr;
}

// A mutable dictionary is adopted, not copied, so the caller must not change it afterwards: from
// here on it is changed under m_stateLock. Null drops all recorded times.
void KPActionContext::setVariableTimestamps(RefPtr<Dictionary> timestamps)
{
    RefPtr<Dictionary> stored = timestamps ? mutableDictionary(std::move(timestamps)) : nullptr;
    std::lock_guard lock(m_stateLock);
    m_variableTimestamps = std::move(stored);
}

bool KPActionContext::dirty() const
{
    if (m_redirectsStore)
        return variablesOwner()->m_dirty.load();
    return m_dirty.load();
}

void KPActionContext::setDirty(bool dirty)
{
    RefPtr<KPActionContext> owner = m_redirectsStore ? variablesOwner() : nullptr;
    auto& flag = owner ? owner->m_dirty : m_dirty;
    // The flag is written only when it differs, so marking a context dirty again and again costs
    // just a read.
    if (flag.load(std::memory_order_relaxed) != dirty)
        flag.store(dirty, std::memory_order_relaxed);
}

// Returns a counted reference taken under the lock, so the parent stays alive for the caller even
// if it is replaced meanwhile.
RefPtr<KPActionContext> KPActionContext::parentContext() const
{
    std::lock_guard lock(m_stateLock);
    return m_parentContext;
}

void KPActionContext::setParentContext(RefPtr<KPActionContext> parent)
{
    {
        std::lock_guard lock(m_stateLock);
        m_parentContext = std::move(parent);
    }
    // Must come after the new parent is in place. If the generation moved first, a chain resolved
    // in between would hold the old parent under the new generation and pass as current.
    invalidateScopes();
}

void KPActionContext::performEnded()
{
    if (auto parent = parentContext())
        parent->performEnded();
}

// Resets the holders that are variables themselves, not those inside arrays or dictionaries, then
// does the same for each context above.
void KPActionContext::clearCachedData()
{
    auto own = variables();
    for (const auto& [name, value] : own->entries()) {
        if (auto* holder = value.as<KPValueHolder>())
            holder->reset();
    }
    if (auto parent = parentContext())
        parent->clearCachedData();
}

Value KPActionContext::valueForUndefinedKey(const String& key) const
{
    return valueForVariable(key);
}

// Dynamic variables.

void KPActionContext::addDynamicVariable(Value provider, const String& name)
{
    {
        std::lock_guard lock(m_stateLock);
        if (!m_dynamicVariables)
            m_dynamicVariables = Dictionary::create();
        m_dynamicVariables->set(name, std::move(provider));
        // The kind's bit is set after the provider is in place, with release order, so that a
        // thread that sees the bit through the acquiring loads finds the dictionary under the
        // lock. Bits are only added.
        m_dynamicKinds.fetch_or(kindBit(KPMacroSyntax::scopeKindOf(name.view())), std::memory_order_release);
    }
    // Kept chains remember which contexts compute which kinds and a summary of the names, so they
    // have to be made again.
    invalidateScopes();
}

bool KPActionContext::computesVariable(const String& name) const
{
    // Providers are never removed, so a context without any needs no lock to say so.
    if (!m_dynamicKinds.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(m_stateLock);
    return m_dynamicVariables && m_dynamicVariables->contains(name);
}

// Answers for a whole kind without a lock: true says that some name of the kind has a provider
// here, not which one.
bool KPActionContext::mayComputeVariables(ScopeKind kind) const
{
    return m_dynamicKinds.load(std::memory_order_acquire) & kindBit(kind);
}

// Asks the whole scope chain, whereas computesVariable looks at this context alone.
bool KPActionContext::isDynamicVariable(const String& name) const
{
    return scopeChain()->computingPosition(KPMacroSyntax::scopeKindOf(name.view()), name) >= 0;
}

// Returns the provider registered for the name, not a value computed from it. The nearest context
// wins, and a nil provider counts as none.
Value KPActionContext::valueForDynamicVariable(const String& name) const
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_dynamicVariables) {
            if (Value provider = m_dynamicVariables->get(name))
                return provider;
        }
    }
    auto contextStack = Array::create();
    return valueForDynamicVariable(name, *contextStack);
}

// The stack lists the contexts passed on the way up: if A's parent is B, B's parent is C and only
// C has the provider, it holds A, B while C is asked. Each level takes its own entry off again, so
// the caller gets the stack back unchanged.
Value KPActionContext::valueForDynamicVariable(const String& name, Array& contextStack) const
{
    {
        std::lock_guard lock(m_stateLock);
        if (m_dynamicVariables) {
            if (Value provider = m_dynamicVariables->get(name))
                return provider;
        }
    }
    // The parent is asked only after the lock is released, so no two contexts are locked at once.
    auto parent = parentContext();
    if (!parent)
        return {};
    contextStack.append(Value(const_cast<KPActionContext*>(this)));
    Value value = parent->valueForDynamicVariable(name, contextStack);
    contextStack.remove(contextStack.count() - 1);
    return value;
}

// There is nothing to set at this level, so the value goes up the parents; with none left it is
// dropped.
void KPActionContext::setValueForDynamicVariable(const String& name, const Value& value)
{
    if (auto parent = parentContext())
        parent->setValueForDynamicVariable(name, value);
}

bool KPActionContext::isSupportedVariable(const String& name) const
{
    return KPMacroSyntax::scopeKindOf(name.view()) == servedScope();
}

// Modification times.

int64_t KPActionContext::timestampForVariable(const String& name) const
{
    double recorded = 0;
    {
        std::lock_guard lock(m_stateLock);
        if (m_variableTimestamps)
            recorded = m_variableTimestamps->get(name).doubleValue();
    }
    // Zero, or a number that is not finite, means no time is recorded here, and the parent is
    // asked. The fraction is cut off: 1700000000.9 gives 1700000000. With no time anywhere the
    // result is 0.
    if (recorded != 0 && std::isfinite(recorded))
        return static_cast<int64_t>(recorded);
    auto parent = parentContext();
    return parent ? parent->timestampForVariable(name) : 0;
}

void KPActionContext::registerModificationForVariable(const String& name)
{
    if (!trackVariableModifications())
        return;
    // Times are kept for the variable as a whole: a change of `order.items.count` is recorded
    // under `order`.
    int32_t dot = name.find(u'.');
    String root = dot < 0 ? name : name.substring(0, static_cast<size_t>(dot));
    double now = Date::now().timeIntervalSince1970();
    std::lock_guard lock(m_stateLock);
    if (!m_variableTimestamps)
        m_variableTimestamps = Dictionary::create();
    m_variableTimestamps->set(root, now);
}

void KPActionContext::logError(const String& text)
{
    if (text.isEmpty())
        return;
    if (auto parent = parentContext())
        parent->logError(text);
}

// Listing and types.

RefPtr<Array> KPActionContext::listVariables() const
{
    // Collects the names of this context's own store, without the bookkeeping names below, then
    // adds the input names and whatever addListedVariables contributes. Names whose local part
    // begins with `$` go last, so the additions are filtered as well.
    const auto& reserved = KPVariableNames::shared();
    const String* hidden[] = { &reserved.voidName, &reserved.uid, &reserved.actionUID, &reserved.localActionUID,
        &reserved.scheduledTimesCount, &reserved.errors, &reserved.noAnimation };
    auto names = Array::create();
    withStore([&](const KPVariableStore& store) {
        store.forEach([&](const String& name, const Value&) {
            for (const String* hiddenName : hidden) {
                if (name == *hiddenName)
                    return;
            }
            names->append(name);
        });
        return 0;
    });
    // These two are added even when the store lacks them, but not a second time when it has them.
    for (const String* added : { &reserved.input, &reserved.actionIn }) {
        if (!names->contains(*added))
            names->append(*added);
    }
    addListedVariables(*names);
    return excludeInternalVariables(*names);
}

// Looks at the part after the first colon, or at the whole name without one: `$x` and `a:$x` are
// dropped, `x` and `a:x` stay. A name with nothing after the colon stays too.
RefPtr<Array> KPActionContext::excludeInternalVariables(const Array& names)
{
    auto result = Array::create();
    for (const auto& element : names) {
        auto name = element.stringView();
        size_t colon = name.find(u':');
        auto local = colon == std::u16string_view::npos ? name : name.substr(colon + 1);
        if (local.empty() || local.front() != u'$')
            result->append(element);
    }
    return result;
}

// Strings, numbers and URLs each report one common class, whichever runtime class the value has;
// other values report their own.
const ClassInfo* KPActionContext::unifiedClassOfValue(const Value& value)
{
    if (value.isString())
        return &Classes::NSString();
    if (value.isNumber())
        return &Classes::NSNumber();
    if (value.as<URL>())
        return &URL::staticClass();
    return value.classInfo();
}

// Describes the value that the name has now; null when it has none.
RefPtr<KPVariableClass> KPActionContext::variableType(const String& name) const
{
    Value value = valueForVariable(name);
    if (!value)
        return nullptr;
    // The element type comes from the first element alone: an array of 1 and "a" is reported as an
    // array of numbers. An empty one is reported with Object. Dictionaries below follow the same
    // rule with their first entry's value.
    if (auto* array = value.asArray()) {
        const ClassInfo* element = array->isEmpty() ? &Object::staticClass() : unifiedClassOfValue(array->first());
        return KPVariableClass::variableClass(&Array::staticClass(), element);
    }
    if (auto* dictionary = value.asDictionary()) {
        const ClassInfo* element = dictionary->isEmpty() ? &Object::staticClass()
                                                         : unifiedClassOfValue(dictionary->entries().front().second);
        return KPVariableClass::variableClass(&Dictionary::staticClass(), element);
    }
    // A value may describe its own type; if it gives none, its runtime class is used.
    if (auto* resolver = dynamic_cast<KPVariableTypeResolver*>(value.object())) {
        if (auto type = resolver->variableType())
            return type;
    }
    return KPVariableClass::variableClass(value.classInfo());
}

RefPtr<Set> KPActionContext::systemVariables()
{
    auto names = Set::create(false);
    for (const char* name : { VAR_IN, VAR_IN_ALT, VAR_ACTION_IN, VAR_ELEMENT, VAR_SELF, VAR_OUT, VAR_CURRENT, VAR_UID,
             VAR_ACTION_UID, VAR_LOCAL_ACTION_UID, "$currentTaskIndex", "$trackUsage", "a:$scheduledTimesCount",
             "$actionEditor", VAR_CHOICE_VALUE, VAR_CHOICE_NAME, "$action" })
        names->add(name);
    return names;
}

RefPtr<Set> KPActionContext::selfVariables()
{
    return Set::create({ VAR_ELEMENT, VAR_SELF }, false);
}

// The name is lowered before the comparison, so its case does not matter.
bool KPActionContext::isSelfVariable(const String& name)
{
    String lower = name.lowercased();
    const auto& reserved = KPVariableNames::shared();
    return lower == reserved.element || lower == reserved.self;
}

// Copies and maintenance.

RefPtr<Object> KPActionContext::clone() const
{
    // Made from the runtime class, so a subclass yields an instance of itself. Only the variables
    // are copied, not the parent, the modification times or the dynamic variables; the copied uid
    // takes the place of the one the new context was born with.
    RefPtr<Object> made = classInfo().make();
    auto* copy = dynamic_cast<KPActionContext*>(made.get());
    if (!copy)
        return nullptr;
    copy->copyVariablesFrom(*this);
    return made;
}

void KPActionContext::copyVariablesFrom(const KPActionContext& other)
{
    if (&other == this)
        return;
    // Read before this store is opened for writing, so the two stores are not locked together and
    // two contexts copying from each other cannot block one another.
    auto theirs = other.variables();
    withStoreForWriting([&theirs](KPVariableStore& store) {
        store.removeAll();
        for (const auto& [key, value] : theirs->entries())
            store.set(key.string(), value);
    });
}

void KPActionContext::clearVariables()
{
    withStoreForWriting([](KPVariableStore& store) { store.removeAll(); });
}

void KPActionContext::initValueHolders()
{
    // Only objects hold value holders: a context of plain values, as most stored ones are, has none to
    // bind, and listing its variables would cost more than the look.
    bool holdsObjects = withStore([](const KPVariableStore& store) {
        bool found = false;
        store.forEach([&found](const String&, const Value& value) { found = found || value.isObject(); });
        return found;
    });
    if (!holdsObjects)
        return;
    // Only listed names are bound; the hidden ones and those with a local part beginning with `$`
    // are passed over.
    auto names = listVariables();
    auto own = variables();
    const auto& reserved = KPVariableNames::shared();
    for (const auto& name : names->items()) {
        // The input is listed under one name, but its value is looked up under `current`.
        String key = name.string() == reserved.input ? reserved.current : name.string();
        bindHolders(own->get(key), this, 0);
    }
}

// Finds the variable as a lookup from this context would, yet binds its holders to the context
// given, which may be another one.
void KPActionContext::initValueHolders(const String& name, KPActionContext* context)
{
    bindHolders(valueForVariable(name), context, 0);
}

void KPActionContext::bindValueHolders(const Value& value, KPActionContext* context)
{
    bindHolders(value, context, 0);
}

void KPActionContext::iterateVariables(const Visitor& visitor) const
{
    auto names = listVariables();
    for (const auto& name : names->items()) {
        if (!iterateVariables(visitor, name.string()))
            return;
    }
}

bool KPActionContext::iterateVariables(const Visitor& visitor, const String& name) const
{
    return iterateValue(visitor, name, valueForVariable(name, {}, true, nullptr), 0);
}

Value KPActionContext::transformPlainValue(const Value& value)
{
    if (!value.isObject())
        return value;
    if (auto* array = value.asArray()) {
        // A mutable array is changed in place and returned; an immutable one is left alone and a
        // changed copy returned. Callers must therefore go on with the result, not with what they
        // passed in.
        RefPtr<Array> list = array->isMutable() ? RefPtr<Array>(array) : array->mutableCopy();
        auto& items = list->mutableItems();
        for (auto& element : items) {
            Value transformed = transformPlainValue(element);
            if (transformed)
                element = std::move(transformed);
        }
        return list;
    }
    if (auto* dictionary = value.asDictionary()) {
        RefPtr<Dictionary> map = dictionary->isMutable() ? RefPtr<Dictionary>(dictionary) : dictionary->mutableCopy();
        // Walks a copy of the entries, since setting a key while walking the map's own list could
        // invalidate the iteration.
        std::vector<Dictionary::Entry> entries = map->entries();
        for (const auto& [key, element] : entries) {
            Value transformed = transformPlainValue(element);
            // Elements that came back as the same object, such as a nested mutable array changed
            // in place, need no new entry.
            if (transformed && transformed.object() != element.object())
                map->set(key, std::move(transformed));
        }
        return map;
    }
    for (const auto& wrapping : plainValueWrappings) {
        if (!isOfClassNamed(value, wrapping.plainClassName))
            continue;
        auto factory = KPValueHolder::plainValueFactory(wrapping.holderClassName);
        RefPtr<KPValueHolder> holder = factory ? factory(value) : nullptr;
        // With no factory for the holder class, or one that makes nothing, the plain value is kept
        // as it is.
        if (!holder)
            return value;
        if (wrapping.bindsToContext)
            holder->setContext(this);
        return holder;
    }
    return value;
}

RefPtr<KPActionContextDictionary> KPActionContext::dictionary()
{
    return KPActionContextDictionary::dictionaryWithActionContext(this);
}

RefPtr<KPActionContext> KPActionContext::localizationContext()
{
    // Made once, on first use, and shared from then on; the language makes sure that concurrent
    // first calls build only one.
    static RefPtr<KPActionContext> context = [] {
        auto made = make<KPActionContext>();
        made->addDynamicVariable(KPBundleDynamicVariable::providerWithBundle({}, true), "$l");
        made->addDynamicVariable(KPBundleDynamicVariable::providerWithBundle({}, false), "$b");
        return made;
    }();
    return context;
}

// Persistence.

RefPtr<Dictionary> KPActionContext::store(const Value&) const
{
    // Builds the record that storeMergedToUserDefaults reads back: the class name, by which the
    // reader knows what to make, and the variables. Times are written only if there are some.
    KPSerializer serializer;
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set("variables", serializer.serialize(variables(), {}));
    auto timestamps = variableTimestamps();
    if (timestamps && !timestamps->isEmpty())
        record->set("variableTimestamps", serializer.serialize(timestamps, {}));
    return record;
}

// Takes over a stored scope without losing what was changed here meanwhile; the changed names win
// and are returned. With `a` = 1 and `b` = 2 stored, and here `a` set to 5 and `b` removed, the
// result is `a` = 5 and the names returned are `a` and `b`.
std::vector<String> KPActionContext::adoptStoredVariables(const Dictionary& stored, const Dictionary* storedTimes)
{
    std::vector<String> carried;
    auto merged = stored.mutableCopy();
    // Changes are gathered and the store replaced in one go, so no write can fall between the two
    // and be lost.
    withStoreForWriting([&](KPVariableStore& store) {
        store.forEachChange([&](const String& name, const Value& value) {
            carried.push_back(name);
            if (value)
                merged->set(name, value);
            else
                merged->remove(name);
        });
        store.replaceAll(*merged);
    });
    auto ownTimes = variableTimestamps();
    RefPtr<Dictionary> times = storedTimes ? storedTimes->mutableCopy() : Dictionary::create();
    // A name whose own value was kept also keeps its own time. Without one the stored time is
    // removed, because it belongs to a value that was not taken.
    for (const auto& name : carried) {
        if (Value time = ownTimes ? ownTimes->get(name) : Value())
            times->set(name, time);
        else
            times->remove(name);
    }
    setVariableTimestamps(times->isEmpty() ? nullptr : times);
    // Holders that came with the stored values have to be bound to this context.
    initValueHolders();
    return carried;
}

// Marks names as changed without touching their values, so that the next storeMergedToUserDefaults
// writes them.
void KPActionContext::markVariablesChanged(const std::vector<String>& names)
{
    withStoreForWriting([&names](KPVariableStore& store) {
        for (const auto& name : names)
            store.markChanged(name);
    });
}

void KPActionContext::markAllVariablesChanged()
{
    withStoreForWriting([](KPVariableStore& store) { store.markAllChanged(); });
}

void KPActionContext::storeMergedToUserDefaults(const String& key)
{
    auto defaults = userDefaults();
    if (!defaults)
        return;
    // What this process changed, taken under the store's lock; a change made while the suite is
    // written stays marked and is written next time.
    std::vector<std::pair<String, Value>> changes;
    withStoreForWriting([&changes](KPVariableStore& store) {
        store.forEachChange([&changes](const String& name, const Value& value) { changes.emplace_back(name, value); });
        store.clearChanges();
    });
    auto ownTimes = variableTimestamps();
    KPJSONSerializer serializer;
    // Writers in other processes (overlapping runs) may hold the suite past its busy timeout: the write
    // is tried again before the changes are left for a next time that a process about to end never has.
    auto write = [&] {
        RefPtr<Dictionary> merged;
        RefPtr<Dictionary> times;
        if (auto data = defaults->dataForKey(key)) {
            try {
                if (auto theirs = serializer.deSerializeFromNSData(data.get()).asRef<KPActionContext>()) {
                    merged = theirs->variables()->mutableCopy();
                    times = theirs->variableTimestamps();
                }
            } catch (const Exception& exception) {
                // Data that cannot be read is logged and then treated like no data: the whole
                // scope is written in its place.
                Log::exception(exception);
            }
        }
        auto record = Dictionary::create();
        record->set("$class$", className());
        if (!merged) {
            // Nothing stored yet (or nothing readable): this process's variables are the whole scope.
            merged = variables()->mutableCopy();
            times = ownTimes;
        } else {
            // Only the changed names are put over the stored ones: with `a` = 1 and `b` = 2 stored
            // and `a` changed to 5, `b` stays as the other process left it, even if this context
            // has an older value for it.
            for (const auto& [name, value] : changes) {
                merged->set(name, value);
                if (Value time = ownTimes ? ownTimes->get(name) : Value()) {
                    if (!times)
                        times = Dictionary::create();
                    times->set(name, time);
                }
            }
        }
        record->set("variables", serializer.serialize(merged, {}));
        if (times && !times->isEmpty())
            record->set("variableTimestamps", serializer.serialize(times, {}));
        if (auto json = serializer.serializeToNSData(record, false, {}))
            defaults->setObject(json, key);
    };
    bool stored = false;
    // The transaction result decides, so the loop ends at the first success or after
    // `storeAttempts` tries.
    for (int attempt = 0; attempt < storeAttempts && !stored; ++attempt)
        stored = defaults->performTransaction(write);
    if (stored)
        return;
    Log::write("Unable to save the variables of \"%@\": the store stayed busy", { key });
    // Not written: the changes stay to be written next time.
    withStoreForWriting([&changes](KPVariableStore& store) {
        // Only the names are marked again, not the values taken earlier: a variable set anew in
        // the meantime is written with its newer value next time.
        for (const auto& change : changes)
            store.markChanged(change.first);
    });
}

// Writes the same record as `store` gives, as JSON. A failure to serialize or to write is only
// logged; the caller is not told.
void KPActionContext::storeToFile(const String& path) const
{
    auto json = KPJSONSerializer().serializeToUTF8(store({}), false, {});
    if (!json || !FileSystem::writeAtomically(path, *json))
        Log::write("Unable to save runtime context to file '%@", { path });
}

RefPtr<UserDefaults> KPActionContext::userDefaults()
{
    // The suite object is shared while anyone holds it and follows the data root, so it is looked up
    // at each use rather than kept.
    return UserDefaults::suite(actionContextSuite);
}

void KPActionContext::synchronize()
{
    if (auto defaults = userDefaults())
        defaults->synchronize();
}
