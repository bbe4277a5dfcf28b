#pragma once

// The state of one resolution against a context chain; shared by the KPActionContext source files only.

#include "engine/KPActionContext.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPReferenceEvaluator.h"
#include "engine/KPVariableReference.h"
#include "engine/KPVariableSource.h"
#include <optional>
#include <string_view>

// The scopes of a chain from one context outward, resolved once per chain shape: for each scope kind,
// the contexts whose stores may hold such names, the contexts that may compute them and the context
// that stores assignments of them. A name is looked up only in those, so a name that no scope holds
// costs one probe per serving store whatever the length of the chain.
//
// Names of a kind that no context of the chain serves (q:x, or "a:" names read from a plain context)
// are looked up in every context, as a walk of the whole chain would.
class KPScopeChain final : public Orvex::RefCounted<KPScopeChain> {
public:
    using ScopeKind = KPMacroSyntax::ScopeKind;
    static constexpr size_t maximumLength = 8;

    struct Positions {
        uint8_t count { 0 };
        uint8_t at[maximumLength] {};
    };

    static Orvex::RefPtr<KPScopeChain> resolve(const KPActionContext& start);

    uint64_t generation() const { return m_generation; }
    size_t length() const { return m_length; }
    const KPActionContext& context(size_t position) const { return *m_contexts[position]; }
    KPActionContext& mutableContext(size_t position) const { return const_cast<KPActionContext&>(context(position)); }
    const Positions& stores(ScopeKind kind) const { return m_stores[static_cast<size_t>(kind)]; }
    const Positions& computers(ScopeKind kind) const { return m_computers[static_cast<size_t>(kind)]; }
    // The position of the first context of the chain that computes the name, or -1. The contexts are
    // asked only when their summaries do not rule the name out.
    int computingPosition(ScopeKind kind, const Orvex::String& name) const
    {
        if (!(m_computedNames[static_cast<size_t>(kind)] & KPActionContext::computedNameBit(name.hash()))) [[likely]]
            return -1;
        return askComputers(kind, name);
    }
    // The position of the context that stores assignments of the kind, or -1.
    int serving(ScopeKind kind) const { return m_serving[static_cast<size_t>(kind)]; }
    // Whether a store of the kind may hold a name of this hash: the stores' summary words that hold the
    // hash's bit are ORed together and the bit tested once. `pastStart` leaves out the start, the kind's
    // first store, which the caller has read; only the run thread reads so, with its own chain, and it
    // uses the words kept for the kind. A context that keeps its variables elsewhere may hold any name,
    // unless it is a family scope that says it keeps them itself now. Out of line, so that the lookup
    // that calls it saves no registers for it.
    bool mayHold(ScopeKind, bool pastStart, size_t hash) const;

    explicit KPScopeChain(const KPActionContext& start)
        : m_contexts { &start }
    {
    }

private:
    int askComputers(ScopeKind, const Orvex::String& name) const;
    // Takes the kind's words past the start afresh, and answers mayHold from them.
    bool keepPastStartWords(ScopeKind, size_t hash) const;

    // The contexts by position. The first is the start, held by whoever holds this chain; the others
    // are held by m_parents.
    const KPActionContext* m_contexts[maximumLength];
    Orvex::RefPtr<KPActionContext> m_parents[maximumLength];
    size_t m_length { 1 };
    uint64_t m_generation { 0 };
    // The stores of a kind apart: those of the contexts that keep their variables in their own, and the
    // contexts that may keep them elsewhere (as family scopes, whose check needs no call, or null for
    // any other), each in the order of the kind's stores. A lookup that has read the start asks each
    // list from its `[1]` entry on, one that has not from its `[0]`.
    struct Summaries {
        uint8_t ownCount { 0 };
        uint8_t elsewhereCount { 0 };
        uint8_t ownFrom[2] {};
        uint8_t familiesFrom[2] {};
        const KPVariableStore* own[maximumLength] {};
        const KPFamilyActionContext* families[maximumLength] {};
    };
    Positions m_stores[KPMacroSyntax::scopeKindCount];
    Summaries m_summaries[KPMacroSyntax::scopeKindCount];
    // For each kind, the summary words of its stores past the start ORed together, as they were at a
    // summary epoch (0: not taken yet). Only the thread that owns the start reads past it with this
    // chain, so they need no lock.
    struct PastStartWords {
        uint64_t epoch { 0 };
        uint64_t words[KPVariableStore::summaryWords] {};
    };
    mutable PastStartWords m_pastStartWords[KPMacroSyntax::scopeKindCount];
    Positions m_computers[KPMacroSyntax::scopeKindCount];
    // The computed-name summaries of each kind's computers together.
    uint64_t m_computedNames[KPMacroSyntax::scopeKindCount] {};
    int m_serving[KPMacroSyntax::scopeKindCount];
};

const KPScopeChain& KPActionContext::ownedScopeChain() const
{
    if (!m_chain || m_chain->generation() != scopeGeneration()) [[unlikely]]
        resolveOwnedScopeChain();
    return *m_chain;
}

// A context chain as the reference language reads it: a name is looked up in the scopes the chain gives
// its kind, computed variables are asked of the contexts that compute them, value holders load on
// demand. It belongs to one read, expansion or assignment sent to the context where it starts.
class KPContextSource final : public KPVariableSource {
public:
    explicit KPContextSource(const KPActionContext& start)
        : m_start(start)
        , m_ownsStart(start.m_ownedByOneThread && start.isOwnedByCurrentThread())
    {
    }
    KPContextSource(const KPContextSource&) = delete;
    KPContextSource& operator=(const KPContextSource&) = delete;

