#pragma once

#include "engine/KPActionContextConstants.h"
#include "engine/KPMacroSyntax.h"
#include "engine/KPVariableStore.h"
#include "model/KPSerializable.h"
#include "runtime/Value.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Orvex {
class Array;
class Dictionary;
class Set;
class UserDefaults;
} // namespace Orvex

class KPActionContextDictionary;
class KPChoice;
class KPMacroText;
class KPContextSource;
class KPResolution;
class KPScopeChain;
class KPVariableClass;
class KPVariableReference;
struct KPAssignmentTarget;
struct KPLocatedValue;

// A scope of workflow variables. Contexts form a chain from the innermost scope outward (a run, the
// action's "a:" names, the family's "f:" names, the process-wide "s:" names). A name is looked up in
// the scopes that serve its prefix (see KPScopeChain), and assigned in the first of them.
//
// This class holds the variable store, dynamic (computed) variables, modification times, the dirty
// flag and the stored form. The reference language is KPReferenceEvaluator, which reads a chain through
// KPContextSource (KPActionContextReading.cpp); assignments are KPActionContextWriting.cpp.
//
// Threads: a shared scope (local, family, system, and any plain context) guards its store with its
// lock. A run's scope belongs to the thread that runs it (see KPRuntimeActionContext). Values are
// copy-on-write: a change to a list or map inside a variable copies every container on its path that
// anyone else holds, so a value once read is a snapshot that never changes under its reader.
class KPActionContext : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPActionContext, Orvex::Object)
public:
    using ScopeKind = KPMacroSyntax::ScopeKind;

    // A fresh context whose only variable is "$uid", a new UUID.
    KPActionContext();
    ~KPActionContext() override;

    // A copy of the variable store, keyed by the full name as written (a:count, total); changing it
    // changes nothing in the context.
    Orvex::RefPtr<Orvex::Dictionary> variables() const;
    Orvex::RefPtr<Orvex::Dictionary> mutableVariables() const;
    // Takes the entries of the dictionary as the whole store; nil gives an empty store.
    void setVariables(Orvex::RefPtr<Orvex::Dictionary>);
    // A copy of the recorded modification times, or nil when none was ever recorded.
    Orvex::RefPtr<Orvex::Dictionary> variableTimestamps() const;
    void setVariableTimestamps(Orvex::RefPtr<Orvex::Dictionary>);
    // The flag follows the store: a family's flag is its managed context's.
    bool dirty() const;
    void setDirty(bool);
    // The context whose store holds this scope's variables: this one, or a family's shared one.
    virtual Orvex::RefPtr<KPActionContext> variablesOwner() const;
    // The same when it is another context, else null (no reference to this one taken).
    virtual Orvex::RefPtr<KPActionContext> otherStoreOwner() const { return nullptr; }
    // For a scope that keeps its variables elsewhere at times: YES when it is known without a lock that
    // they are in its own store now; NO when that is not known.
    virtual bool keepsOwnStore() const { return false; }
    // The value stored under the key in this scope's own store, nothing else consulted.
    Orvex::Value ownValue(const Orvex::String& key) const;
    virtual Orvex::RefPtr<KPActionContext> parentContext() const;
    virtual void setParentContext(Orvex::RefPtr<KPActionContext>);

    virtual void removeAllAssets() { }
    virtual void removeUnusedAssets() { }
    // The end of a run: passed outward so that the outer scopes save themselves.
    virtual void performEnded();
    // Resets every value holder among the own values, then asks the parent.
    virtual void clearCachedData();

    // Reading by a compiled reference: the hot path of every task step.
    Orvex::Value valueForVariable(
        const KPVariableReference&, const Orvex::Value& defaultValue = {}, bool returnRawValue = true) const;
    // Reading by text (parsed on each call; plain names are looked up without parsing).
    Orvex::Value valueForVariable(const Orvex::String& name) const;
    Orvex::Value valueForVariable(const Orvex::String& name, const Orvex::Value& defaultValue) const;
    Orvex::Value valueForVariable(
        const Orvex::String& name, const Orvex::Value& defaultValue, Orvex::Array* callStack) const;
    Orvex::Value valueForVariable(const Orvex::String& name, const Orvex::Value& defaultValue, bool returnRawValue,
        Orvex::Array* callStack) const;
    // The resolver of one macro alternative; the allow-null and URL-encode flags have no effect here.
    Orvex::Value getMacroValueForVariable(const Orvex::String& name, bool isAllowNull, bool urlEncode,
        Orvex::Array* callStack, bool returnRawValue) const;
    Orvex::Value valueForPlainVariable(const Orvex::String& name, bool returnRawValue, Orvex::Array* callStack) const;

    // Expanding macros in text.
    Orvex::String expandMacro(const KPMacroText&, bool isAllowNull = true, bool urlEncode = false) const;
    // A text that is one macro giving a whole number from 0 to under 10^15 gives that number, without
    // its text; any other text is expanded into `expanded` (KPReferenceEvaluator::expandToWholeNumber).
    std::optional<double> expandMacroToWholeNumber(const KPMacroText&, Orvex::String& expanded) const;
    Orvex::String expandText(
        const Orvex::String& text, bool isAllowNull, bool urlEncode, Orvex::Array* callStack) const;
    Orvex::String expandMacro(const Orvex::String& text, bool isAllowNull, bool urlEncode) const;
    Orvex::String expandMacro(const Orvex::String& text, bool isAllowNull) const;
    Orvex::String expandMacro(const Orvex::String& text) const;
    // The expansion for names shown on screen (action and workflow display names): reads stored variable
    // values only and never starts I/O. A path may step only into dictionary entries and list or map
    // indexes; dynamic variables, other key reads and value holders (whose values load from stores,
    // files or the network) give nothing, so such a macro shows its default or empty text.
    Orvex::String expandMacroForDisplay(const Orvex::String& text) const;
    // The text of a value: a date by the date format language ("%%" pattern or "%" styles, an optional
    // time zone after the last "@"), a number through its printf-style format, anything else its
    // description; nil gives nil.
    Orvex::String description(const Orvex::Value&, const Orvex::String& format) const;
    using Orvex::Object::description;

    // Writing: assigns through the chain; never raises (failures are logged and the assignment dropped).
    void setValueForVariable(const KPVariableReference&, const Orvex::Value& value);
    void setValueForVariable(const Orvex::String& name, const Orvex::Value& value);
    void setValueForVariable(const Orvex::String& name, const Orvex::Value& value, Orvex::Array& callStack);
    // Predicates read a context's variables by key.
    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;

    // Dynamic variables: a provider object registered under a name; reading the name yields the
    // provider and paths after it are key reads on the provider.
    void addDynamicVariable(Orvex::Value provider, const Orvex::String& name);
    // Whether a context of the chain from this one computes the name.
    bool isDynamicVariable(const Orvex::String& name) const;
    Orvex::Value valueForDynamicVariable(const Orvex::String& name) const;
    // The context stack starts with the context where the lookup began.
    virtual Orvex::Value valueForDynamicVariable(const Orvex::String& name, Orvex::Array& contextStack) const;
    virtual void setValueForDynamicVariable(const Orvex::String& name, const Orvex::Value& value);
    // Whether assignments of the name are stored by this context.
    virtual bool isSupportedVariable(const Orvex::String& name) const;

    // Conditions, filters and dynamic choices (KPActionContextConditions.cpp). Macro values enter a
    // predicate as literals, never as predicate text.
    // An empty condition is true; one that does not parse or fails to evaluate is false and gives the
    // reason in `error`.
    bool checkCondition(const Orvex::String& predicate, Orvex::String* error = nullptr) const;
    Orvex::String preparePredicateExpression(const Orvex::String& text) const;
    // The elements for which the expression holds, in order; the list itself for an empty expression.
    // Throws Exception when the expression does not parse or fails to evaluate.
    static Orvex::RefPtr<Orvex::Array> filteredArray(
        Orvex::Array& list, const Orvex::String& expression, KPActionContext& context);
    // {"inP": the value of "$in", or the null object}.
    Orvex::RefPtr<Orvex::Dictionary> substitutionVariables() const;
    // Choices from the value of a choice task's "dynamicSource"; nil when it is no list, map, set or text.
    Orvex::RefPtr<Orvex::Array> choicesForTask(const Orvex::Value& task);
    Orvex::RefPtr<Orvex::Array> choicesForTask(const Orvex::Value& task, const Orvex::Array& arrayValue);
    Orvex::RefPtr<Orvex::Array> choicesForTask(const Orvex::Value& task, const Orvex::Dictionary& dictionaryValue);
    Orvex::RefPtr<Orvex::Array> choicesForTask(const Orvex::Value& task, const Orvex::Set& setValue);
    Orvex::RefPtr<Orvex::Array> choicesForTask(const Orvex::Value& task, const Orvex::String& textValue);
    Orvex::RefPtr<KPChoice> choiceForTask(const Orvex::Value& task, const Orvex::Value& dataSourceValue);
    static Orvex::RefPtr<Orvex::Array> sortChoices(const Orvex::Array& choices);

    // Modification times, in whole seconds since 1970; 0 when not recorded anywhere in the chain.
    int64_t timestampForVariable(const Orvex::String& name) const;
    void registerModificationForVariable(const Orvex::String& name);
    virtual bool trackVariableModifications() const { return false; }
    virtual void logError(const Orvex::String& text);

    // Listing and types.
    virtual Orvex::RefPtr<Orvex::Array> listVariables() const;
    static Orvex::RefPtr<Orvex::Array> excludeInternalVariables(const Orvex::Array&);
    virtual Orvex::RefPtr<KPVariableClass> variableType(const Orvex::String& name) const;
    static const Orvex::ClassInfo* unifiedClassOfValue(const Orvex::Value&);
    static Orvex::RefPtr<Orvex::Set> systemVariables();
    static Orvex::RefPtr<Orvex::Set> selfVariables();
    static bool isSelfVariable(const Orvex::String& name);

    // Names and references.
    static Orvex::String prefixForVariable(const Orvex::String& name);
    static Orvex::String variableForIndexedVariable(const Orvex::String& name);
    static Orvex::String indexForIndexedVariable(const Orvex::String& name);
    static Orvex::String rootVariable(const Orvex::String& reference);
    static std::vector<Orvex::String> splitVariables(const Orvex::String& path);
    static Orvex::String macroForVariable(const Orvex::String& name);
    static Orvex::String variableForMacro(const Orvex::String& text);
    // The root names of the macros in the text; nil when it has none.
    static Orvex::RefPtr<Orvex::Set> listVariablesForMacro(const Orvex::String& text);
    // A JSON object, or one entry per line ("key=value", "key(value)" or the line as both).
    static Orvex::RefPtr<Orvex::Dictionary> textToDictionary(const Orvex::String& text);

    // Copies and maintenance.
    Orvex::RefPtr<Orvex::Object> clone() const override;
    void copyVariablesFrom(const KPActionContext&);
    void clearVariables();
    void initValueHolders();
    void initValueHolders(const Orvex::String& name, KPActionContext* context);
    // Visits each listed variable with its raw value, then every list element ("%@[%d]") and map entry
    // ("%@[%@]") below it; the visitor answers NO to stop the whole walk.
    using Visitor = std::function<bool(const Orvex::String& name, const Orvex::Value& value)>;
    void iterateVariables(const Visitor&) const;
    bool iterateVariables(const Visitor&, const Orvex::String& name) const;
    // What is stored for a value: images become image holders bound to this context, media items and
    // collections their holders; lists and maps are made mutable and transformed element by element.
    Orvex::Value transformPlainValue(const Orvex::Value&);
    Orvex::RefPtr<KPActionContextDictionary> dictionary();
    static Orvex::RefPtr<KPActionContext> localizationContext();
    // Binds (or, with null, unbinds) every value holder inside the value, at any depth.
    static void bindValueHolders(const Orvex::Value&, KPActionContext*);

    // Persistence.
    // How many times a write of variables is tried while another process holds the store past its busy
    // timeout (overlapping runs of one action), before the changes are left for a later write.
    static constexpr int storeAttempts = 3;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Writes the stored form under the key of the contexts' suite, merged with what another process may
    // have written there since, in one transaction of the suite: the variables this process assigned
    // since it loaded (or last wrote) replace or remove theirs, every other variable keeps the suite's.
    // A busy suite is tried `storeAttempts` times; after that the changes stay marked for the next write.
    void storeMergedToUserDefaults(const Orvex::String& key);
    // Makes this scope what another process stored for it (the variables and times of its stored form),
    // with the variables this process assigned since it loaded (or last wrote) them set over it, in one
    // step under the scope's lock: the form to write next, which then has no changes. Answers the names
    // it carried over, to be marked again (`markVariablesChanged`) when that write fails.
    std::vector<Orvex::String> adoptStoredVariables(const Orvex::Dictionary& variables, const Orvex::Dictionary* timestamps);
    void markVariablesChanged(const std::vector<Orvex::String>& names);
    // Counts every variable as assigned by this process (a store migrated from a legacy file).
    void markAllVariablesChanged();
    void storeToFile(const Orvex::String& path) const;
    // The app-group suite "group.61lanterns.orvex.actionContext" of the family and system scopes.
    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();
    static void synchronize();

    // Something that decides which scopes serve a name changed (a parent, a family, the system context,
    // a provider): every context resolves its chain again at its next lookup.
    static void invalidateScopes();
    static uint64_t scopeGeneration() { return s_scopeGeneration.load(std::memory_order_acquire); }

    // The scope that stores assignments of names with the kind's prefix.
    virtual ScopeKind servedScope() const { return ScopeKind::Unprefixed; }
    // Whether this context itself (not its chain) computes the name.
    virtual bool computesVariable(const Orvex::String& name) const;
    // Whether the context has any provider of computed variables: most have none.
    bool hasDynamicVariables() const { return m_dynamicKinds.load(std::memory_order_acquire); }
    // Whether this context may compute names with the kind's prefix (so that lookups of other kinds
    // need not ask it).
    virtual bool mayComputeVariables(ScopeKind) const;
    // For a kind it may compute: the names it may compute, one bit per name (`computedNameBit` of its
    // hash), or every bit when it may compute any. A lookup asks it only for a name whose bit is set.
    virtual uint64_t computedNameSummary(ScopeKind) const { return ~uint64_t(0); }
    static uint64_t computedNameBit(size_t hash) { return KPVariableStore::summaryBitOf(hash); }

