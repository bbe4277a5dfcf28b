/*
 * Keeps the state of one workflow run and can park it in a JSON file to be read back later.
 * Assignments by name end in didAssignVariable, which records changed names, while the next task
 * and the position are computed names that valueForDynamicVariable and its setter route to fields.
 * push saves the variables as a frame and pop puts the newest frame back. The run thread skips
 * locks on a few frequent paths, other threads take m_runLock, and push and pop take the variables
 * lock before m_runLock. store copies the position from its field into the record, and
 * currentTaskIndex finds it there after loadFromFile.
 */
#include "engine/KPRuntimeActionContext.h"

#include "crypto/UUID.h"
#include "engine/KPActionPerformerPlaceholder.h"
#include "engine/KPActionProgressImpl.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPMacroSyntax.h"
#include "engine/KPVariableNames.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPActionBase.h"
#include "model/KPJSONSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "runtime/Set.h"

using namespace Orvex;

// Ties the "action" key of a stored record to the accessor pair, so the entry that store writes
// comes back through setStoredAction.
ORVEX_DEFINE_CLASS(KPRuntimeActionContext,
    b.property<&KPRuntimeActionContext::storedAction, &KPRuntimeActionContext::setStoredAction>("action"))

namespace {

// Frames of one workflow beyond this many stop a runaway recursion of calls.
constexpr size_t maximumFramesPerWorkflow = 4;

// A null object or a key whose read raises gives an empty value, so callers can chain a conversion
// on the result without checks. The exception is logged and goes no further.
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

// Parked runs hold every run variable, values typed into prompts among them: only the user reads them.
constexpr unsigned parkedRunFileMode = 0600;

} // namespace

// The muted breakpoints start as an empty dictionary rather than null.
KPRuntimeActionContext::KPRuntimeActionContext()
    : KPActionContext(OwnedByOneThread())
    , m_mutedBreakpoints(Dictionary::create())
{
}

// Takes the parent scope from the action and publishes the action's uid as a variable. An action
// without a uid leaves that variable unassigned.
KPRuntimeActionContext::KPRuntimeActionContext(RefPtr<Object> action) : KPRuntimeActionContext()
{
    m_action = std::move(action);
    setParentContext(keyOfAction(m_action, "actionContext").asRef<KPActionContext>());
    if (Value uid = keyOfAction(m_action, "uid"))
        setValueForVariable(KPVariableNames::shared().actionUID, uid);
    // The uid assignment above went through the normal path and was recorded as a change; the
    // record must start empty so that it lists only what the run itself assigns.
    std::lock_guard lock(m_runLock);
    m_changedVariables.clear();
    // Has to be emptied along with the set: a name left here would make didAssignVariable return
    // early and the run's first assignment of it would go unrecorded.
    m_lastChangedVariables[0] = m_lastChangedVariables[1] = String();
}

// Must be called on the thread that will run the tasks. From then on isOwnedByCurrentThread is
// true there, which opens the paths without a lock in didAssignVariable, nextTask and setNextTask.
void KPRuntimeActionContext::adoptByCurrentThread()
{
    setOwnerThread(std::this_thread::get_id());
}

KPRuntimeActionContext::~KPRuntimeActionContext() = default;

RefPtr<KPRuntimeActionContext> KPRuntimeActionContext::initWithAction(RefPtr<Object> action)
{
    return make<KPRuntimeActionContext>(std::move(action));
}

// The reference is copied under the lock, so the caller's action stays alive even if setAction
// replaces it right after.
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

