// Assigning variable references: the scope that stores a name, plain, indexed and dotted stores, and
// the copy-on-write change of lists and maps inside variables.

#include "engine/KPActionContext.h"

#include "engine/KPActionContextResolution.h"
#include "model/NSObjectSafeSetValue.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include <array>

using namespace Orvex;

namespace {

// A change that finds its variable changed by another thread since it was read starts again, at most
// this many times.
constexpr int maximumAttempts = 8;

// The engine sets its own variables by name at every run ("$actionUID", "$uid", "$actionPerformType"):
// the names a thread set last keep their compiled references, which are immutable and shared.
thread_local bool t_recentNamesGone = false;

// Compiles a name, or returns the reference this thread compiled for it recently. No lock is
// needed, as each thread has its own eight entries.
RefPtr<KPVariableReference> compiledName(const String& name)
{
    struct Recent {
        String name;
        RefPtr<KPVariableReference> reference;
    };
    struct RecentNames {
        std::array<Recent, 8> entries;
        size_t next { 0 };
        // What the thread's last destructors set is compiled afresh.
        ~RecentNames() { t_recentNamesGone = true; }
    };
    // The flag is a plain bool without a destructor, so it can still be read after the thread's
    // entries are destroyed; touching `recent` then would use a dead object.
    if (t_recentNamesGone) [[unlikely]]
        return KPVariableReference::compile(name);
    thread_local RecentNames recent;
    for (const auto& entry : recent.entries) {
        // An unused entry has an empty name too, so the reference is tested first.
        if (entry.reference && entry.name == name)
            return entry.reference;
    }
    auto reference = KPVariableReference::compile(name);
    recent.entries[recent.next] = { name, reference };
    // Replacement goes round in order of compilation, and a hit does not move an entry: the ninth
    // distinct name overwrites the first, even if that one was just used.
    recent.next = (recent.next + 1) % recent.entries.size();
    return reference;
}

// Lists and maps are stored as mutable copies of the ones given, so that no variable holds a container
// that its caller (or another variable, or the container itself) still changes; a list or map that the
// transformation made anew is already one.
Value storedForm(const Value& given, const Value& transformed)
{
    // A different object means the transformation built a new one, so it needs no second copy. The
    // same object coming back is still the caller's, and a list or map is then copied.
    if (transformed.object() != given.object())
        return transformed;
    if (auto* array = transformed.asArray())
        return array->mutableCopy();
    if (auto* dictionary = transformed.asDictionary())
        return dictionary->mutableCopy();
    return transformed;
}

// The copy is shallow and keeps the mutability of the original. Its children are now held by both
// containers, which is why changeInStore copies everything below a copy. The value must be a list
// or a map.
Value copyOfContainer(const Value& container)
{
    if (auto* array = container.asArray())
        return Array::create(array->items(), array->isMutable());
    auto* dictionary = container.asDictionary();
    return Dictionary::createWithDistinctKeys(dictionary->entries(), dictionary->isMutable());
}

void placeChild(const Value& parent, const KPLocatedValue::Step& step, const Value& child)
{
    if (step.isPosition)
        parent.asArray()->replace(step.position, child);
    else
        parent.asDictionary()->set(step.key, child);
}

bool isContainer(const Value& value)
{
    return value.asArray() || value.asDictionary();
}

} // namespace

// Applies a change to the last located node while holding access to the owner's store. It needs a
// Found result with an owner, and a list or map in every node. False means that nothing was
// changed and the caller must locate again.
template<typename Change> bool KPActionContext::changeInStore(KPLocatedValue& located, const Change& change)
{
    return located.owner->withStoreForWriting([&](KPVariableStore& store) {
        Value* slot = store.slotForChange(located.rootKey);
        // Comparing the root is enough to notice another writer that comes through here: while
        // `located` holds the root, that writer counts more than two holders, copies the root and
        // puts the copy in the slot, so the identity differs.
        if (!slot || !slot->isObject() || slot->object() != located.nodes.front().object())
            return false;
        // Each container is held by its parent (or the store) and by `located`; one held by anybody
        // else is copied, and so is everything below a copy.
        bool copied = false;
        Value parent;
        for (size_t i = 0; i < located.nodes.size(); ++i) {
            const Value& node = located.nodes[i];
            Value current;
            // The two holders are the slot or parent and `located.nodes`. A further Value kept by
            // a caller would force a copy. Take a map holding a list: if a reader holds the list,
            // the map stays and only the list is copied; if the reader holds the map, both are
            // copied.
            if (!copied && node.object()->hasRefCount(2)) {
                current = node;
            } else {
                current = copyOfContainer(node);
                copied = true;
                // The copy replaces the original at once, in the slot or in the parent, which by
                // now is itself private to the store or a fresh copy.
                if (i == 0)
                    *slot = current;
                else
                    placeChild(parent, located.steps[i - 1], current);
            }
            parent = std::move(current);
        }
        change(parent);
        return true;
    });
}

