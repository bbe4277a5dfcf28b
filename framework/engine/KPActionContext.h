#pragma once

#include "engine/KPActionContextConstants.h"
#include "model/KPSerializable.h"
#include "runtime/Value.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace Orvex {
class Array;
class Dictionary;
class Set;
class UserDefaults;
} // namespace Orvex

class KPActionContextDictionary;
class KPChoice;
class KPVariableClass;

// A scope of workflow variables. Contexts form a chain from the innermost scope outward (a run, the
// action's "a:" names, the family's "f:" names, the process-wide "s:" names); reads walk outward to the
// first scope that holds a name, assignments go to the scope that serves the name's prefix.
//
// This class holds the variable store, dynamic (computed) variables, modification times, the dirty
// flag and the stored form; the reference language (reading, macro expansion, assignment) lives in
// KPActionContextReading.cpp, KPActionContextExpansion.cpp and KPActionContextWriting.cpp.
//
// Locking: the variables dictionary is guarded by its recursive lock; callers that walk it hold a
// `LockedVariables` while they do. Lists and maps inside variables are changed in place (indexed and
// dotted assignments) under the lock of the scope that stores them; reading their elements takes no
// lock. Modification times, the dirty flag and the parent have locks or atomics of their own.
class KPActionContext : public Orvex::Object, public KPSerializable {
    ORVEX_OBJECT(KPActionContext, Orvex::Object)
public:
    // A fresh context whose only variable is "$uid", a new UUID.
    KPActionContext();
    ~KPActionContext() override;

    // The variable store, keyed by the full name as written (a:count, total), and its lock.
    Orvex::RefPtr<Orvex::Dictionary> variables() const;
    Orvex::RefPtr<Orvex::Dictionary> mutableVariables() const;
    std::recursive_mutex& variablesLock() const;
    // Takes the dictionary as it is when mutable, else a mutable copy; nil gives an empty store.
    void setVariables(Orvex::RefPtr<Orvex::Dictionary>);
    // A copy of the recorded modification times, or nil when none was ever recorded.
    Orvex::RefPtr<Orvex::Dictionary> variableTimestamps() const;
    void setVariableTimestamps(Orvex::RefPtr<Orvex::Dictionary>);
    // The flag follows the store: a family's flag is its managed context's.
    bool dirty() const;
    void setDirty(bool);
    // The context whose dictionary holds this scope's variables: this one, or a family's shared one.
    virtual Orvex::RefPtr<KPActionContext> variablesOwner() const;

    // The variables held under their lock, the owner resolved once (a family's owner is looked up in a
    // cache with a lock of its own, which must not be taken while a variables lock is held).
    class LockedVariables {
    public:
        explicit LockedVariables(const KPActionContext&);
        ~LockedVariables();
        Orvex::Dictionary* operator->() const { return m_variables.get(); }
        Orvex::Dictionary& operator*() const { return *m_variables; }
        LockedVariables(const LockedVariables&) = delete;
        LockedVariables& operator=(const LockedVariables&) = delete;

    private:
        Orvex::RefPtr<KPActionContext> m_owner;
        std::unique_lock<std::recursive_mutex> m_lock;
        Orvex::RefPtr<Orvex::Dictionary> m_variables;
    };
    virtual Orvex::RefPtr<KPActionContext> parentContext() const;
    virtual void setParentContext(Orvex::RefPtr<KPActionContext>);

    virtual void removeAllAssets() { }
    virtual void removeUnusedAssets() { }
    // The end of a run: passed outward so that the outer scopes save themselves.
    virtual void performEnded();
    // Resets every value holder among the own values, then asks the parent.
    virtual void clearCachedData();

    // Reading (the reference language).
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
    virtual void setValueForVariable(const Orvex::String& name, const Orvex::Value& value);
    void setValueForVariable(const Orvex::String& name, const Orvex::Value& value, Orvex::Array& callStack);
    void setValueForPlainVariable(const Orvex::String& name, const Orvex::Value& value, Orvex::Array& callStack);
    // Predicates read a context's variables by key.
    Orvex::Value valueForUndefinedKey(const Orvex::String& key) const override;

