#include "engine/KPRuntimeActionContext.h"

#include "crypto/UUID.h"
#include "engine/KPFamilyActionContext.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Set.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRuntimeActionContext,
    b.property<&KPRuntimeActionContext::storedAction, &KPRuntimeActionContext::setStoredAction>("action"))

namespace {

// Frames of one workflow beyond this many stop a runaway recursion of calls.
constexpr size_t maximumFramesPerWorkflow = 4;

Value keyOfAction(const RefPtr<Object>& object, const char* key)
{
    if (!object)
        return {};
    try {
        return Value(object).valueForKey(key);
    } catch (const Exception& exception) {
        Log::exception(exception);
        return {};
    }
}

} // namespace

KPRuntimeActionContext::KPRuntimeActionContext() : m_mutedBreakpoints(Dictionary::create())
{
}

KPRuntimeActionContext::KPRuntimeActionContext(RefPtr<Object> action) : KPRuntimeActionContext()
{
    m_action = std::move(action);
    setParentContext(keyOfAction(m_action, "actionContext").asRef<KPActionContext>());
    if (Value uid = keyOfAction(m_action, "uid"))
        variables()->set(VAR_ACTION_UID, uid);
}

KPRuntimeActionContext::~KPRuntimeActionContext() = default;

RefPtr<KPRuntimeActionContext> KPRuntimeActionContext::initWithAction(RefPtr<Object> action)
{
    return make<KPRuntimeActionContext>(std::move(action));
}

RefPtr<Object> KPRuntimeActionContext::action() const
{
    std::lock_guard lock(m_runLock);
    return m_action;
}

void KPRuntimeActionContext::setAction(RefPtr<Object> action)
{
    std::lock_guard lock(m_runLock);
    m_action = std::move(action);
}

void KPRuntimeActionContext::setStoredAction(Value action)
{
    setAction(action.objectRef());
}

int64_t KPRuntimeActionContext::actionPerformType() const
{
    return valueForVariable("$actionPerformType").longLongValue();
}

void KPRuntimeActionContext::setValueForVariable(const String& name, const Value& value)
{
    KPActionContext::setValueForVariable(name, value);
    std::lock_guard lock(m_runLock);
    if (!m_changedVariables)
        m_changedVariables = Set::create();
    m_changedVariables->add(name);
}

RefPtr<Set> KPRuntimeActionContext::changedVariables() const
{
    std::lock_guard lock(m_runLock);
    return m_changedVariables;
}

void KPRuntimeActionContext::addVariables(const Dictionary& variables)
{
    for (const auto& [key, value] : variables.entries()) {
        if (key.isString())
            setValueForVariable(key.string(), value);
    }
}

void KPRuntimeActionContext::logError(const String& text)
{
    if (text.isEmpty())
        return;
    Value current = valueForVariable(VAR_ERRORS);
    RefPtr<Array> errors = current.asArray() ? current.asArray()->mutableCopy() : Array::create();
    errors->append(text);
    setValueForVariable(VAR_ERRORS, errors);
    Log::write(text);
}

String KPRuntimeActionContext::failMessage() const
{
    std::lock_guard lock(m_runLock);
    return m_failMessage;
}

void KPRuntimeActionContext::setFailMessage(const String& message)
{
    std::lock_guard lock(m_runLock);
    m_failMessage = message;
}

RefPtr<Dictionary> KPRuntimeActionContext::mutedBreakpoints() const
{
    std::lock_guard lock(m_runLock);
    return m_mutedBreakpoints;
}

void KPRuntimeActionContext::setMutedBreakpoints(RefPtr<Dictionary> breakpoints)
{
    std::lock_guard lock(m_runLock);
    m_mutedBreakpoints = std::move(breakpoints);
}

bool KPRuntimeActionContext::push(const String& workflowUID, const String& workflowDisplayName)
{
    LockedVariables own(*this);
    RefPtr<Dictionary> frame;
    {
        std::lock_guard lock(m_runLock);
        size_t frames = 0;
        if (m_callStack) {
            for (const auto& saved : m_callStack->items()) {
                auto* map = saved.asDictionary();
                if (map && map->get("$workflowUID") == Value(workflowUID))
                    ++frames;
            }
        }
        if (frames > maximumFramesPerWorkflow)
            return false;
        if (!m_callStack)
            m_callStack = Array::create();
        frame = own->mutableCopy();
        m_callStack->insert(frame, 0);
    }
    setValueForVariable("$workflowUID", workflowUID);
    setValueForVariable("$workflowDisplayName", expandMacro(workflowDisplayName));
    return true;
}