    const KPActionContext& start() const { return m_start; }
    // The chain of the start. The thread that owns a run's scope uses the chain the run keeps (made
    // again when the scope generation moved); a reference to it stays valid until the next call.
    [[gnu::always_inline]] const KPScopeChain& chain()
    {
        if (m_ownsStart)
            return m_start.ownedScopeChain();
        if (!m_chain)
            m_chain = m_start.scopeChain();
        return *m_chain;
    }
    // Whether this thread owns the start's store, which it then reads and writes without a lock. A read,
    // expansion or assignment runs on one thread, and a run changes hands only between them.
    bool ownsStart() const { return m_ownsStart; }
    // The variable and the context whose store holds it (null for a computed variable).
    Orvex::Value lookUp(const Orvex::String& name, const Orvex::String& key, ScopeKind kind, bool display,
        const KPActionContext** owner)
    {
        return lookUpIn(chain(), m_start, m_ownsStart, name, key, kind, display, owner);
    }
    // The same in the resolved chain of `start`; `ownsStart` when this thread owns the start's store.
    [[gnu::always_inline]] static Orvex::Value lookUpIn(const KPScopeChain& resolved, const KPActionContext& start,
        bool ownsStart, const Orvex::String& name, const Orvex::String& key, ScopeKind kind, bool display,
        const KPActionContext** owner)
    {
        int computing = resolved.computingPosition(kind, name);
        if (computing >= 0) [[unlikely]]
            return computedLookUp(resolved, name, static_cast<size_t>(computing), display, owner);
        const auto& stores = resolved.stores(kind);
        size_t hash = key.hash();
        uint8_t first = 0;
        // The run thread reads its own scope as it stands.
        if (stores.count && !stores.at[0] && ownsStart) {
            if (const Orvex::Value* value = start.m_store.find(key, hash)) {
                if (owner)
                    *owner = &start;
                return *value;
            }
            if (stores.count == 1)
                return {};
            first = 1;
        }
        // Most names read through outer scopes are in none of them: their summaries say so together,
        // before any scope is asked.
        if (!resolved.mayHold(kind, first != 0, hash))
            return {};
        return lookUpStores(resolved, key, kind, first, owner);
    }

    Orvex::Value valueOfVariable(const Orvex::String& name, const Orvex::String& key, ScopeKind kind, bool display) override
    {
        return lookUp(name, key, kind, display, nullptr);
    }
    bool computesVariable(const Orvex::String& name, ScopeKind) override;
    int64_t timestampForVariable(const Orvex::String& name) override { return m_start.timestampForVariable(name); }
    bool loadsOnDemand(const Orvex::Value&) override;
    Orvex::Value loadedValue(const Orvex::Value&) override;
    Orvex::Value literalValue(const Orvex::String& text) override;

private:
    static Orvex::Value computedValue(const KPScopeChain&, const Orvex::String& name, size_t ownerPosition);
    static Orvex::Value computedLookUp(const KPScopeChain&, const Orvex::String& name, size_t ownerPosition,
        bool display, const KPActionContext** owner);
    // The stores of the kind in the resolved chain from the `first`th on that may hold the key.
    static Orvex::Value lookUpStores(
        const KPScopeChain&, const Orvex::String& key, ScopeKind, uint8_t first, const KPActionContext** owner);

    const KPActionContext& m_start;
    bool m_ownsStart;
    Orvex::RefPtr<KPScopeChain> m_chain;
};

// One read, expansion or assignment sent to a context: the chain it reads and the evaluator of the
// reference language over it.
class KPResolution {
public:
    explicit KPResolution(const KPActionContext& start, KPReferenceEvaluator::Mode mode = KPReferenceEvaluator::Mode::Full)
        : source(start)
        , evaluator(source, mode)
    {
    }
    KPContextSource source;
    KPReferenceEvaluator evaluator;
};

// A value reached from a variable for an assignment inside it. When every step from the variable is a
// map key or a list position (`state` Found), the change copies each container on the way that
// someone else holds and puts the copies in place, so readers keep what they read.
struct KPLocatedValue {
    enum class State : uint8_t { Unset, Found, Opaque };
    struct Step {
        bool isPosition { false };
        size_t position { 0 };
        Orvex::Value key;
    };
    State state { State::Unset };
    // The context whose store holds the variable, and its key there; null for a computed variable.
    KPActionContext* owner { nullptr };
    Orvex::String rootKey;
    // The variable's value, then each container reached; steps[i] leads from nodes[i] to nodes[i + 1].
    std::vector<Orvex::Value> nodes;
    std::vector<Step> steps;
    // The value the reference reads (Found and Opaque).
    Orvex::Value value;
};

template<typename Function> auto KPActionContext::withStore(const Function& function) const
{
    Orvex::RefPtr<KPActionContext> redirected;
    const KPActionContext* owner = this;
    if (m_redirectsStore) {
        redirected = variablesOwner();
        owner = redirected.get();
    }
    if (owner->m_ownedByOneThread && owner->isOwnedByCurrentThread())
        return function(static_cast<const KPVariableStore&>(owner->m_store));
    std::lock_guard lock(owner->m_variablesLock);
    return function(static_cast<const KPVariableStore&>(owner->m_store));
}

template<typename Function> auto KPActionContext::withStoreForWriting(const Function& function)
{
    Orvex::RefPtr<KPActionContext> redirected;
    KPActionContext* owner = this;
    if (m_redirectsStore) {
        redirected = variablesOwner();
        owner = redirected.get();
    }
    if (owner->m_ownedByOneThread && owner->isOwnedByCurrentThread())
        return function(owner->m_store);
    std::lock_guard lock(owner->m_variablesLock);
    return function(owner->m_store);
}
