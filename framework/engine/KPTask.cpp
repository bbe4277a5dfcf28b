/*
 * Implements the shared behaviour of a workflow step: its stored fields and their editor form, its
 * runs, its copies and the answers its class gives about it. A run enters at perform, which makes
 * a worker object for the task's class, hands it the task and the run context, and reads the
 * result back from that context. cleanupAfterPerform has to follow, to let go of the context and
 * the progress display; performSingleTask does both on a thread of its own. The worker registry,
 * the cache of worker names, the URL handler and the list of threads are shared by the whole
 * process, each behind its own lock.
 */
#include "engine/KPTask.h"

#include "crypto/UUID.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskProgress.h"
#include "engine/KPTaskWorker.h"
#include "engine/KPTasks.h"
#include "engine/KPURLHandler.h"
#include "model/KPAction.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "core/NeverDestroyed.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "model/KPVariableClass.h"
#include "text/AttributedString.h"
#include "ui/Appearance.h"
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

using namespace Orvex;

// The stored form: these keys in this order, absent values left out.
ORVEX_DEFINE_CLASS(KPTask,
    KPFieldTableBuilder table(b);
    table.field<&KPTask::m_uid>("uid");
    table.field<&KPTask::m_title>("title").setter<&KPTask::setTitle>().expanded();
    table.field<&KPTask::m_formGroup>("formGroup");
    table.field<&KPTask::m_formGroupDescription>("formGroupDescription");
    table.field<&KPTask::m_localInVariable>("localInVariable").setter<&KPTask::setLocalInVariable>().expanded();
    table.field<&KPTask::m_localOutVariable>("localOutVariable").setter<&KPTask::setLocalOutVariable>().expanded();
    table.field<&KPTask::m_defaultValue>("defaultValue").setter<&KPTask::setDefaultValue>().expanded();
    table.field<&KPTask::m_alwaysPrompt>("alwaysPrompt").getter<&KPTask::alwaysPrompt>();
    table.field<&KPTask::m_mandatory>("mandatory");
    table.field<&KPTask::m_description>("description")
        .getter<&KPTask::description>()
        .setter<&KPTask::setDescription>()
        .storedWhen<&KPTask::descriptionSet>();
    table.field<&KPTask::m_condition>("condition").setter<&KPTask::setCondition>().expanded();
    table.field<&KPTask::m_hints>("hints").expanded();
    table.field<&KPTask::m_includeInDecoration>("includeInDecoration");
    table.field<&KPTask::m_disabled>("disabled");
    table.field<&KPTask::m_stopActionOnFail>("stopActionOnFail");
    table.field<&KPTask::m_stopActionOnCancel>("stopActionOnCancel");
    table.field<&KPTask::m_showProgress>("showProgress").getter<&KPTask::showProgress>();
    table.field<&KPTask::m_preLog>("preLog").expanded();
    table.field<&KPTask::m_postLog>("postLog").expanded();
    table.transient<&KPTask::m_included>("included");

    // The base form: title; input, output and default; the flags; the form group. Every row is advanced.
    using Row = KPPropertyRecipe;
    table.group();
    table.describe(Row("title", "Title", KPEditors::text("text", 2), Row::Advanced));
    table.group();
    table.describe(Row("localInVariable", "Input", KPEditors::variable("variable", 7), Row::Advanced));
    table.describe(Row("localOutVariable", "Output", KPEditors::custom([](Object& owner) {
        // Built per owner because the default variable type comes from the task being edited; the
        // cast needs the owner to be a KPTask.
        auto editor = KPPropertyEditor_Variable::editorWithPrompt("variable");
        editor->setDefaultVariableType(static_cast<KPTask&>(owner).primaryVariableType());
        return editor;
    }), Row::Advanced));
    table.describe(Row("defaultValue", "Default", KPEditors::text("text", 2), Row::Advanced).ofClass("NSString"));
    table.group();
    table.describe(Row("mandatory", "Mandatory", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("alwaysPrompt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(false));
    table.describe(Row("showProgress", "Show Progress", KPEditors::boolean(), Row::Advanced | Row::Hidden));
    table.group("Form Group");
    table.describe(Row("formGroup", "Name", KPEditors::text("text", 2), Row::Advanced | Row::Hidden));
    table.describe(Row("formGroupDescription", "Description", KPEditors::note("text", 2), Row::Advanced | Row::Hidden));

    b.property<&KPTask::defaultTitle>("defaultTitle");
    b.property<&KPTask::displayTitle>("displayTitle");
    b.conforms(KPSerializableProtocols::serializable))

namespace {

// Set while this thread makes a task that is given its uid afterwards (a copy, a stored record), so the
// new object needs no uid of its own. The first task constructed takes it, and it is cleared either way.
thread_local bool t_makingWithoutUID = false;

// Runs as the base part of a task is constructed, before any members a subclass adds.
String uidForNewTask()
{
    if (t_makingWithoutUID) {
        // Cleared at once, so that further tasks made inside the same construction, such as
        // members of a subclass, still get uids of their own.
        t_makingWithoutUID = false;
        return {};
    }
    return KPTask::nextUUID();
}

} // namespace

KPTask::KPTask() : m_uid(uidForNewTask())
{
}

KPTask::~KPTask()
{
    // Gives back only this task's reference; copies that share the compiled forms through clone
    // keep theirs.
    dropCompiledForms();
}

String KPTask::nextUUID()
{
    return UUID::createString();
}

// Compares whole values and does not test bits: 8 gives true, while 8 and 1024 combined, 1032,
// gives false.
bool KPTask::isBackgroundWorkflow(int64_t tasksType)
{
    return tasksType == 8 || tasksType == 1024 || tasksType == 2048;
}

bool KPTask::isEmptyText(const String& text)
{
    return text.isEmpty();
}

// An identifier separate from the stored uid: it is not in the field table, and it is made at the
// first request. The lock makes threads that ask at the same moment get the same one.
String KPTask::taskUID() const
{
    std::lock_guard lock(m_taskUIDLock);
    if (m_taskUID.isNull())
        m_taskUID = nextUUID();
    return m_taskUID;
}

// Turns empty text into a null string, so that a cleared field counts as absent and is left out of
// the stored form.
static String presentText(String text)
{
    return text.isEmpty() ? String() : std::move(text);
}

void KPTask::setTitle(String title)
{
    m_title = presentText(std::move(title));
}

void KPTask::setLocalInVariable(String variable)
{
    m_localInVariable = presentText(std::move(variable));
    // The flag matches the expanded() mark this field has in the class table; the new value has to
    // be in place before the change is reported.
    fieldDidChange(KPField::Expanded);
}

void KPTask::setLocalOutVariable(String variable)
{
    m_localOutVariable = presentText(std::move(variable));
    fieldDidChange(KPField::Expanded);
}

void KPTask::setDefaultValue(Value value)
{
    // Only empty text is turned into an absent value; an empty array or dictionary is kept as it
    // is, though hasValue counts it as no value.
    if (value.isString() && value.string().isEmpty())
        value = Value();
    m_defaultValue = std::move(value);
    fieldDidChange(KPField::Expanded);
}

// Returns the task so that calls can be chained while a task is built in code.
KPTask& KPTask::setIn(String variable)
{
    setLocalInVariable(std::move(variable));
    return *this;
}

KPTask& KPTask::setOut(String variable)
{
    setLocalOutVariable(std::move(variable));
    return *this;
}

KPTask& KPTask::setDefault(Value value)
{
    setDefaultValue(std::move(value));
    return *this;
}

void KPTask::setDescription(String description)
{
    // Has to be read before the move below empties the argument. Null means not set, while an
    // empty but non-null text counts as set and is therefore stored.
    m_descriptionSet = !description.isNull();
    m_description = std::move(description);
    resetAttributedDescription();
}

// The same member holds both a description set from outside and a cached one; the flag tells them
// apart, so only the cached text is dropped.
void KPTask::clearCachedDescription()
{
    if (!m_descriptionSet)
        m_description = String();
}

// A task counts as disabled when it or a task above it is. The walk stops only at a task without a
// parent, so the parent chain must not form a loop.
bool KPTask::disabledInHierarchy() const
{
    if (m_disabled)
        return true;
    for (RefPtr<KPTask> parent = parentTask(); parent; parent = parent->parentTask()) {
        if (parent->disabled())
            return true;
    }
    return false;
}

void KPTask::setRuntimeContext(RefPtr<KPRuntimeActionContext> context)
{
    m_runtimeContext = std::move(context);
}

RefPtr<KPActionContext> KPTask::actionContext() const
{
    // During a run the context of the run wins over that of the action; once cleanupAfterPerform
    // has cleared it, the action's context is used again.
    if (m_runtimeContext)
        return m_runtimeContext;
    auto* owner = m_action.strongRef().get();
    auto* action = owner ? dynamic_cast<KPAction*>(owner) : nullptr;
    return action ? RefPtr<KPActionContext>(action->actionContext()) : nullptr;
}

void KPTask::setAction(Object* action)
{
    m_action = action;
}

void KPTask::setParentTask(KPTask* task)
{
    m_parentTask = task;
}

void KPTask::initializeNewTask(int64_t)
{
    m_showProgress = true;
}

// Decides by emptiness for text, arrays, dictionaries and sets; a value of another type counts as
// present once it has passed the first test.
bool KPTask::hasValue(const Value& value) const
{
    if (!value)
        return false;
    if (value.isString())
        return !value.string().isEmpty();
    if (auto* array = value.asArray())
        return !array->isEmpty();
    if (auto* dictionary = value.asDictionary())
        return !dictionary->isEmpty();
    if (auto* set = value.as<Set>())
        return set->count();
    return true;
}

namespace {

struct WorkerRegistry {
    std::mutex lock;
    std::unordered_map<const ClassInfo*, const ClassInfo*> workers;
    // Goes from true to false at the first registration and never back, so runs can skip the lock
    // as long as nothing is registered.
    std::atomic<bool> isEmpty { true };
};

WorkerRegistry& workerRegistry()
{
    static WorkerRegistry registry;
    return registry;
}

// The class named after a task class with "Worker" appended, looked up once for each task class that
// asks (runs ask on every perform), so that no run makes every registered class to find its own.
struct NamedWorkers {
    std::mutex lock;
    // Null results are kept too, so a task class without a worker is looked up by name only once.
    // A worker class that is to be found by name must therefore be known before the first run of
    // its task class.
    std::unordered_map<const ClassInfo*, const ClassInfo*> found;
};

const ClassInfo* namedWorkerFor(const ClassInfo& taskClass)
{
    static NamedWorkers workers;
    {
        std::lock_guard guard(workers.lock);
        if (auto known = workers.found.find(&taskClass); known != workers.found.end())
            return known->second;
    }
    // The search runs without the lock. For a task class named KPTask_Case it asks for
    // KPTask_CaseWorker.
    const ClassInfo* worker = ClassInfo::named(taskClass.name() + "Worker");
    std::lock_guard guard(workers.lock);
    // Two threads may both have searched; emplace keeps the entry that came first and ignores the
    // second.
    workers.found.emplace(&taskClass, worker);
    return worker;
}

struct URLHandlerHold {
    std::mutex lock;
    KPURLHandler* handler { nullptr };
    RefPtr<Object> keepAlive;
};

URLHandlerHold& urlHandlerHold()
{
    static URLHandlerHold hold;
    return hold;
}

// The threads of one-task runs; finished ones are let go at the next start, the rest joined at exit.
struct SingleTaskThreads {
    std::mutex lock;
    std::vector<std::unique_ptr<Thread>> threads;
    bool exiting { false };
};

SingleTaskThreads& singleTaskThreads()
{
    // Never destroyed, because the exit handler and runs that start late still need the lock and
    // the flag while other statics are going away.
    static NeverDestroyed<SingleTaskThreads> threads;
    return threads;
}

void joinSingleTaskThreadsAtExit()
{
    std::vector<std::unique_ptr<Thread>> threads;
    {
        auto& runs = singleTaskThreads();
        std::lock_guard lock(runs.lock);
        // Set under the same lock as the swap, so no thread can be added to the list after it has
        // been taken over for joining.
        runs.exiting = true;
        // Taking the list out lets the joins happen without the lock. A run that itself starts a
        // single task needs that lock, and would otherwise block the thread that waits for it.
        threads.swap(runs.threads);
    }
    // A run that waits for the main loop, which the exit has stopped for good, would never end.
    RunLoop::endMainWaits();
    // Destroying the thread objects is what joins the runs, so it has to come after the waits on
    // the main loop have been ended.
    threads.clear();
}

} // namespace

void KPTask::setURLHandler(KPURLHandler* handler)
{
    auto& hold = urlHandlerHold();
    std::lock_guard lock(hold.lock);
    hold.handler = handler;
    // A handler that is also an Object is kept alive here; another kind has to be kept by its
    // owner for as long as it is set. Passing null clears both members.
    hold.keepAlive = dynamic_cast<Object*>(handler);
}

KPURLHandler* KPTask::urlHandler()
{
    auto& hold = urlHandlerHold();
    std::lock_guard lock(hold.lock);
    return hold.handler;
}

void KPTask::registerTaskWorkerClass(const ClassInfo& workerClass, const ClassInfo& taskClass)
{
    auto& registry = workerRegistry();
    std::lock_guard lock(registry.lock);
    // A second registration for the same task class replaces the first.
    registry.workers[&taskClass] = &workerClass;
    // Written after the entry is in the map, so a thread that reads false and then takes the lock
    // finds the entry.
    registry.isEmpty = false;
}

// A registered worker class wins over one found by name. Each call makes a new worker, so workers
// carry no state from one perform to the next.
RefPtr<Object> KPTask::createTaskWorker(const KPTask& task)
{
    const ClassInfo* workerClass = nullptr;
    auto& registry = workerRegistry();
    if (!registry.isEmpty.load(std::memory_order_acquire)) {
        std::lock_guard lock(registry.lock);
        // Matches the exact class only: a subclass of a registered task class needs its own
        // registration or a worker found by its own name.
        auto found = registry.workers.find(&task.classInfo());
        if (found != registry.workers.end())
            workerClass = found->second;
    }
    if (!workerClass)
        workerClass = namedWorkerFor(task.classInfo());
    RefPtr<Object> worker = workerClass ? workerClass->make() : nullptr;
    // A class that merely has a fitting name but does not implement KPTaskWorker counts as no
    // worker.
    return worker && dynamic_cast<KPTaskWorker*>(worker.get()) ? worker : nullptr;
}

// The worker reports through the run context, not through a return value. Without a worker nothing
// is done, and the result is what the context already holds; without a run context it is Success.
KPTaskResult KPTask::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    RefPtr<KPRuntimeActionContext> runContext = context && context->isKindOf(KPRuntimeActionContext::staticClass())
        ? RefPtr<KPRuntimeActionContext>(static_cast<KPRuntimeActionContext*>(context.get()))
        : nullptr;
    // Stays set after this method returns, until cleanupAfterPerform; a context of another kind is
    // replaced by null, and the worker then gets null as well.
    m_runtimeContext = runContext;
    if (RefPtr<Object> worker = createTaskWorker(*this))
        dynamic_cast<KPTaskWorker*>(worker.get())->performTask(*this, runContext, parent);
    return runContext ? runContext->taskResult() : KPTaskResult::Success;
}

void KPTask::cleanupAfterPerform()
{
    m_runtimeContext = nullptr;
    m_completion = nullptr;
    // Declared outside the locked block, so that hiding happens after the lock is released and may
    // lead back into progress(), which takes the same lock.
    RefPtr<KPTaskProgress> display;
    // Most performs never make a progress display: they take no lock for it.
    if (m_hasProgress.load(std::memory_order_acquire)) {
        std::lock_guard lock(m_progressLock);
        display = std::move(m_progress);
        m_hasProgress.store(false, std::memory_order_relaxed);
    }
    // A spinner lent to a screen goes back with the perform, and so does an overlay the task left up
    // (it failed or threw before hiding it): nothing could take it down later, and it catches every touch.
    if (display)
        display->hideUnlessFinishing();
}

// Makes the display at the first request and returns the same one until cleanupAfterPerform takes
// it away. Callers must expect null when the task shows no progress or no message can be shown.
RefPtr<KPTaskProgress> KPTask::progress()
{
    std::lock_guard lock(m_progressLock);
    if (m_progress)
        return m_progress;
    if (!showProgress() || !canShowMessage())
        return nullptr;
    // The style is read only here, so it has to be set before the first request, as
    // performSingleTask does.
    m_progress = KPTaskProgress::progressWithUserInterfaceStyle(m_progressUserInterfaceStyle, this);
    // Tells cleanupAfterPerform that there is a display to take down; if none was made, the flag
    // stays false and the next request tries again.
    m_hasProgress.store(static_cast<bool>(m_progress), std::memory_order_release);
    return m_progress;
}

ConditionWait& KPTask::lockCondition()
{
    // Guards only the making of the condition, so wait() and resume() may come first in either
    // order and still meet at the same object. The lock is released before wait() blocks,
    // otherwise resume() could not reach it.
    std::lock_guard lock(m_taskUIDLock);
    if (!m_lockCondition)
        m_lockCondition = std::make_unique<ConditionWait>();
    return *m_lockCondition;
}

void KPTask::wait()
{
    lockCondition().wait();
}

void KPTask::resume()
{
    lockCondition().resume();
}

// Returns once the thread is started; the completion is called on that thread, not on the
// caller's.
void KPTask::performSingleTask(const Value& parent, RefPtr<Dictionary> variables, SingleTaskCompletion completion)
{
    // This reference keeps the task alive until its thread is done, even if the caller drops it at
    // once.
    RefPtr<KPTask> task = this;
    auto body = [task, parent, variables, completion = std::move(completion)] {
        task->setProgressUserInterfaceStyle(Appearance::currentInterfaceStyle() == InterfaceStyle::Dark ? 2 : 1);
        auto context = make<KPRuntimeActionContext>();
        if (variables) {
            // The variables are put into the new context before perform, so the worker finds them
            // from its first step on.
            for (const auto& [name, value] : *variables)
                context->setValueForVariable(name.string(), value);
        }
        KPTaskResult result = task->perform(context, parent);
        // Makes the context agree with the result passed beside it, so the completion may read
        // either.
        context->setTaskResult(result);
        // The task lets go of the run before the caller hears of its end, as after a step of a workflow:
        // what it keeps for the run (a screen that has the task as its delegate) would otherwise hold it.
        task->cleanupAfterPerform();
        if (completion)
            completion(result, context);
    };
    auto& threads = singleTaskThreads();
    // Registered at the first run, so that the exit joins the runs before it destroys what was made
    // until then.
    static std::once_flag exitHook;
    // The thread list was already created above, so it exists when the handler is registered.
    std::call_once(exitHook, [] { std::atexit(joinSingleTaskThreadsAtExit); });
    std::lock_guard lock(threads.lock);
    // A start during exit is dropped: neither the task nor its completion runs.
    if (threads.exiting)
        return;
    // Only finished threads are removed, so this does not wait for a run that is still going.
    std::erase_if(threads.threads, [](const auto& thread) { return thread->isFinished(); });
    threads.threads.push_back(std::make_unique<Thread>("singleTaskPerformer", std::move(body)));
}

// The editor extension is found by name, the task's class name followed by _EditorExtension; null
// means the class has none.
RefPtr<Object> KPTask::createDynamicTaskEditorExtension(const Value&) const
{
    const ClassInfo* extension = ClassInfo::named(className() + "_EditorExtension");
    return extension ? extension->make() : nullptr;
}

// The base answer is null and not an empty set, so callers have to test it before reading.
RefPtr<Set> KPTask::accessRequired() const
{
    return nullptr;
}

RefPtr<KPTasks> KPTask::subTasksForTask(const KPTask*) const
{
    return nullptr;
}

RefPtr<Array> KPTask::listCases() const
{
    return nullptr;
}

RefPtr<Array> KPTask::listCaseNames() const
{
    return nullptr;
}

// Wraps the single uid in an array. Only a null uid gives null; an empty text would still give an
// array with one entry.
RefPtr<Array> KPTask::decorationAppUIDs() const
{
    String uid = decorationAppUID();
    if (uid.isNull())
        return nullptr;
    return Array::create({ Value(uid) });
}

// Refuses tasks of class KPTask_Case and its subclasses, and allows others as well as null.
bool KPTask::canMoveTask(const KPTask* task, const KPTasks*) const
{
    static const ClassInfo* caseClass = ClassInfo::named("KPTask_Case");
    // If the class was not yet known at the first call, the static stays null and the name is
    // looked up again each time; while it remains unknown, moving is allowed.
    const ClassInfo* current = caseClass ? caseClass : ClassInfo::named("KPTask_Case");
    return !(task && current && task->isKindOf(*current));
}

Value KPTask::valueForUndefinedKey(const String&) const
{
    return {};
}

RefPtr<Dictionary> KPTask::store(const Value& context) const
{
    return KPFieldTable::store(*this, context);
}

RefPtr<Object> KPTask::makeWithoutUID(const ClassInfo& taskClass)
{
    // The destructor clears the flag even if make throws or constructs no task; otherwise the next
    // task made on this thread would be left without a uid.
    struct MakingWithoutUID {
        MakingWithoutUID() { t_makingWithoutUID = true; }
        ~MakingWithoutUID() { t_makingWithoutUID = false; }
    } making;
    return taskClass.make();
}

// Completes a task made by makeWithoutUID whose record brought no uid; an existing uid is left
// alone.
void KPTask::ensureUID()
{
    if (m_uid.isNull())
        m_uid = nextUUID();
}

RefPtr<Object> KPTask::clone() const
{
    // No uid is made here because copying the fields brings over this task's own, so the copy
    // normally carries the same uid as the original.
    RefPtr<Object> copy = makeWithoutUID(classInfo());
    if (copy) {
        KPFieldTable::copyFields(*this, *copy);
        // A copy whose fields were not copied is a task of its own.
        if (auto* task = static_cast<KPTask*>(copy.get()); task->m_uid.isNull() && !m_uid.isNull())
            task->m_uid = nextUUID();
    }
    // The copy's fields are this task's, so it reads and fills the same compiled forms: every run of
    // a stored action copies it, and compiling each copy again would cost most of a short step. The
    // copy is made by this task's own class.
    if (auto* task = static_cast<KPTask*>(copy.get())) {
        KPCompiledForms& forms = compiledForms();
        // Taken on behalf of the copy, whose dropCompiledForms gives it back later. The copy has
        // to drop its own forms before the shared pointer is stored, or it would release the
        // shared ones instead.
        forms.ref();
        task->dropCompiledForms();
        task->m_compiledForms.store(&forms, std::memory_order_release);
    }
    return copy;
}

// A class without a field table or without answers gets the empty set, so the methods below fall
// back to their defaults and need no null test.
const KPTaskAnswers& KPTask::answers() const
{
    static const KPTaskAnswers none;
    const KPFieldTable* table = KPFieldTable::of(classInfo());
    return table && table->answers() ? *table->answers() : none;
}

// Zero, meaning no flags, when the holder class has no field table.
uint16_t KPTask::fieldFlags(const ClassInfo& holder, std::ptrdiff_t offset) const
{
    const KPFieldTable* table = KPFieldTable::of(holder);
    return table ? table->flagsOfMember(holder, offset) : 0;
}

String KPTask::defaultTitle() const
{
    const char* title = answers().defaultTitle;
    return title ? String(title) : String();
}

String KPTask::taskFunctionName() const
{
    // A class that names no function gets the name "task".
    const char* name = answers().taskFunctionName;
    return String(name ? name : "task");
}

bool KPTask::isVoidTaskFunction() const
{
    return answers().isVoidTaskFunction.value_or(false);
}

bool KPTask::isParameterLessTaskFunction() const
{
    // An explicit answer wins, even when it is false; only without one is it derived from whether
    // the task takes input.
    const auto& answer = answers().isParameterLessTaskFunction;
    return answer ? *answer : !takesInput();
}

bool KPTask::useDisplayTitleFromVariable() const
{
    return answers().useDisplayTitleFromVariable.value_or(false);
}

bool KPTask::isControlFlowTask() const
{
    return answers().isControlFlowTask.value_or(false);
}

bool KPTask::shouldRenderInDetails() const
{
    // On unless the class answers otherwise, so a class has to opt out; questions with a false
    // default, such as isControlFlowTask, need an explicit yes.
    return answers().shouldRenderInDetails.value_or(true);
}

bool KPTask::supportsCondition() const
{
    return answers().supportsCondition.value_or(true);
}

// Asks whether this task itself may be moved, while the overload with arguments judges another
// task.
bool KPTask::canMoveTask() const
{
    return answers().canMoveTask.value_or(true);
}

bool KPTask::canInsertNewTaskBefore() const
{
    return answers().canInsertNewTaskBefore.value_or(true);
}

bool KPTask::includeInFavorites() const
{
    return answers().includeInFavorites.value_or(true);
}

bool KPTask::hasUI() const
{
    return answers().hasUI.value_or(true);
}

bool KPTask::canCancel() const
{
    // Cancelling has to be claimed by the class, whereas hasUI is assumed when the class says
    // nothing.
    return answers().canCancel.value_or(false);
}
