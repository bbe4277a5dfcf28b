// KPAction: its workflows, output arguments and the entry points that hand runs to the performer.

#include "model/KPAction.h"

#include "engine/KPActionContextConstants.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegateBroadcaster.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "glance/KPTask_ClearGlance.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPInitializationAction.h"
#include "model/KPRuntimeAction.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "tasks/flow/KPTask_ToggleBackgroundWorkflow.h"
#include "tasks/textweb/KPTask_AddApp.h"
#include "utilities/KPNamedValue.h"
#include "utilities/NSStringExtended.h"
#include "utilities/NSURLExtended.h"
#include "viewers/KPDataDescriptor.h"

using namespace Orvex;

namespace {

// These values are compared whole with tasksType(), never tested as bits, so a workflow has
// exactly one type even though each value is a single bit.
enum WorkflowType : int64_t {
    Background = 8,
    Menu = 16,
    ClearGlance = 32,
    Widget = 128,
    Drop = 256,
    IMessage = 512,
    Siri = 1024,
    Location = 2048,
};

constexpr int64_t backgroundPerformType = 4;
// The data type whose presenter titles locations.
constexpr int64_t locationDataType = 3;

// Compares by identity, so a clone or an equal workflow is not found. Answers -1 when the workflow
// is not in the list, which callers must test before casting to an unsigned index.
int64_t positionOf(const Array& list, const KPTasks* workflow)
{
    for (size_t i = 0; i < list.count(); ++i) {
        if (list[i].object() == workflow)
            return static_cast<int64_t>(i);
    }
    return -1;
}

} // namespace

// Finding workflows.

RefPtr<KPTasks> KPAction::workflow(int64_t tasksType) const
{
    // The list stays null until something sets it or addWorkflow first needs it, so readers treat
    // null as empty.
    if (!m_workflows)
        return nullptr;
    // The first match wins: a second workflow of the same type is not reachable through this
    // lookup. Types that may occur several times need a list, as menuWorkflows gives.
    for (const auto& element : *m_workflows) {
        auto* workflow = element.as<KPTasks>();
        if (workflow && workflow->tasksType() == tasksType)
            return workflow;
    }
    return nullptr;
}

RefPtr<KPTasks> KPAction::backgroundWorkflow() const
{
    return workflow(Background);
}

RefPtr<KPTasks> KPAction::clearGlanceWorkflow() const
{
    return workflow(ClearGlance);
}

RefPtr<KPTasks> KPAction::widgetWorkflow() const
{
    return workflow(Widget);
}

RefPtr<KPTasks> KPAction::dropWorkflow() const
{
    return workflow(Drop);
}

RefPtr<KPTasks> KPAction::iMessageWorkflow() const
{
    return workflow(IMessage);
}

RefPtr<KPTasks> KPAction::siriWorkflow() const
{
    return workflow(Siri);
}

RefPtr<KPTasks> KPAction::locationWorkflow() const
{
    return workflow(Location);
}

// Answers a new list even when there is nothing to put in it, so callers may loop without a null
// test. The elements are the stored workflows themselves, in stored order; a run takes
// menuWorkflowCopies instead.
RefPtr<Array> KPAction::menuWorkflows() const
{
    auto list = Array::create();
    if (!m_workflows)
        return list;
    for (const auto& element : *m_workflows) {
        auto* workflow = element.as<KPTasks>();
        if (workflow && workflow->tasksType() == Menu)
            list->append(element);
    }
    return list;
}

// The order is runtime tasks, initialization tasks, then the listed workflows. The list is new but
// its elements are shared, so editing an element edits this action.
RefPtr<Array> KPAction::allWorkflows() const
{
    auto list = Array::create();
    list->append(m_runtimeTasks);
    list->append(m_initializationTasks);
    if (m_workflows)
        list->appendAll(*m_workflows);
    return list;
}

// Looks through the listed workflows before the runtime tasks. The initialization tasks are not
// searched, so their uid answers null.
RefPtr<KPTasks> KPAction::workflowByUID(const String& uid) const
{
    if (m_workflows) {
        for (const auto& element : *m_workflows) {
            auto* workflow = element.as<KPTasks>();
            if (workflow && workflow->uid() == uid)
                return workflow;
        }
    }
    if (auto background = backgroundWorkflow(); background && background->uid() == uid)
        return background;
    if (m_runtimeTasks && m_runtimeTasks->uid() == uid)
        return m_runtimeTasks;
    return nullptr;
}