// Records a name for changedVariables and raises the flag that tells whoever collects errors to
// look at the variable.
void KPRuntimeActionContext::didAssignVariable(const String& name)
{
    const StringImpl* impl = name.impl();
    auto units = name.view();
    // Its items or keys too: "$errors[0]" or "$errors.x" change it as well.
    // Its first two characters tell most names apart before the text is compared.
    static const std::u16string_view errors = KPVariableNames::shared().errors.view();
    // The length test comes first because it makes the two index reads valid. A longer name that
    // merely begins with the same text also raises the flag; that costs one needless read of the
    // variable, since the flag only says "may".
    if (units.size() >= errors.size() && units[0] == errors[0] && units[1] == errors[1] && units.starts_with(errors))
        m_errorsMayBeSet.store(true, std::memory_order_relaxed);
    // The run thread keeps the set alone; other threads assign only while the run waits for them.
    if (isOwnedByCurrentThread()) {
        // Tasks compile their names apart, so equal names often have different texts behind them.
        if (impl
            && (KPVariableStore::sameName(m_lastChangedVariables[0], impl, units)
                || KPVariableStore::sameName(m_lastChangedVariables[1], impl, units)))
            return;
        // The older of the two remembered names drops out. A loop that assigns "a" and "b" in turn
        // inserts each once, leaves the pair as {b, a}, and returns early on every later round.
        m_changedVariables.insert(name);
        m_lastChangedVariables[1] = std::move(m_lastChangedVariables[0]);
        m_lastChangedVariables[0] = name;
        return;
    }
    std::lock_guard lock(m_runLock);
    m_changedVariables.insert(name);
    // Forgetting the pair loses nothing: the names stay in the set, and the run thread's next
    // assignment of one merely inserts a duplicate, which the set ignores.
    m_lastChangedVariables[0] = m_lastChangedVariables[1] = String();
}

// Builds a new set at each call, so later assignments do not show up in one already handed out.
RefPtr<Set> KPRuntimeActionContext::changedVariables() const
{
    std::lock_guard lock(m_runLock);
    if (m_changedVariables.empty())
        return nullptr;
    auto names = Set::create();
    for (const auto& name : m_changedVariables)
        names->add(name);
    return names;
}

// Entries whose key is not a string are skipped. The others go through the normal assignment, so
// they count as changed variables.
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
    const String& name = KPVariableNames::shared().errors;
    Value current = valueForVariable(name);
    // The new text goes into a copy because the current list may also be held elsewhere, such as
    // in a saved frame. A value that is not a list is replaced by a new list.
    RefPtr<Array> errors = current.asArray() ? current.asArray()->mutableCopy() : Array::create();
    errors->append(text);
    setValueForVariable(name, errors);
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

// The lock covers the pointer only: the caller gets the very dictionary the context holds, not a
// copy.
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

// Returns false, with variables and call stack unchanged, when the workflow already has too many
// frames. On success each push needs one pop to bring the caller's variables back.
bool KPRuntimeActionContext::push(const String& workflowUID, const String& workflowDisplayName)
{
    const auto& reserved = KPVariableNames::shared();
    // Held until the new workflow's names are assigned, so no other thread's write can fall
    // between the saved frame and those assignments.
    std::lock_guard whole(variablesLock());
    auto frame = variables();
    // The position lives in a field; the return goes on after the calling task, so the frame keeps it.
    if (int64_t index = m_currentTaskIndex.load(std::memory_order_relaxed); index != unsetTaskIndex) {
        frame = frame->mutableCopy();
        frame->set(reserved.currentTaskIndex, Value(index));
    }
    {
        std::lock_guard lock(m_runLock);
        size_t frames = 0;
        if (m_callStack) {
            for (const auto& saved : m_callStack->items()) {
                auto* map = saved.asDictionary();
                if (map && map->get(reserved.workflowUID) == Value(workflowUID))
                    ++frames;
            }
        }
        // The count is taken before the new frame goes in: with 4 saved frames of this workflow
        // the call passes and makes 5, with 5 it is refused.
        if (frames > maximumFramesPerWorkflow)
            return false;
        if (!m_callStack)
            m_callStack = Array::create();
        // The newest frame sits at the front, where pop takes it.
        m_callStack->insert(frame, 0);
    }
    setValueForVariable(reserved.workflowUID, workflowUID);
    // Expanded after the uid is assigned, so a macro in the display name that reads the uid sees
    // the called workflow, not the caller.
    setValueForVariable(reserved.workflowDisplayName, expandMacro(workflowDisplayName));
    return true;
}

