/*
 * Serves the variables of one action's scope and computes one of them, the names of the enabled
 * workflows, from the running action instead of from storage. Construction puts a new family
 * context above this one as its parent; when a uid is given, it is both stored here as a variable
 * and handed to that family context. The stored uid later selects the data-cache folder on which
 * the two asset removals work.
 */
#include "engine/KPLocalActionContext.h"

#include "crypto/UUID.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "utilities/KPValueHolder.h"
#include "utilities/KPValueHolderContainer.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocalActionContext)

namespace {

const String& enabledWorkflowNames()
{
    static const String name = String::constant("a:enabledWorkflowNames");
    return name;
}

// A value is either a holder itself or a container that lists its holders; anything else adds
// nothing. Elements of a container are not opened further. The vector holds references, so the
// holders stay alive while files are compared with them.
void collectHolders(const Value& value, std::vector<RefPtr<KPValueHolder>>& holders)
{
    if (auto* holder = value.as<KPValueHolder>()) {
        holders.push_back(holder);
    } else if (auto* container = dynamic_cast<KPValueHolderContainer*>(value.object())) {
        if (auto owned = container->valueHolders()) {
            for (const auto& element : owned->items()) {
                if (auto* ownedHolder = element.as<KPValueHolder>())
                    holders.push_back(ownedHolder);
            }
        }
    }
}

} // namespace

KPLocalActionContext::KPLocalActionContext()
{
    setParentContext(make<KPFamilyActionContext>());
}

KPLocalActionContext::KPLocalActionContext(const String& actionUID)
{
    // dataCacheFolder reads this value back; without it the scope has no folder and the asset
    // removals do nothing.
    setOwnValue(KPVariableNames::shared().localActionUID, actionUID);
    auto family = make<KPFamilyActionContext>();
    family->setActionUID(actionUID);
    setParentContext(family);
}

RefPtr<KPLocalActionContext> KPLocalActionContext::initWithActionUID(const String& actionUID)
{
    return make<KPLocalActionContext>(actionUID);
}

bool KPLocalActionContext::isLocalVariable(const String& name)
{
    return KPMacroSyntax::scopeKindOf(name.view()) == ScopeKind::Local;
}

bool KPLocalActionContext::computesVariable(const String& name) const
{
    return name == enabledWorkflowNames() || KPActionContext::computesVariable(name);
}

// Has to agree with computesVariable: the computed name carries the local prefix, so the local
// kind must answer YES.
bool KPLocalActionContext::mayComputeVariables(ScopeKind kind) const
{
    return kind == ScopeKind::Local || KPActionContext::mayComputeVariables(kind);
}

Value KPLocalActionContext::valueForDynamicVariable(const String& name, Array& contextStack) const
{
    if (name != enabledWorkflowNames())
        return KPActionContext::valueForDynamicVariable(name, contextStack);
    // Only a run knows its action; read directly from the local context the names are unknown.
    auto* run = contextStack.first().as<KPRuntimeActionContext>();
    RefPtr<Object> action = run ? run->action() : nullptr;
    // An empty value here means that the names are unknown, unlike the empty list returned for an
    // action whose workflows are all disabled.
    if (!action)
        return {};
    auto names = Array::create();
    // An exception while reading the workflows is logged, and the names gathered up to that point
    // are still returned.
    try {
        Value workflows = Value(action).valueForKey("workflows");
        if (auto* list = workflows.asArray()) {
            // List order is kept: workflows A, B and C with B disabled give A, C.
            for (const auto& workflow : list->items()) {
                if (!workflow.valueForKey("disabled").boolValue())
                    names->append(workflow.valueForKey("displayName"));
            }
        }
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return names;
}

RefPtr<KPVariableClass> KPLocalActionContext::variableType(const String& name) const
{
    if (name == enabledWorkflowNames())
        return KPVariableClass::variableClass(&Array::staticClass(), &Classes::NSString());
    return KPActionContext::variableType(name);
}

String KPLocalActionContext::applyPrefixForVariable(const String& name) const
{
    // A name that already has a prefix, or already counts as local, comes back unchanged, so
    // applying this twice adds the prefix once.
    if (prefixForVariable(name).isNull() && !isLocalVariable(name))
        return String(VAR_PREFIX_LOCAL) + VAR_PREFIX + name;
    return name;
}

void KPLocalActionContext::addListedVariables(Array& names) const
{
    // The name is computed and not stored, so it has to be added to the listing by hand.
    names.append(enabledWorkflowNames());
}

// Null tells both removals to return before they touch the disk.
String KPLocalActionContext::dataCacheFolder() const
{
    Value uid = ownValue(KPVariableNames::shared().localActionUID);
    // The uid comes from a stored record: only a UUID may become a folder name.
    if (!uid.isString() || !UUID::isUUIDShaped(uid.string()))
        return {};
    return Paths::join(Paths::join(Paths::documentsFolderPath(), "Data Cache"), uid.string());
}

void KPLocalActionContext::removeAllAssets()
{
    String folder = dataCacheFolder();
    // A folder that does not exist leaves nothing to remove, so it is not logged as a failure.
    if (folder.isNull() || !FileSystem::fileExists(folder))
        return;
    String error;
    if (!FileSystem::removeItem(folder, &error))
        Log::write("Unable to remove data cache folder: %@", { error });
}

void KPLocalActionContext::removeUnusedAssets()
{
    String folder = dataCacheFolder();
    if (folder.isNull() || !FileSystem::isDirectory(folder))
        return;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    if (!entries)
        return;
    std::vector<RefPtr<KPValueHolder>> holders;
    // The holders are gathered once, before the first deletion, so every file is checked against
    // the same set.
    iterateVariables([&holders](const String&, const Value& value) {
        collectHolders(value, holders);
        return true;
    });
    for (const auto& entry : *entries) {
        String path = Paths::join(folder, entry);
        // Directories are passed over, so a subfolder stays even when all its files are deleted.
        if (FileSystem::isDirectory(path))
            continue;
        bool used = false;
        // Once one holder claims the file, the short circuit keeps the remaining holders from
        // being asked.
        for (const auto& holder : holders)
            used = used || holder->usesAsset(path);
        if (used)
            continue;
        String error;
        // A file that cannot be removed is logged and the loop goes on with the next one.
        if (!FileSystem::removeItem(path, &error))
            Log::write("Unable to remove asset: %@", { error });
    }
}