// The runtime tasks are also the answer for a null task and for a task found in neither list, so a
// result does not prove that the task belongs to it. Only membership in the initialization tasks
// is tested.
RefPtr<KPTasks> KPAction::tasksForTask(const KPTask* task) const
{
    if (m_initializationTasks && task && m_initializationTasks->deepIndexOfTask(task) != KPTasks::notFound)
        return m_initializationTasks;
    return m_runtimeTasks;
}

// Each call builds a separate workflow with a new uid and this action as its owner. It is not put
// into m_workflows; that takes a call of addWorkflow.
RefPtr<KPTasks> KPAction::defaultClearGlanceWorkflow()
{
    auto workflow = make<KPTasks>();
    workflow->setUid(KPTask::nextUUID());
    workflow->setTasksType(ClearGlance);
    workflow->setAction(this);
    workflow->setDisplayName(KPTasks::displayNameForTasksType(ClearGlance));
    workflow->addTask(KPTask::newTask<KPTask_ClearGlance>(ClearGlance));
    workflow->addTask(KPTask::newTask<KPTask_ToggleBackgroundWorkflow>(ClearGlance));
    return workflow;
}

// Editing the list.

void KPAction::addWorkflow(const RefPtr<KPTasks>& workflow)
{
    if (!workflow)
        return;
    if (!m_workflows)
        m_workflows = Array::create();
    // Insertion keeps the background workflow first and the menu workflows last. Adding a widget
    // workflow to [background, menu A, menu B] finds menu A at index 1 and gives [background,
    // widget, menu A, menu B]. Without a menu workflow in the list, the new one goes to the end.
    // Nothing checks for a workflow that is already listed.
    if (workflow->tasksType() == Background) {
        m_workflows->insert(workflow, 0);
        return;
    }
    if (workflow->tasksType() != Menu) {
        for (size_t i = 0; i < m_workflows->count(); ++i) {
            auto* listed = m_workflows->at(i).as<KPTasks>();
            if (listed && listed->tasksType() == Menu) {
                m_workflows->insert(workflow, i);
                return;
            }
        }
    }
    m_workflows->append(workflow);
}

void KPAction::removeWorkflow(const RefPtr<KPTasks>& workflow)
{
    if (!m_workflows || !workflow)
        return;
    // Only this very object is removed; a workflow that is not listed leaves the list as it is.
    int64_t position = positionOf(*m_workflows, workflow.get());
    if (position >= 0)
        m_workflows->remove(static_cast<size_t>(position));
}

void KPAction::moveWorkflowUp(const RefPtr<KPTasks>& workflow)
{
    if (!m_workflows)
        return;
    int64_t position = positionOf(*m_workflows, workflow.get());
    // Covers both a workflow that is not listed (-1) and one that is already first (0), neither of
    // which has a neighbour above. The swap ignores types, so moves can undo the grouping that
    // addWorkflow sets up.
    if (position <= 0)
        return;
    auto& items = m_workflows->mutableItems();
    std::swap(items[position], items[position - 1]);
}

void KPAction::moveWorkflowDown(const RefPtr<KPTasks>& workflow)
{
    if (!m_workflows)
        return;
    int64_t position = positionOf(*m_workflows, workflow.get());
    // The negative case must be tested first, because -1 cast to size_t would become a huge index.
    // In a list of three, position 2 gives 3 >= 3 and the last workflow stays where it is.
    if (position < 0 || static_cast<size_t>(position) + 1 >= m_workflows->count())
        return;
    auto& items = m_workflows->mutableItems();
    std::swap(items[position], items[position + 1]);
}

// Running.

void KPAction::queue(const RefPtr<KPAction>& action, RefPtr<Dictionary> arguments, const RefPtr<Object>& parent,
    const RefPtr<Object>& delegate) const
{
    // The run entry points below all end here, so this is the one place where a run passes to the
    // performer. Parent and delegate may be null.
    KPActionPerformer::actionPerformer()->queueAction(action, std::move(arguments), parent, delegate);
}