// Exceptions end here in the log, so a caller does not learn that an assignment failed, and
// didAssignVariable runs in either case.
void KPActionContext::setValueForVariable(const KPVariableReference& reference, const Value& value)
{
    try {
        const auto& target = reference.target();
        if (target.kind == KPAssignmentTarget::Kind::Variable && !target.isPath) {
            // A name without index or path needs the chain alone, not an evaluator over it.
            KPContextSource source(*this);
            assignVariable(target, value, source);
        } else {
            KPResolution resolution(*this);
            assign(reference, value, resolution);
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    } catch (const std::exception& exception) {
        Log::exception(exception);
    }
    didAssignVariable(reference.text());
}

void KPActionContext::setValueForVariable(const String& name, const Value& value)
{
    setValueForVariable(*compiledName(name), value);
}

// Unlike the other overloads, this one lets exceptions through to the caller and does not call
// didAssignVariable. The evaluator starts from the given call stack, so names already being
// resolved are known to it.
void KPActionContext::setValueForVariable(const String& name, const Value& value, Array& callStack)
{
    KPResolution resolution(*this);
    resolution.evaluator.seed(&callStack);
    assign(*compiledName(name), value, resolution);
}

namespace {

// What a plain write stores: empty text removes the variable.
Value storedOrRemoved(const Value& value)
{
    // Only text is tested; an empty list or map is stored like any other value.
    return value.isString() && value.stringView().empty() ? Value() : value;
}

} // namespace

// Sorts the assignment by the shape of its target. The order matters: dotted and path targets are
// dealt with first, so that what remains below is a plain name or a name with an index, for which
// the chain gives the storing scope.
void KPActionContext::assign(const KPVariableReference& reference, const Value& value, KPResolution& resolution)
{
    using Kind = KPAssignmentTarget::Kind;
    const auto& target = reference.target();
    if (target.kind == Kind::Void)
        return;
    Value stored = storedOrRemoved(value);
    if (target.kind == Kind::Dotted) {
        storeDotted(reference, stored, resolution);
        return;
    }
    if (target.isPath) {
        // With no serving scope, storeIndexed changes only what the path already reaches and makes
        // no new variable.
        storeIndexed(reference, stored, nullptr, resolution);
        return;
    }
    if (target.kind == Kind::Variable) {
        // The value goes on as given, since assignVariable turns empty text into a removal only
        // after it has ruled out a computed variable, which receives the text itself.
        assignVariable(target, value, resolution.source);
        return;
    }
    if (resolution.source.computesVariable(target.name, target.scope)) {
        setValueForDynamicVariable(target.name, value);
        return;
    }
    // A name whose prefix no scope of the chain serves is not stored.
    const auto& chain = resolution.source.chain();
    int serving = chain.serving(target.scope);
    if (serving < 0)
        return;
    KPActionContext& scope = chain.mutableContext(static_cast<size_t>(serving));
    // An outer scope stays alive while it stores, whatever the store's values do to the chain.
    RefPtr<KPActionContext> outer = &scope != this ? &scope : nullptr;
    storeIndexed(reference, stored, &scope, resolution);
}

// Stores a plain name in the scope that serves its kind, unless a context of the chain computes
// it. The source must start at this context, because `ownsStart` is taken to speak of this
// context's store.
void KPActionContext::assignVariable(const KPAssignmentTarget& target, const Value& value, KPContextSource& source)
{
    const auto& chain = source.chain();
    if (chain.computingPosition(target.scope, target.name) >= 0) {
        setValueForDynamicVariable(target.name, value);
        return;
    }
    // A name whose prefix no scope of the chain serves is not stored.
    int serving = chain.serving(target.scope);
    if (serving < 0)
        return;
    KPActionContext& scope = chain.mutableContext(static_cast<size_t>(serving));
    // An outer scope stays alive while it stores, whatever the store's values do to the chain.
    RefPtr<KPActionContext> outer = &scope != this ? &scope : nullptr;
    // Only the start's store may be written without asking again who owns it; for an outer scope
    // the flag is false and withStoreForWriting decides about the lock.
    scope.storeVariable(target.key, storedOrRemoved(value), &scope == this && source.ownsStart());
    scope.noteStored(target.name);
}

// Replaces one variable and rebinds the value holders of the old and new values. `owned` promises
// that the current thread owns m_store, which is then written directly, with neither lock nor
// redirection.
void KPActionContext::storeVariable(const String& key, Value value, bool owned)
{
    // Only objects may hold value holders to bind; any other value moves into the store.
    bool isObject = value.isObject();
    if (isObject)
        value = storedForm(value, transformPlainValue(value));
    // The value is moved into the store below, so a second handle is kept for binding its holders
    // afterwards.
    Value given = isObject ? value : Value();
    Value previous = owned ? m_store.exchange(key, std::move(value))
                           : withStoreForWriting([&](KPVariableStore& store) { return store.exchange(key, std::move(value)); });
    // The old value is released first: a holder found in both the old and the new value then ends
    // up bound to this context and not to null.
    if (previous.isObject())
        bindValueHolders(previous, nullptr);
    if (isObject)
        bindValueHolders(given, this);
}

// Marks the context as changed after a store. A context with its own store writes the flag only if
// it is not set yet, so repeated assignments do not keep writing to the shared atomic.
void KPActionContext::noteStored(const String& name)
{
    if (m_redirectsStore)
        setDirty(true);
    else if (!m_dirty.load(std::memory_order_relaxed))
        m_dirty.store(true, std::memory_order_relaxed);
    if (trackVariableModifications())
        registerModificationForVariable(name);
}

// Follows a reference from its root variable to the value it names, noting each container and step
// so that changeInStore can repeat the way. Unset means nothing is there, Found that every step
// was a map key or list position, Opaque that the evaluator had to read the value as a whole.
void KPActionContext::locate(const KPVariableReference& reference, KPLocatedValue& located, KPResolution& resolution) const
{
    using State = KPLocatedValue::State;
    located = {};
    // Drops the steps but leaves `owner` and `rootKey` as they are: an opaque value reached from a
    // stored variable still names the store to lock and mark. Before the root is looked up both
    // are empty.
    auto readAsItIs = [&] {
        located.nodes.clear();
        located.steps.clear();
        located.value = resolution.evaluator.read(reference, {}, true);
        located.state = located.value ? State::Opaque : State::Unset;
    };
    if (reference.isVoid() || reference.alternatives().size() != 1)
        return readAsItIs();
    const auto& path = reference.alternatives().front();
    if (path.isEmpty || path.indirect)
        return readAsItIs();
    if (path.hasIndex && resolution.source.computesVariable(path.name, path.scope))
        return readAsItIs();
    const KPActionContext* owner = nullptr;
    Value root = resolution.source.lookUp(path.root, path.key, path.scope, false, &owner);
    if (!root)
        return;
    // A value without an owner was computed, so there is no slot in which a copy could be placed.
    if (!owner)
        return readAsItIs();
    located.owner = const_cast<KPActionContext*>(owner);
    located.rootKey = path.key;
    located.nodes.push_back(std::move(root));

    // Each step answers false when it is not a map key or list position; a step that finds nothing
    // leaves the state Unset.
    auto keyStep = [&](const String& key) {
        auto* dictionary = located.nodes.back().asDictionary();
        // A key with this prefix is not taken as a map entry; the evaluator reads the whole
        // reference instead.
        if (!dictionary || key.startsWith(OWN_VAR_PREFIX))
            return false;
        KPLocatedValue::Step step;
        step.key = key;
        located.nodes.push_back(dictionary->get(key));
        located.steps.push_back(std::move(step));
        return true;
    };
    auto indexStep = [&](const KPReferenceIndex& index) {
        const Value& node = located.nodes.back();
        KPLocatedValue::Step step;
        Value child;
        if (auto* array = node.asArray()) {
            std::optional<int64_t> position;
            if (index.isNumber) {
                position = index.number;
            } else if (!index.isKeyValue) {
                Value named = index.named ? resolution.evaluator.read(*index.named, {}, false) : Value();
                if (named)
                    position = KPReferenceEvaluator::positionOf(named);
            } else {
                return false;
            }
            // A position outside the list leaves the child empty, which ends the walk as Unset. In
            // a list of three, 0 to 2 are found, while 3 and -1 are not.
            if (position && *position >= 0 && static_cast<uint64_t>(*position) < array->count()) {
                step.isPosition = true;
                step.position = static_cast<size_t>(*position);
                child = array->at(step.position);
            }
        } else if (auto* dictionary = node.asDictionary()) {
            Value key = resolution.evaluator.indexKey(index);
            if (key) {
                child = dictionary->get(key);
                step.key = key;
                if (!child) {
                    String keyText = key.description();
                    // When the direct lookup fails, a key also matches by its description, so the
                    // text "5" finds an entry whose key is described as "5". The entry's own key
                    // goes into the step, so that a copied child later replaces this entry and
                    // does not add another.
                    for (const auto& [entryKey, entry] : dictionary->entries()) {
                        if (entryKey.isEqual(key) || entryKey.description() == keyText) {
                            child = entry;
                            step.key = entryKey;
                            break;
                        }
                    }
                }
            }
        } else {
            return false;
        }
        // `node` refers into this vector and the push may move its elements, so it comes after the
        // last use of `node`.
        located.nodes.push_back(std::move(child));
        located.steps.push_back(std::move(step));
        return true;
    };

    // The root's own index comes first, then the segments, until a step is not structural or finds
    // nothing. An index 0 followed by one segment `address` gives three nodes and two steps.
    bool structural = !path.hasIndex || indexStep(path.index);
    for (size_t i = 0; structural && located.nodes.back() && i < path.segments.size(); ++i) {
        const auto& segment = path.segments[i];
        if (segment.hasIndex) {
            // A segment with both a key and an index takes two steps; one without a key takes the
            // index step alone.
            structural = segment.key.isEmpty() || keyStep(segment.key);
            if (structural && located.nodes.back())
                structural = indexStep(segment.index);
        } else {
            structural = keyStep(segment.key);
        }
    }
    if (!structural)
        return readAsItIs();
    if (!located.nodes.back()) {
        located.state = State::Unset;
        return;
    }
    located.state = State::Found;
}

// Stores a value at an index of a list, map or other object. `serving` is the scope in which a map
// may be made for an unset variable, or null for a path. The work is optimistic: the place is
// located without keeping the store locked, and a lost race starts a new attempt.
void KPActionContext::storeIndexed(
    const KPVariableReference& reference, const Value& value, KPActionContext* serving, KPResolution& resolution)
{
    using State = KPLocatedValue::State;
    const auto& target = reference.target();
    const auto& index = target.index;
    Value transformed = storedForm(value, transformPlainValue(value));

    auto mapKey = [&]() -> Value {
        if (index.isLiteral)
            return index.literal;
        Value named = index.named ? resolution.evaluator.read(*index.named, {}, true) : Value();
        if (!named)
            throw Exception(Exception::invalidArgument, format("No key for the map variable %@", { target.name }));
        return named.description();
    };
    // Finds the position by number, by searching the list for the value a bracketed name reads, or
    // by reading a name as a position. If the bracketed name reads b, the list a, b, c gives 1. No
    // position means nothing is stored.
    auto listPosition = [&](const Array& list) -> std::optional<int64_t> {
        if (index.isNumber)
            return index.number;
        if (index.bracketedName) {
            Value wanted = resolution.evaluator.read(*index.bracketedName, {}, true);
            int32_t found = wanted ? list.indexOf(wanted) : -1;
            return found >= 0 ? std::optional<int64_t>(found) : std::nullopt;
        }
        Value named = index.named ? resolution.evaluator.read(*index.named, {}, true) : Value();
        return named ? KPReferenceEvaluator::positionOf(named) : std::nullopt;
    };

    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        // Located afresh for each attempt, since the nodes of a failed one no longer match the
        // store.
        KPLocatedValue located;
        locate(*target.container, located, resolution);
        KPActionContext* owner = located.owner ? located.owner : serving;

        if (located.state == State::Unset) {
            // An unset variable becomes a map; a path names no variable to make.
            if (!serving)
                return;
            Value key = mapKey();
            auto map = Dictionary::create();
            map->set(key, transformed);
            bool made = serving->withStoreForWriting([&](KPVariableStore& store) {
                // The variable was found unset before the store was entered, so it is looked for
                // again here. If another thread has made it meanwhile, the next attempt changes
                // that value and does not overwrite it.
                if (store.find(target.key))
                    return false;
                store.set(target.key, map);
                return true;
            });
            if (!made)
                continue;
            bindValueHolders(transformed, serving);
            serving->noteStored(target.name);
            return;
        }

        // After a structural walk the container is the last node; `value` is filled only where the
        // evaluator read the reference whole.
        const Value& container = located.state == State::Found ? located.nodes.back() : located.value;
        std::optional<size_t> position;
        Value key;
        if (auto* list = container.asArray(); list && list->isMutable()) {
            auto wanted = listPosition(*list);
            // A list never grows through an index.
            if (!wanted || *wanted < 0 || static_cast<uint64_t>(*wanted) >= list->count())
                return;
            position = static_cast<size_t>(*wanted);
        } else {
            key = mapKey();
            auto* dictionary = container.asDictionary();
            // Plain values and immutable lists and maps are refused here. Objects that are neither
            // list nor map pass, and take the key through setValueForKey.
            if (!container.isObject() || container.asArray() || (dictionary && !dictionary->isMutable()))
                raiseUndefinedKey(container, key.string());
        }

        Value previous;
        // Works on `leaf`, not on `container`, because changeInStore may hand over a fresh copy in
        // its place.
        auto change = [&](const Value& leaf) {
            if (auto* list = leaf.asArray()) {
                // The position was chosen before the store was entered, so its range is tested
                // again.
                if (*position >= list->count())
                    return;
                previous = list->at(*position);
                // An empty value, which is what empty text has become, takes the item out: storing
                // "" at 1 of a, b, c leaves a, c.
                if (transformed)
                    list->replace(*position, transformed);
                else
                    list->remove(*position);
            } else if (auto* dictionary = leaf.asDictionary()) {
                previous = dictionary->get(key);
                dictionary->set(key, transformed);
            } else {
                leaf.setValueForKey(transformed, key.string());
            }
        };
        if (located.state == State::Found && isContainer(container)) {
            if (!changeInStore(located, change))
                continue;
        } else if (owner) {
            // Anything not reached as a list or map by steps alone is changed in place, without
            // copies, so other holders of the object see the change.
            owner->withStoreForWriting([&](KPVariableStore& store) {
                store.markChanged(located.rootKey);
                change(container);
            });
        } else {
            change(container);
        }
        // As in storeVariable, the replaced value is unbound before the new one is bound, in case
        // a holder is in both.
        bindValueHolders(previous, nullptr);
        bindValueHolders(transformed, owner ? owner : this);
        if (owner)
            owner->noteStored(target.name);
        // A path may end in another scope's store, or in none when its value is computed; this
        // context is then noted as changed as well.
        if (target.isPath && owner != this)
            noteStored(target.name);
        return;
    }
    // Reached only when every attempt lost its race; all other outcomes return or throw inside the
    // loop.
    throw Exception(VARIABLE_UPDATE_EXCEPTION, format("Unable to update variable: %@", { target.name }));
}

