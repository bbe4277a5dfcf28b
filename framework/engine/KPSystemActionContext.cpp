/*
 * Keeps the process's system context behind a mutex, fills it from a context file or else from the
 * defaults suite, and writes it back when a run ends with changes. Reads of computed names are
 * sorted by prefix: snippets, keychain names, the table in `KPSystemVariables`, and last the base
 * class. The inspector's watch lists are one ordinary variable, a dictionary of name lists, which
 * is changed by copying it and assigning the copy.
 */
#include "engine/KPSystemActionContext.h"

#include "defaults/UserDefaults.h"
#include "engine/KPImageMaskDataSource.h"
#include "engine/KPSystemVariables.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPTextExpander.h"
#include "services/KPTextExpanderSupport.h"
#include "utilities/KPObjectFactory.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSystemActionContext)

namespace {

constexpr const char* inspectWatchesVariable = "s:$inspectWatches";
constexpr const char* systemContextFileName = "system.context";

// The mutex guards the pointer, not the context's content. Callers receive a counted reference, so
// a context that `reset` has replaced lives on for as long as someone holds it.
struct Instance {
    std::mutex mutex;
    RefPtr<KPSystemActionContext> context;
};

Instance& sharedInstance()
{
    static Instance instance;
    return instance;
}

RefPtr<KPSystemActionContext> makeFromSuite()
{
    auto context = make<KPSystemActionContext>();
    context->loadFromUserDefaults();
    return context;
}

// An `Exception` during decoding is logged and becomes null, so damaged data is treated like no
// data: `loadFromUserDefaults` then starts empty and `loadFromFile` finds nothing.
RefPtr<KPSystemActionContext> rebuildSystemContext(const Data& data)
{
    try {
        return KPJSONSerializer().deSerializeFromNSData(&data).asRef<KPSystemActionContext>();
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

// Failure is told by a null string, which `storeToFile` tests for, and not by an empty one.
String jsonOf(const KPActionContext& context)
{
    auto json = KPJSONSerializer().serializeToUTF8(context.store({}), false, {});
    return json ? String(*json) : String();
}

} // namespace

KPSystemActionContext::KPSystemActionContext() = default;

KPSystemActionContext::~KPSystemActionContext() = default;

RefPtr<KPSystemActionContext> KPSystemActionContext::instance()
{
    auto& shared = sharedInstance();
    std::lock_guard lock(shared.mutex);
    if (shared.context)
        return shared.context;
    // A context file goes before the suite and is moved into it once. A file that cannot be
    // decoded gives null here, so the suite is used and the file stays where it is.
    if (auto legacy = loadFromFile()) {
        // Needed because `storeToUserDefaults` does nothing for a context that is not dirty;
        // without it the file would be removed below with its values unsaved.
        legacy->setDirty(true);
        legacy->markAllVariablesChanged();
        legacy->storeToUserDefaults();
        String error;
        if (!FileSystem::removeItem(systemContextFile(), &error))
            Log::write(error);
        shared.context = legacy;
    } else {
        shared.context = makeFromSuite();
    }
    invalidateScopes();
    return shared.context;
}

void KPSystemActionContext::reset()
{
    {
        auto& shared = sharedInstance();
        std::lock_guard lock(shared.mutex);
        // Nothing is stored first, so changes that only the old context holds are absent from the
        // new one. Store them before calling `reset` if they matter.
        shared.context = makeFromSuite();
    }
    invalidateScopes();
}

void KPSystemActionContext::loadFromUserDefaults()
{
    auto defaults = userDefaults();
    auto data = defaults ? defaults->dataForKey(ACTION_CONTEXT_USER_DEFAULTS_KEY_SYSTEM) : nullptr;
    RefPtr<KPSystemActionContext> stored = data ? rebuildSystemContext(*data) : nullptr;
    // No suite, no data under the key and undecodable data all end in an empty dictionary. The
    // copies give this context containers that it can change without sharing them with the
    // temporary `stored`.
    setVariables(stored ? stored->variables()->mutableCopy() : Dictionary::create());
    if (auto timestamps = stored ? stored->variableTimestamps() : nullptr)
        setVariableTimestamps(timestamps->mutableCopy());
    initValueHolders();
}

void KPSystemActionContext::storeToUserDefaults()
{
    if (dirty())
        storeMergedToUserDefaults(ACTION_CONTEXT_USER_DEFAULTS_KEY_SYSTEM);
}

// Leaves the dirty flag alone, so a later store to the suite still takes place. A failure is only
// logged; the caller gets no sign of it.
void KPSystemActionContext::storeToFile(const String& folder, bool forceStore) const
{
    if (!dirty() && !forceStore)
        return;
    String path = systemContextFile(folder);
    String json = jsonOf(*this);
    std::string bytes = json.utf8();
    // The tests run in this order on purpose: when serializing failed, neither the folder nor the
    // file is touched.
    if (json.isNull() || !FileSystem::createDirectory(folder) || !FileSystem::writeAtomically(path, bytes))
        Log::write("Unable to save context to file '%@", { path });
}

String KPSystemActionContext::systemContextFile()
{
    return systemContextFile(Paths::join(Paths::documentsFolder(), "Actions"));
}

String KPSystemActionContext::systemContextFile(const String& folder)
{
    return Paths::join(folder, systemContextFileName);
}

RefPtr<KPSystemActionContext> KPSystemActionContext::loadFromFile()
{
    String path = systemContextFile();
    if (!FileSystem::fileExists(path))
        return nullptr;
    auto data = FileSystem::readFile(path);
    auto context = data ? rebuildSystemContext(*data) : nullptr;
    // `rebuildSystemContext` only decodes, so the value holders have to be set up here, as
    // `loadFromUserDefaults` does for its own variables.
    if (context)
        context->initValueHolders();
    return context;
}

void KPSystemActionContext::performEnded()
{
    KPActionContext::performEnded();
    storeToUserDefaults();
}

bool KPSystemActionContext::isSystemVariable(const String& name)
{
    return KPMacroSyntax::scopeKindOf(name.view()) == ScopeKind::System;
}

bool KPSystemActionContext::isSupportedVariable(const String& name) const
{
    return isSystemVariable(name) || computesVariable(name);
}

const std::vector<String>& KPSystemActionContext::dynamicVariableNames()
{
    return KPSystemVariables::dynamicVariableNames();
}

// Keep this in step with `valueForDynamicVariable`: a name claimed here must be answered there.
// Keychain names are claimed as well, although their value is empty.
bool KPSystemActionContext::computesVariable(const String& name) const
{
    if (isTextExpanderVariable(name) || isKeychainVariable(name) || KPSystemVariables::isDynamicVariable(name))
        return true;
    return KPActionContext::computesVariable(name);
}

bool KPSystemActionContext::mayComputeVariables(ScopeKind kind) const
{
    return kind == ScopeKind::System || KPActionContext::mayComputeVariables(kind);
}

Value KPSystemActionContext::valueForDynamicVariable(const String& name, Array& contextStack) const
{
    // A snippet name reads its snippet, and nothing when no snippet has that abbreviation; keychain
    // names are reserved and read nothing.
    if (isTextExpanderVariable(name)) {
        String abbreviation = textExpanderVariableName(name);
        String expanded = KPTextExpanderSupport::textExpander()->stringByExpandingAbbreviations(abbreviation);
        // An unknown abbreviation is recognized by its text coming back unchanged: if "sig"
        // expands to "sig", the value is empty. A snippet whose text equals its abbreviation
        // therefore also reads as empty.
        return expanded == abbreviation ? Value() : Value(expanded);
    }
    if (isKeychainVariable(name))
        return {};
    if (KPSystemVariables::isDynamicVariable(name))
        return KPSystemVariables::valueForDynamicVariable(*this, name, contextStack);
    return KPActionContext::valueForDynamicVariable(name, contextStack);
}

void KPSystemActionContext::setValueForDynamicVariable(const String& name, const Value& value)
{
    // Goes straight to the table's setter without asking the base class. Only the clipboard name
    // has an effect there; other names are dropped without an error.
    KPSystemVariables::setValueForDynamicVariable(name, value);
}

RefPtr<KPImageMaskDataSource> KPSystemActionContext::imageMaskDataSource() const
{
    // The lock makes concurrent first calls share one object. It is not recursive and also serves
    // `objectFactory`, so the constructors run under it must not call either method.
    std::lock_guard lock(m_providersLock);
    if (!m_imageMaskDataSource)
        m_imageMaskDataSource = make<KPImageMaskDataSource>();
    return m_imageMaskDataSource;
}

RefPtr<KPObjectFactory> KPSystemActionContext::objectFactory() const
{
    std::lock_guard lock(m_providersLock);
    if (!m_objectFactory)
        m_objectFactory = make<KPObjectFactory>();
    return m_objectFactory;
}

String KPSystemActionContext::prefixedVariable(const String& name)
{
    // Does not look for a prefix that is already there, so a prefixed name would get a second one.
    // Names that may carry a prefix belong in `applyPrefixForVariable`.
    return String(VAR_PREFIX_SYSTEM) + VAR_PREFIX + name;
}

String KPSystemActionContext::applyPrefixForVariable(const String& name) const
{
    if (prefixForVariable(name).isNull() && !isSystemVariable(name))
        return prefixedVariable(name);
    return name;
}

void KPSystemActionContext::addListedVariables(Array& names) const
{
    for (const auto& name : dynamicVariableNames())
        names.append(name);
    // The removals come last and work on the whole list, so they also reach names that were in it
    // before this call.
    names.removeValue(String("s:$backupCloudService"));
    names.removeValue(String(inspectWatchesVariable));
}

bool KPSystemActionContext::isTextExpanderVariable(const String& name)
{
    return name.view().starts_with(u"s:te:");
}

bool KPSystemActionContext::isKeychainVariable(const String& name)
{
    return name.view().starts_with(u"s:sec:");
}

String KPSystemActionContext::textExpanderVariableName(const String& name)
{
    // The test uses a literal prefix but the cut uses the constant's length, so the two must
    // agree. The keychain variant below has the same rule.
    return isTextExpanderVariable(name) ? name.substring(String(VAR_PREFIX_TEXT_EXPANDER).length()) : String();
}

String KPSystemActionContext::keychainVariableName(const String& name)
{
    return isKeychainVariable(name) ? name.substring(String(VAR_PREFIX_KEYCHAIN).length()) : String();
}

String KPSystemActionContext::inspectWatchKeyForActionUID(const String& actionUID, const String& workflowUID)
{
    return format("%@.%@", { actionUID, workflowUID });
}

RefPtr<Array> KPSystemActionContext::listInspectWatchesForActionUID(
    const String& actionUID, const String& workflowUID) const
{
    // Kept in a local because `map` and `list` are plain pointers into it.
    Value watches = valueForVariable(inspectWatchesVariable);
    auto* map = watches.asDictionary();
    auto* list = map ? map->get(inspectWatchKeyForActionUID(actionUID, workflowUID)).asArray() : nullptr;
    // The caller gets a copy, or a new empty array, so changes to it count only after
    // `updateInspectWatchesForActionUID`.
    return list ? list->mutableCopy() : Array::create();
}

bool KPSystemActionContext::inInspectWatches(
    const String& name, const String& actionUID, const String& workflowUID) const
{
    return listInspectWatchesForActionUID(actionUID, workflowUID)->contains(name);
}

void KPSystemActionContext::addToInspectWatches(const String& name, const String& actionUID, const String& workflowUID)
{
    auto watches = listInspectWatchesForActionUID(actionUID, workflowUID);
    // Keeps each name once in the list and saves an assignment that would change nothing.
    if (watches->contains(name))
        return;
    watches->append(name);
    updateInspectWatchesForActionUID(actionUID, workflowUID, watches);
}

void KPSystemActionContext::removeFromInspectWatches(
    const String& name, const String& actionUID, const String& workflowUID)
{
    auto watches = listInspectWatchesForActionUID(actionUID, workflowUID);
    if (!watches->contains(name))
        return;
    watches->removeValue(name);
    updateInspectWatchesForActionUID(actionUID, workflowUID, watches);
}

void KPSystemActionContext::updateInspectWatchesForActionUID(
    const String& actionUID, const String& workflowUID, RefPtr<Array> inspectWatches)
{
    Value current = valueForVariable(inspectWatchesVariable);
    // Works on a copy, so a dictionary that someone else has read does not change under them.
    // Lists of other actions are carried over; a list that became empty stays under its key and
    // reads the same as a missing one.
    auto map = current.asDictionary() ? current.asDictionary()->mutableCopy() : Dictionary::create();
    map->set(inspectWatchKeyForActionUID(actionUID, workflowUID), inspectWatches);
    setValueForVariable(inspectWatchesVariable, map);
}