void KPAction::perform()
{
    performWithArguments(nullptr, {});
}

void KPAction::performWithArguments(RefPtr<Dictionary> arguments, const Value& actionIn)
{
    // Stays null when neither arguments nor an input is given. Otherwise the entries go into a new
    // dictionary, so the caller's own is not changed by the input added below.
    RefPtr<Dictionary> runArguments;
    if (arguments || actionIn) {
        runArguments = Dictionary::create();
        if (arguments)
            runArguments->addEntries(*arguments);
        // Set after the caller's entries, so the input replaces whatever they hold under these two
        // names.
        if (actionIn) {
            runArguments->set(VAR_ACTION_IN, actionIn);
            runArguments->set(VAR_IN, actionIn);
        }
    }
    // Queues this action itself, unlike performTasks, which queues a temporary action around a
    // cloned workflow.
    queue(this, std::move(runArguments), nullptr, nullptr);
}

bool KPAction::needsInitialization() const
{
    // An empty initialization list needs no run. The icon test below does not look at
    // initialized(), so an action that was already initialized asks for another run when its
    // icon's app is not in the directory.
    if (m_initializationTasks && !m_initializationTasks->tasks()->isEmpty() && !initialized())
        return true;
    return !unknownAppOfIcon().isNull();
}

String KPAction::unknownAppOfIcon() const
{
    // A null answer means there is nothing to add: the icon is not an app icon, names no app, or
    // names one the directory knows. Callers must test isNull(); a non-null answer is the missing
    // app's uid.
    auto icon = actionIcon();
    if (!icon || icon->type() != KPActionIconTypeAppIcon || icon->fileName().isEmpty())
        return {};
    String appUID = icon->fileName();
    return KPAppDirectoryProvider::appDirectory()->entryByUID(appUID) ? String() : appUID;
}

RefPtr<Array> KPAction::menuWorkflowCopies() const
{
    auto copies = Array::create();
    auto menus = menuWorkflows();
    for (const auto& element : *menus) {
        // The cast cannot give null here, since menuWorkflows only collects elements that are
        // KPTasks. Cloning keeps a run's changes away from the stored menus.
        RefPtr<Object> copy = element.as<KPTasks>()->clone();
        copies->append(copy);
    }
    return copies;
}

void KPAction::performInitializationTasks(
    const RefPtr<Object>& parent, const RefPtr<Object>& delegate, RefPtr<Dictionary> variables)
{
    RefPtr<KPTasks> tasks;
    // Works on a clone, because a task may be inserted below and must not end up in the stored
    // list. The object returned by clone() lives until the end of this statement, by which time
    // the new pointer holds its own reference.
    if (m_initializationTasks)
        tasks = static_cast<KPTasks*>(m_initializationTasks->clone().get());
    String unknownApp = unknownAppOfIcon();
    if (!unknownApp.isNull()) {
        if (!tasks)
            tasks = make<KPTasks>();
        // Goes in front so that the app is added before the other tasks run. Tasks [A, B] with an
        // unknown app become [add app, A, B]; with no initialization tasks the list is just the
        // added task.
        tasks->insertTask(KPTask_AddApp::appWithAppID(unknownApp), 0);
    }
    auto temporary = make<KPInitializationAction>();
    // The temporary action takes this action's uid and context, so the run goes under the same
    // identity while its task list stays separate.
    temporary->initWithUid(uid(), tasks, m_actionContext);
    temporary->setName(displayName());
    temporary->setSlot(slot());
    temporary->setAccessGranted(m_accessGranted);
    temporary->setPromptToLaunch(m_promptToLaunch);
    temporary->setMuteBreakpoints(m_muteBreakpoints);
    temporary->setGlance(glance());
    temporary->setEnableLog(m_enableLog);
    temporary->setWorkflows(menuWorkflowCopies());
    // The action counts as installed once its installation run is asked for, whatever that run's outcome.
    setInitialized(true);
    queue(temporary, std::move(variables), parent, delegate);
}