void KPRuntimeActionContext::pop()
{
    LockedVariables own(*this);
    RefPtr<Dictionary> frame;
    {
        std::lock_guard lock(m_runLock);
        if (!m_callStack || m_callStack->isEmpty())
            return;
        frame = m_callStack->first().asRef<Dictionary>();
        m_callStack->remove(0);
    }
    auto names = own->allKeys();
    for (const auto& name : names->items())
        setValueForVariable(name.string(), {});
    if (frame) {
        for (const auto& [name, value] : frame->entries())
            setValueForVariable(name.string(), value);
    }
}

RefPtr<Array> KPRuntimeActionContext::callStack() const
{
    std::lock_guard lock(m_runLock);
    return m_callStack ? m_callStack : Array::create();
}

void KPRuntimeActionContext::registerLinkedWorkflow(const String& workflowUID, uint64_t index)
{
    std::lock_guard lock(m_runLock);
    m_linkedWorkflowIndex[workflowUID] = index;
}

uint64_t KPRuntimeActionContext::linkedWorkflowIndex(const String& workflowUID) const
{
    std::lock_guard lock(m_runLock);
    auto found = m_linkedWorkflowIndex.find(workflowUID);
    return found == m_linkedWorkflowIndex.end() ? 0 : found->second;
}

void KPRuntimeActionContext::wait()
{
    m_condition.wait();
}

void KPRuntimeActionContext::resume()
{
    m_condition.resume();
}

String KPRuntimeActionContext::runUID() const
{
    return LockedVariables(*this)->get(VAR_UID).string();
}

String KPRuntimeActionContext::temporaryFolder() const
{
    String uid = runUID();
    // "$uid" is an ordinary variable a caller could set: only a UUID may become a folder name.
    if (!UUID::isUUIDShaped(uid))
        return {};
    String folder = Paths::join(Paths::join(Paths::documentsFolder(), "Temp"), uid);
    FileSystem::createDirectory(folder);
    return folder;
}

String KPRuntimeActionContext::temporaryFileWithExtension(const String& extension) const
{
    String folder = temporaryFolder();
    String name = UUID::createString() + "." + extension;
    if (folder.isNull() || !Paths::isPlainFileName(name))
        return {};
    return Paths::join(folder, name);
}

RefPtr<Dictionary> KPRuntimeActionContext::store(const Value& context) const
{
    auto record = KPActionContext::store(context);
    if (auto running = action())
        record->set("action", KPSerializer().serialize(running, {}));
    return record;
}

void KPRuntimeActionContext::storeToFile() const
{
    String path = runtimeContextFile(runUID());
    auto json = KPJSONSerializer().serializeToUTF8(store({}), false, {});
    if (path.isNull() || !json || !FileSystem::writeAtomically(path, *json))
        Log::write("Unable to save runtime context to file '%@", { path });
}

String KPRuntimeActionContext::runtimeContextFile(const String& uid)
{
    if (!UUID::isUUIDShaped(uid))
        return {};
    String folder = Paths::join(Paths::documentsFolder(), "Actions");
    FileSystem::createDirectory(folder);
    return Paths::join(folder, uid + "." + EXT_RUNTIME_CONTEXT);
}

bool KPRuntimeActionContext::isRuntimeContextFile(const String& path)
{
    return PathText::pathExtension(path) == EXT_RUNTIME_CONTEXT;
}

void KPRuntimeActionContext::deleteFile(const String& uid)
{
    String path = runtimeContextFile(uid);
    if (path.isNull() || !FileSystem::fileExists(path))
        return;
    String error;
    if (!FileSystem::removeItem(path, &error))
        Log::write("Unable to remove suspended action context: %@", { error });
}

RefPtr<KPRuntimeActionContext> KPRuntimeActionContext::loadFromFile(const String& uid)
{
    String path = runtimeContextFile(uid);
    if (path.isNull() || !FileSystem::fileExists(path))
        return nullptr;
    auto data = FileSystem::readFile(path);
    if (!data)
        return nullptr;
    RefPtr<KPRuntimeActionContext> context;
    try {
        context = KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<KPRuntimeActionContext>();
        if (!context)
            return nullptr;
        // The action model's own after-load step (rebinding its contexts) runs here once it exists.
        RefPtr<Object> running = context->action();
        if (running) {
            auto stored = KPFamilyActionContext::actionByUID(keyOfAction(running, "uid").string());
            if (Value storedContext = keyOfAction(stored, "actionContext"))
                Value(running).setValueForKey(storedContext, "actionContext");
            context->setParentContext(keyOfAction(running, "actionContext").asRef<KPActionContext>());
        }
        context->initValueHolders();
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return context;
}