protected:
    // What a kind adds to the base listing before internal names are filtered out.
    virtual void addListedVariables(Orvex::Array&) const { }
    // Told after every assignment sent to this context, with the name as written.
    virtual void didAssignVariable(const Orvex::String&) { }

    // A run's scope: its store is read without a lock by the thread that owns it. Other threads take
    // the lock, and writes always do, so another thread may read while the owner runs.
    struct OwnedByOneThread { };
    explicit KPActionContext(OwnedByOneThread);
    void setOwnerThread(std::thread::id);
    [[gnu::always_inline]] bool isOwnedByCurrentThread() const
    {
        return m_ownerThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // A family keeps its variables in another context's store (variablesOwner).
    void setRedirectsStore() { m_redirectsStore = true; }
    std::recursive_mutex& variablesLock() const { return m_variablesLock; }
    // A write of this scope's own store that is no assignment (no scope routing, no dirty flag): for a
    // kind's own bookkeeping names.
    void setOwnValue(const Orvex::String& key, const Orvex::Value&);

private:
    friend class KPContextSource;
    friend class KPScopeChain;

    // Writing (KPActionContextWriting.cpp).
    void assign(const KPVariableReference&, const Orvex::Value&, KPResolution&);
    // A name without index or path: stored by the scope that serves its prefix, or computed.
    void assignVariable(const KPAssignmentTarget&, const Orvex::Value&, KPContextSource&);
    // `owned`: the calling thread owns this scope (its own run), which it then changes without a lock.
    void storeVariable(const Orvex::String& key, Orvex::Value, bool owned);
    void storeIndexed(const KPVariableReference&, const Orvex::Value&, KPActionContext* serving, KPResolution&);
    void storeDotted(const KPVariableReference&, const Orvex::Value&, KPResolution&);
    void noteStored(const Orvex::String& name);
    // Finds the value a container reference reads and, when it lies in a store along lists and maps,
    // the containers on the way to it.
    void locate(const KPVariableReference&, KPLocatedValue&, KPResolution&) const;
    template<typename Change> static bool changeInStore(KPLocatedValue&, const Change&);

    // The resolved chain from this context outward, made again when the scope generation moved.
    Orvex::RefPtr<KPScopeChain> scopeChain() const;
    // The same kept by a run's scope for the thread that owns it (inline in KPActionContextResolution.h).
    inline const KPScopeChain& ownedScopeChain() const;
    void resolveOwnedScopeChain() const;

    // Runs the function on the store that holds this scope's variables, under its lock unless this
    // thread owns it.
    template<typename Function> auto withStore(const Function&) const;
    template<typename Function> auto withStoreForWriting(const Function&);

    static inline std::atomic<uint64_t> s_scopeGeneration { 1 };

    mutable std::recursive_mutex m_variablesLock;
    KPVariableStore m_store;
    bool m_ownedByOneThread { false };
    bool m_redirectsStore { false };
    std::atomic<std::thread::id> m_ownerThread;
    mutable std::mutex m_stateLock;
    Orvex::RefPtr<Orvex::Dictionary> m_dynamicVariables;
    // Written under m_stateLock, read without it: most contexts compute nothing, and every lookup asks.
    std::atomic<uint8_t> m_dynamicKinds { 0 };
    Orvex::RefPtr<Orvex::Dictionary> m_variableTimestamps;
    Orvex::RefPtr<KPActionContext> m_parentContext;
    mutable Orvex::RefPtr<KPScopeChain> m_chain;
    std::atomic<bool> m_dirty { false };
};