void KPAction::performInitTaskAtIndex(
    int32_t index, const RefPtr<Object>& parent, const RefPtr<Object>& delegate, RefPtr<Dictionary> variables)
{
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index. An index that yields no task ends the call below without a run.
    if (!m_initializationTasks || index < 0)
        return;
    auto task = m_initializationTasks->deepTaskAtIndex(static_cast<size_t>(index));
    if (!task)
        return;
    RefPtr<Object> made = task->clone();
    RefPtr<KPTask> copy = dynamic_cast<KPTask*>(made.get());
    if (!copy)
        return;
    // Set on the clone only, so the stored task keeps its own prompt setting.
    copy->setAlwaysPrompt(true);
    auto workflow = make<KPTasks>();
    workflow->addTask(copy);
    auto temporary = make<KPInitializationAction>();
    temporary->initWithUid(uid(), workflow, m_actionContext);
    temporary->setName(displayName());
    temporary->setAccessGranted(m_accessGranted);
    // The clone must point at the temporary action that runs it, which is possible only once that
    // action exists.
    copy->setAction(temporary.get());
    temporary->setActionIcon(actionIcon());
    temporary->setGlance(glance());
    // Marks just the temporary action. This action's own initialized state stays as it was,
    // whereas performInitializationTasks sets it.
    temporary->setInitialized(true);
    queue(temporary, std::move(variables), parent, delegate);
}

RefPtr<KPAction> KPAction::temporaryRunAction(bool initTasks, const RefPtr<KPTasks>& workflow) const
{
    RefPtr<KPAction> temporary;
    if (initTasks)
        temporary = make<KPInitializationAction>();
    else
        temporary = make<KPRuntimeAction>();
    // The workflow fills either the initialization slot or the runtime slot, and the other one is
    // null. The flag must therefore match the class made above.
    temporary->initWithUid(uid(), name(), nullptr, slot(), initTasks ? workflow : nullptr,
        initTasks ? nullptr : workflow, m_actionContext);
    return temporary;
}

void KPAction::performTasks(const RefPtr<KPTasks>& workflow, bool initTasks, const RefPtr<Object>& parent,
    const RefPtr<Object>& delegate, RefPtr<Dictionary> variables, bool skipActionPerformerPlaceHolder)
{
    if (!workflow)
        return;
    // The run gets a clone, so whatever it changes stays out of the stored workflow. The made
    // pointer keeps the clone alive while the cast result is taken over by the second pointer.
    RefPtr<Object> made = workflow->clone();
    RefPtr<KPTasks> copy = dynamic_cast<KPTasks*>(made.get());
    if (!copy)
        return;
    auto temporary = temporaryRunAction(initTasks, copy);
    // Re-homes the clone, so that its tasks belong to the temporary action rather than to this
    // one.
    copy->setAction(temporary.get());
    // Replaces the plain name() that temporaryRunAction passed in, so it has to follow that call.
    temporary->setName(displayName());
    temporary->setAccessGranted(m_accessGranted);
    temporary->setActionIcon(actionIcon());
    temporary->setMuteBreakpoints(m_muteBreakpoints);
    // Hands over the parsed list, not the text it came from. The temporary action can answer its
    // outputs from it because outputArgumentList prefers a list that is already set.
    temporary->setOutputArgumentList(outputArgumentList());
    temporary->setShortcutList(m_shortcutList);
    temporary->setSkipActionPerformerPlaceHolder(skipActionPerformerPlaceHolder);
    temporary->setSuppressOutputForExtension(m_suppressOutputForExtension);
    temporary->setGlance(glance());
    // With initTasks true the workflow sits in the temporary action's initialization slot, and
    // without this flag needsInitialization would answer true for the very action that does the
    // initializing.
    temporary->setInitialized(true);
    temporary->setEnableLog(m_enableLog);
    temporary->setActionIconSize(actionIconSize());
    temporary->setWorkflows(menuWorkflowCopies());
    queue(temporary, std::move(variables), parent, delegate);
}

void KPAction::performCommandWorkflow(const RefPtr<KPTasks>& workflow)
{
    // Runs as runtime tasks with no parent, delegate or variables.
    performTasks(workflow, false, nullptr, nullptr, nullptr, false);
}