// Ends a workflow call by putting back the newest frame. With no frame saved it leaves the
// variables as they are.
void KPRuntimeActionContext::pop()
{
    std::lock_guard whole(variablesLock());
    RefPtr<Dictionary> frame;
    {
        // Released before the assignments below: this mutex is not recursive, and assigning the
        // next task, or any name from a thread other than the run's, locks it again.
        std::lock_guard lock(m_runLock);
        if (!m_callStack || m_callStack->isEmpty())
            return;
        frame = m_callStack->first().asRef<Dictionary>();
        m_callStack->remove(0);
    }
    auto current = variables();
    // Clearing comes first, because a variable that only the called workflow set is not in the
    // frame and would otherwise outlive the call.
    for (const auto& [name, value] : current->entries())
        setValueForVariable(name.string(), {});
    if (frame) {
        // The frame also carries the position that push added, so this loop returns the run to the
        // calling task.
        for (const auto& [name, value] : frame->entries())
            setValueForVariable(name.string(), value);
    }
}

RefPtr<Array> KPRuntimeActionContext::callStack() const
{
    // A copy: calls push and pop frames while others read them.
    std::lock_guard lock(m_runLock);
    return m_callStack ? m_callStack->copy() : Array::create(false);
}

// Registering the same uid again replaces its index.
void KPRuntimeActionContext::registerLinkedWorkflow(const String& workflowUID, uint64_t index)
{
    std::lock_guard lock(m_runLock);
    m_linkedWorkflowIndex[workflowUID] = index;
}

uint64_t KPRuntimeActionContext::linkedWorkflowIndex(const String& workflowUID) const
{
    std::lock_guard lock(m_runLock);
    auto found = m_linkedWorkflowIndex.find(workflowUID);
    // An unknown uid gives 0, the same answer as a workflow registered at index 0.
    return found == m_linkedWorkflowIndex.end() ? 0 : found->second;
}

Value KPRuntimeActionContext::taskParent() const
{
    // Asked at every step; most runs never have one.
    if (!m_hasTaskParent.load(std::memory_order_acquire))
        return {};
    std::lock_guard lock(m_taskParentLock);
    return m_taskParent;
}

void KPRuntimeActionContext::setTaskParent(const Value& parent)
{
    std::lock_guard lock(m_taskParentLock);
    m_taskParent = parent;
    // Written after the value and while the lock is held, so a reader that sees true finds the
    // parent when it takes the lock. If the parent is cleared in between, the reader just gets an
    // empty value.
    m_hasTaskParent.store(static_cast<bool>(parent), std::memory_order_release);
}

// Only a weak pointer is kept, so this gives null once the performer has let the placeholder go. A
// caller that gets one holds it alive for as long as it keeps the reference.
RefPtr<KPActionPerformerPlaceholder> KPRuntimeActionContext::placeholder() const
{
    std::lock_guard lock(m_runLock);
    return m_placeholder.strongRef();
}

void KPRuntimeActionContext::setPlaceholder(KPActionPerformerPlaceholder* placeholder)
{
    std::lock_guard lock(m_runLock);
    m_placeholder = placeholder;
}

RefPtr<KPActionProgressImpl> KPRuntimeActionContext::addActionProgress()
{
    // placeholder() has released m_runLock by the time the panel call runs, so that call may use
    // this context without blocking on itself.
    RefPtr<KPActionPerformerPlaceholder> shown = placeholder();
    return shown ? shown->addActionProgress() : nullptr;
}

void KPRuntimeActionContext::removeActionProgress(const RefPtr<KPActionProgressImpl>& progress)
{
    if (RefPtr<KPActionPerformerPlaceholder> shown = placeholder())
        shown->removeActionProgress(progress);
}

RefPtr<KPActionProgressImpl> KPRuntimeActionContext::lastActionProgress() const
{
    RefPtr<KPActionPerformerPlaceholder> shown = placeholder();
    return shown ? shown->lastActionProgress() : nullptr;
}