    // Dynamic variables: a provider object registered under a name; reading the name yields the
    // provider and paths after it are key reads on the provider.
    void addDynamicVariable(Orvex::Value provider, const Orvex::String& name);
    virtual bool isDynamicVariable(const Orvex::String& name) const;
    Orvex::Value valueForDynamicVariable(const Orvex::String& name) const;
    // The context stack starts with the context where the lookup began.
    virtual Orvex::Value valueForDynamicVariable(const Orvex::String& name, Orvex::Array& contextStack) const;
    virtual void setValueForDynamicVariable(const Orvex::String& name, const Orvex::Value& value);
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
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // Writes the stored form under the key of the contexts' suite, merged with what another process may
    // have written there since: the variables this process assigned since it loaded (or last wrote)
    // replace or remove theirs, every other variable keeps the suite's value.
    void storeMergedToUserDefaults(const Orvex::String& key);
    // Counts every variable as assigned by this process (a store migrated from a legacy file).
    void markAllVariablesChanged();
    void storeToFile(const Orvex::String& path) const;
    // The app-group suite "group.61lanterns.orvex.actionContext" of the family and system scopes.
    static Orvex::RefPtr<Orvex::UserDefaults> userDefaults();
    static void synchronize();

protected:
    enum class ReadMode { Full, Display };
    // What a kind adds to the base listing before internal names are filtered out.
    virtual void addListedVariables(Orvex::Array&) const { }

private:
    Orvex::Value readVariable(const Orvex::String& name, const Orvex::Value& defaultValue, bool returnRawValue,
        Orvex::Array& callStack, ReadMode) const;
    Orvex::Value readAlternative(const Orvex::String& alternative, const Orvex::Value& defaultValue,
        bool returnRawValue, Orvex::Array& callStack, ReadMode) const;
    Orvex::Value readPlainVariable(
        const Orvex::String& name, bool returnRawValue, Orvex::Array& callStack, ReadMode) const;
    Orvex::Value readMacroAlternative(
        const Orvex::String& name, Orvex::Array& callStack, bool returnRawValue, ReadMode) const;
    Orvex::Value readKey(const Orvex::Value& target, const Orvex::String& key, ReadMode) const;
    // One step of a key path after the variable `first`: a key, or a key with a list index.
    Orvex::Value readSegment(const Orvex::Value&, const Orvex::String& segment, const Orvex::String& first,
        bool returnRawValue, Orvex::Array& callStack, ReadMode) const;
    Orvex::Value indexValue(const Orvex::Value& target, const Orvex::String& index, bool returnRawValue,
        Orvex::Array& callStack, ReadMode) const;
    Orvex::Value indexList(const Orvex::Array&, const Orvex::String& index, Orvex::Array& callStack, ReadMode) const;
    Orvex::Value indexMap(
        const Orvex::Dictionary&, const Orvex::String& index, Orvex::Array& callStack, ReadMode) const;
    Orvex::Value indexKey(const Orvex::String& index, Orvex::Array& callStack, ReadMode) const;
    const KPActionContext* lastContextOnStack(const Orvex::Array& callStack) const;
    Orvex::String expand(
        const Orvex::String& text, bool isAllowNull, bool urlEncode, Orvex::Array& callStack, ReadMode) const;
    Orvex::String expandOneMacro(
        const Orvex::String& macroText, bool isAllowNull, bool urlEncode, Orvex::Array& callStack, ReadMode) const;
    Orvex::String describe(const Orvex::Value&, const Orvex::String& format, ReadMode) const;
    void storeWithIndex(const Orvex::String& name, const Orvex::Value& value, Orvex::Array& callStack);
    void storeWithoutIndex(const Orvex::String& name, const Orvex::Value& value, Orvex::Array& callStack);
    void noteStored(const Orvex::String& name);
    // The first context from this one outward that stores the name, or this one.
    Orvex::RefPtr<KPActionContext> scopeServing(const Orvex::String& name);

    mutable std::recursive_mutex m_variablesLock;
    Orvex::RefPtr<Orvex::Dictionary> m_variables;
    mutable std::mutex m_stateLock;
    Orvex::RefPtr<Orvex::Dictionary> m_dynamicVariables;
    Orvex::RefPtr<Orvex::Dictionary> m_variableTimestamps;
    Orvex::RefPtr<KPActionContext> m_parentContext;
    std::atomic<bool> m_dirty { false };
    // The variables assigned since the store was loaded or last merged into the suite.
    std::vector<Orvex::String> m_changedNames;
};