bool KPAction::performLocationWorkflowInBackgroundForLocation(
    const RefPtr<Object>& location, bool enter, const RefPtr<Object>& delegate, RefPtr<Dictionary> extraArguments)
{
    // A location workflow is preferred, and the background workflow stands in for it. False means
    // only that the action has neither; true means a run was asked for and says nothing about its
    // outcome.
    RefPtr<KPTasks> workflow = locationWorkflow();
    if (!workflow)
        workflow = backgroundWorkflow();
    if (!workflow)
        return false;
    // The performer always listens, with the caller's delegate after it when there is one. The
    // broadcaster joins them because performTasks takes a single delegate.
    std::vector<RefPtr<Object>> delegates { KPActionPerformer::actionPerformer() };
    if (delegate)
        delegates.push_back(delegate);
    auto broadcaster = KPActionPerformerDelegateBroadcaster::broadcasterWithDelegates(delegates);
    auto arguments = Dictionary::create();
    arguments->set(VAR_TIP_NO_PERFORM_ENDED_FEEDBACK, "YES");
    arguments->set(VAR_ACTION_PERFORM_TYPE, backgroundPerformType);
    // The argument carries the location's title as its presenter words it, not the location
    // object.
    arguments->set(
        ARG_LOCATION, KPDataDescriptor::obtainDataDescriptorForType(locationDataType)->titleForData(Value(location)));
    arguments->set(ARG_LOCATION_ENTER, enter);
    if (extraArguments)
        arguments->addEntries(*extraArguments);
    performTasks(workflow, false, nullptr, broadcaster, arguments, true);
    return true;
}

// Output arguments.

RefPtr<Array> KPAction::outputArgumentList() const
{
    // A list that was set or parsed before is reused, so the text is parsed only when there is no
    // list yet. With neither a list nor text the answer is null.
    if (m_outputArgumentList || m_outputArguments.isEmpty())
        return m_outputArgumentList;
    auto separators = Array::create({ "\r\n", "\n", "&" });
    auto parts = NSStringExtended::componentsSeparatedByStrings(m_outputArguments, separators.get());
    if (!parts)
        return nullptr;
    auto list = Array::create();
    for (const auto& part : *parts) {
        // Only the first "=" separates name and value. "url=a=b" splits into url, a and b, and the
        // loop joins the last two again as "a=b".
        auto pieces = part.string().split("=");
        String name = NSStringExtended::trimSpacesAndTabs(pieces.empty() ? String::empty() : pieces[0]);
        // Stays null for a part without "=", which keeps "done" distinct from "done=".
        String value;
        if (pieces.size() > 1) {
            StringBuilder joined;
            for (size_t i = 1; i < pieces.size(); ++i) {
                if (i > 1)
                    joined.append(u'=');
                joined.append(pieces[i]);
            }
            value = NSStringExtended::trimSpacesAndTabs(joined.toString());
        }
        // A pair with an empty name, as "=x" gives, is still listed here; outputForActionContext
        // leaves it out.
        list->append(KPNamedValue::valueWithName(name, value));
    }
    m_outputArgumentList = list;
    return m_outputArgumentList;
}

RefPtr<Dictionary> KPAction::outputForActionContext(KPActionContext* context) const
{
    // Null means that no output arguments are declared. When some are declared but none yields a
    // value, the answer is an empty dictionary instead.
    auto list = outputArgumentList();
    if (!list || list->isEmpty())
        return nullptr;
    auto output = Dictionary::create();
    for (const auto& element : *list) {
        auto* pair = element.as<KPNamedValue>();
        if (!pair || pair->name().isEmpty())
            continue;
        const String& name = pair->name();
        const String& value = pair->value();
        // Without a context the value is used as written, macros included.
        String expanded = context && !value.isNull() ? context->expandMacro(value, true) : value;
        // An output that expands to nothing gets no key at all, rather than an empty value.
        if (expanded.isEmpty())
            continue;
        // Encoding comes after expansion so that characters brought in by a macro are encoded too.
        // When a name is declared twice, the later value that is not empty wins.
        output->set(name, NSURLExtended::encodeValue(expanded));
    }
    return output->copy();
}

void KPAction::replaceLocalActionContextWith(RefPtr<KPLocalActionContext> context)
{
    // The new context inherits the parent of the one it replaces, so this must happen before
    // m_actionContext is overwritten below. A null context just clears the field.
    if (context)
        context->setParentContext(m_actionContext ? m_actionContext->parentContext() : nullptr);
    m_actionContext = std::move(context);
}