// Sets the last key of a dotted reference on the object that the part before it names. If that
// part has no value, the assignment is dropped without an error, as no containers are made on the
// way.
void KPActionContext::storeDotted(const KPVariableReference& reference, const Value& value, KPResolution& resolution)
{
    using State = KPLocatedValue::State;
    const auto& target = reference.target();
    Value transformed = storedForm(value, transformPlainValue(value));
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        KPLocatedValue located;
        locate(*target.container, located, resolution);
        if (located.state == State::Unset)
            return;
        const Value& object = located.state == State::Found ? located.nodes.back() : located.value;
        if (!object.isObject())
            throw Exception(VARIABLE_UPDATE_EXCEPTION, format("Unable to update variable: %@", { target.name }));
        String error;
        // The setter reports failure as text, not by throwing; the text is kept outside the lambda
        // so that it can be logged after the store is released.
        auto change = [&](const Value& leaf) { error = NSObjectSafeSetValue::safeSetValue(leaf, transformed, target.lastKey); };
        // Only a map reached by steps alone is copied when shared; a list goes the in-place way
        // here, unlike in storeIndexed.
        if (located.state == State::Found && object.asDictionary()) {
            if (!changeInStore(located, change))
                continue;
        } else if (located.owner) {
            // Any other object takes the key itself, in place.
            located.owner->withStoreForWriting([&](KPVariableStore& store) {
                store.markChanged(located.rootKey);
                change(object);
            });
        } else {
            change(object);
        }
        // A refused key is only logged: the steps below still run and the contexts are marked as
        // changed.
        if (!error.isNull())
            logError(error);
        bindValueHolders(transformed, located.owner ? located.owner : this);
        // The value changed lives in the scope that stores its root: that scope must save it.
        if (located.owner && located.owner != this)
            located.owner->noteStored(target.name);
        noteStored(target.name);
        return;
    }
    throw Exception(VARIABLE_UPDATE_EXCEPTION, format("Unable to update variable: %@", { target.name }));
}