void KPRuntimeActionContext::wait()
{
    m_condition.wait();
}

void KPRuntimeActionContext::resume()
{
    m_condition.resume();
}

Value KPRuntimeActionContext::nextTask() const
{
    // The run thread can read without the lock because other threads assign only while it waits.
    if (isOwnedByCurrentThread())
        return m_nextTask;
    std::lock_guard lock(m_runLock);
    return m_nextTask;
}

void KPRuntimeActionContext::setNextTask(Value task)
{
    // Other threads read it under the lock; the run thread writes it under the lock only when another
    // thread may be reading, which it cannot tell, so every write takes the lock unless nothing changes.
    if (isOwnedByCurrentThread() && !m_nextTask && !task)
        return;
    std::lock_guard lock(m_runLock);
    m_nextTask = std::move(task);
}

// The field wins over the stored variable, which counts only while the field is unset. The
// fallback uses ownValue because a lookup by name would come back here through
// valueForDynamicVariable.
int64_t KPRuntimeActionContext::currentTaskIndex() const
{
    int64_t index = m_currentTaskIndex.load(std::memory_order_relaxed);
    if (index != unsetTaskIndex)
        return index;
    // A parked run read back from its file holds the position among its stored variables.
    Value stored = ownValue(KPVariableNames::shared().currentTaskIndex);
    return stored ? stored.longLongValue() : unsetTaskIndex;
}

void KPRuntimeActionContext::setCurrentTaskIndex(int64_t index)
{
    m_currentTaskIndex.store(index, std::memory_order_relaxed);
}

// The names tested here must match those handled in valueForDynamicVariable,
// setValueForDynamicVariable and computedNameSummary. A name missing from the summary could be
// ruled out before this method is asked.
bool KPRuntimeActionContext::computesVariable(const String& name) const
{
    // Asked only for names the chain's summary of computed names does not rule out, which are mostly
    // the run's own two. Compiled names of the two share the constants' buffers, which their
    // comparison tries first.
    const auto& reserved = KPVariableNames::shared();
    if (name == reserved.nextTask || name == reserved.currentTaskIndex)
        return true;
    return hasDynamicVariables() && KPActionContext::computesVariable(name);
}

// True for unprefixed names even without any provider, since the run itself computes two of them.
bool KPRuntimeActionContext::mayComputeVariables(ScopeKind kind) const
{
    return kind == ScopeKind::Unprefixed || KPActionContext::mayComputeVariables(kind);
}

uint64_t KPRuntimeActionContext::computedNameSummary(ScopeKind kind) const
{
    // Without providers of unprefixed names, the run computes its two field names alone among them.
    if (kind != ScopeKind::Unprefixed || KPActionContext::mayComputeVariables(kind))
        return KPActionContext::computedNameSummary(kind);
    const auto& reserved = KPVariableNames::shared();
    // One bit per name, joined. A clear bit rules a name out, while a set bit only means that
    // computesVariable has to be asked, as different names can share a bit.
    return computedNameBit(reserved.nextTask.hash()) | computedNameBit(reserved.currentTaskIndex.hash());
}

Value KPRuntimeActionContext::valueForDynamicVariable(const String& name, Array& contextStack) const
{
    const auto& reserved = KPVariableNames::shared();
    if (name == reserved.nextTask)
        return nextTask();
    if (name == reserved.currentTaskIndex) {
        int64_t index = currentTaskIndex();
        // The unset marker is the smallest 64-bit integer and must not reach a workflow as a
        // number, so it reads as no value.
        return index == unsetTaskIndex ? Value() : Value(index);
    }
    return KPActionContext::valueForDynamicVariable(name, contextStack);
}

void KPRuntimeActionContext::setValueForDynamicVariable(const String& name, const Value& value)
{
    const auto& reserved = KPVariableNames::shared();
    if (name == reserved.nextTask) {
        setNextTask(value);
        return;
    }
    if (name == reserved.currentTaskIndex) {
        // The reverse of the read: an empty value becomes the unset marker, while position 0 is a
        // real position and is stored as 0.
        setCurrentTaskIndex(value ? value.longLongValue() : unsetTaskIndex);
        return;
    }
    KPActionContext::setValueForDynamicVariable(name, value);
}

String KPRuntimeActionContext::runUID() const
{
    return valueForVariable(KPVariableNames::shared().uid).string();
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

// Gives a path with a fresh name and does not create the file. The name is checked as a whole
// because the caller's extension is part of it: one with a path separator could lead out of the
// run's folder, and gives null.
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
    // The position lives in a field during the run; the run that resumes a parked one reads it back.
    if (int64_t index = m_currentTaskIndex.load(std::memory_order_relaxed); index != unsetTaskIndex) {
        auto* stored = record->get("variables").asDictionary();
        // The position is added to a copy, so the dictionary that the base class put in the record
        // is not altered. At position 3 the stored variables gain that one entry with the value 3;
        // when unset, nothing is added.
        RefPtr<Dictionary> variables = stored ? stored->mutableCopy() : Dictionary::create();
        variables->set(KPVariableNames::shared().currentTaskIndex, Value(index));
        record->set("variables", variables);
    }
    if (auto running = action())
        record->set("action", KPSerializer().serialize(running, {}));
    return record;
}

void KPRuntimeActionContext::storeToFile() const
{
    String path = runtimeContextFile(runUID());
    // One log line covers three failures: a run uid that is no UUID, a record that could not be
    // serialized, and a failed write. The order of the tests matters, since `*json` may be read
    // only once json is known to exist.
    auto json = KPJSONSerializer().serializeToUTF8(store({}), false, {});
    if (path.isNull() || !json || !FileSystem::writeAtomically(path, *json, parkedRunFileMode))
        Log::write("Unable to save runtime context to file '%@", { path });
}

// Also creates the "Actions" folder, even when the caller only wants to look for a file or delete
// one.
String KPRuntimeActionContext::runtimeContextFile(const String& uid)
{
    if (!UUID::isUUIDShaped(uid))
        return {};
    String folder = Paths::join(Paths::documentsFolder(), "Actions");
    FileSystem::createDirectory(folder);
    return Paths::join(folder, uid + "." + EXT_RUNTIME_CONTEXT);
}

// Judges by the extension alone; the file is neither opened nor required to exist.
bool KPRuntimeActionContext::isRuntimeContextFile(const String& path)
{
    return KPMacroSyntax::extensionOf(path) == EXT_RUNTIME_CONTEXT;
}

// A file that is already gone counts as done and logs nothing.
void KPRuntimeActionContext::deleteFile(const String& uid)
{
    String path = runtimeContextFile(uid);
    if (path.isNull() || !FileSystem::fileExists(path))
        return;
    String error;
    if (!FileSystem::removeItem(path, &error))
        Log::write("Unable to remove suspended action context: %@", { error });
}

// Rebuilds the context from its file, then links it to the action and the scopes around it. The
// thread that loads it owns it at first, so a different run thread has to call
// adoptByCurrentThread.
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
        RefPtr<Object> running = context->action();
        if (running) {
            // Links the restored tasks to their action and the blocks to their owners, as the store does
            // for the actions it loads: block ends find their loops through them.
            if (auto* loaded = dynamic_cast<KPActionBase*>(running.get()))
                loaded->actionDidLoad();
            // If the store no longer has the action, both reads give empty values and the action
            // keeps the local context it was parked with.
            auto stored = KPFamilyActionContext::actionByUID(keyOfAction(running, "uid").string());
            if (Value storedContext = keyOfAction(stored, "actionContext"))
                Value(running).setValueForKey(storedContext, "actionContext");
            // Must follow the replacement above: taken earlier, the parent would be the context
            // read from the file instead of the stored action's.
            context->setParentContext(keyOfAction(running, "actionContext").asRef<KPActionContext>());
        }
        context->initValueHolders();
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
    return context;
}
