/*
 * Checks how an action orders and finds its workflows, turns its output text into name and value
 * pairs, and prepares runs. No run is carried out here: a perform call puts a QueuedRun into the
 * shared KPActionPerformer, and the test takes it out and inspects its action, arguments and
 * delegate. Runs of a single workflow or of installation tasks carry a temporary action, so many
 * checks ask which parts are copied and which are shared with the source action. Where the end of
 * a run matters, the test calls performEnded on the queued delegate itself. The performer and the
 * app directory outlive a test, so the fixture clears both.
 */
#include "ActionTestSupport.h"

#include "crypto/UUID.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegateBroadcaster.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "glance/KPTask_ClearGlance.h"
#include "model/KPActionIcon.h"
#include "model/KPAppActionIcon.h"
#include "model/KPInitializationAction.h"
#include "model/KPRuntimeAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_ToggleBackgroundWorkflow.h"
#include "tasks/textweb/KPTask_AddApp.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;
using namespace ActionTest;

namespace ActionTest {

// A performer delegate that notes the results it hears.
class RecordingDelegate final : public Object, public KPActionPerformerDelegate {
    ORVEX_OBJECT(RecordingDelegate, Object)
public:
    // The context is ignored, so tests may pass null for it. Results are kept in order of arrival,
    // which makes back() the latest one.
    void performEnded(KPRuntimeActionContext*, int64_t result) override { results.push_back(result); }
    std::vector<int64_t> results;
};

ORVEX_DEFINE_CLASS(RecordingDelegate)

} // namespace ActionTest

namespace {

class ActionWorkflows : public ActionTestBase {
protected:
    void SetUp() override
    {
        ActionTestBase::SetUp();
        // The queue belongs to the shared performer. A run left over from elsewhere would break
        // the count of one in onlyQueuedRun, so the taken runs are dropped here.
        KPActionPerformer::actionPerformer()->takeQueuedRuns();
    }
    void TearDown() override
    {
        KPActionPerformer::actionPerformer()->takeQueuedRuns();
        // The directory is set statically, so one installed by a test would otherwise still answer
        // app lookups in the tests after it.
        KPAppDirectoryProvider::setAppDirectory(nullptr);
        ActionTestBase::TearDown();
    }

    // Takes the whole queue, so each call sees just what was queued since the previous take. A
    // wrong count is reported without ending the test, because a fatal assertion cannot be used in
    // a function that returns a value. The empty run is returned since front() on an empty vector
    // is undefined.
    static KPActionPerformer::QueuedRun onlyQueuedRun()
    {
        auto runs = KPActionPerformer::actionPerformer()->takeQueuedRuns();
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? KPActionPerformer::QueuedRun {} : runs.front();
    }
};

// The type decides where addWorkflow places the result and which lookup finds it. The uid may not
// last: a type 8 workflow made with "bg" is later listed as "background".
RefPtr<KPTasks> workflowOfType(int64_t type, const char* uid)
{
    auto workflow = make<KPTasks>();
    workflow->setTasksType(type);
    workflow->setUid(uid);
    return workflow;
}

// Keeps the order of the array, so comparing the result checks positions as well as membership.
// The elements must be KPTasks, as the cast is used at once.
std::vector<String> uidsOf(const RefPtr<Array>& workflows)
{
    std::vector<String> uids;
    for (const auto& element : *workflows)
        uids.push_back(element.as<KPTasks>()->uid());
    return uids;
}

} // namespace

TEST_F(ActionWorkflows, OrderingAndLookups)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    auto siri = workflowOfType(1024, "siri");
    auto menu1 = workflowOfType(16, "menu1");
    auto background = workflowOfType(8, "bg");
    auto widget = workflowOfType(128, "widget");
    auto menu2 = workflowOfType(16, "menu2");
    auto location = workflowOfType(2048, "location");
    // Added in mixed order on purpose. The background workflow, added third, must come out first,
    // and the two menu workflows last, although menu1 was added second. Siri, widget and location
    // keep their order of adding between them.
    for (const auto& workflow : { siri, menu1, background, widget, menu2, location })
        action->addWorkflow(workflow);
    EXPECT_EQ(uidsOf(action->workflows()),
        (std::vector<String> { "background", "siri", "widget", "location", "menu1", "menu2" }));

    // Three moves that must change nothing: the background workflow is already first, menu2 is
    // already last, and the stranger is not in the list.
    action->moveWorkflowUp(background);
    action->moveWorkflowDown(menu2);
    action->moveWorkflowUp(workflowOfType(16, "stranger"));
    EXPECT_EQ(uidsOf(action->workflows()),
        (std::vector<String> { "background", "siri", "widget", "location", "menu1", "menu2" }));
    // Each move swaps a workflow with its neighbour: widget passes siri, and menu1 drops below
    // menu2.
    action->moveWorkflowUp(widget);
    action->moveWorkflowDown(menu1);
    EXPECT_EQ(uidsOf(action->workflows()),
        (std::vector<String> { "background", "widget", "siri", "location", "menu2", "menu1" }));

    EXPECT_EQ(action->backgroundWorkflow(), background);
    EXPECT_EQ(action->siriWorkflow(), siri);
    EXPECT_EQ(action->widgetWorkflow(), widget);
    EXPECT_EQ(action->locationWorkflow(), location);
    // No workflow of these three kinds was added, so the lookups give null and do not create one.
    EXPECT_FALSE(action->dropWorkflow());
    EXPECT_FALSE(action->iMessageWorkflow());
    EXPECT_FALSE(action->clearGlanceWorkflow());
    EXPECT_EQ(uidsOf(action->menuWorkflows()), (std::vector<String> { "menu2", "menu1" }));

    // The given uid does not survive: the workflow is listed as "installation" below. Its one task
    // is there for tasksForTask to find.
    auto installation = workflowOfType(4, "ignored");
    installation->addTask(make<KPTask>());
    action->setInitializationTasks(installation);
    // The full list puts the runtime tasks, under "main", and the installation tasks ahead of the
    // ordered workflows.
    EXPECT_EQ(uidsOf(action->allWorkflows()),
        (std::vector<String> { "main", "installation", "background", "widget", "siri", "location", "menu2", "menu1" }));

    // Lookup by uid reaches the runtime tasks and the added workflows. It gives null for
    // "installation", even though allWorkflows lists that uid, just as it does for an unknown one.
    struct Case {
        const char* uid;
        RefPtr<KPTasks> expected;
    } lookups[] = {
        { "main", action->runtimeTasks() },
        { "installation", nullptr },
        { "background", background },
        { "siri", siri },
        { "menu1", menu1 },
        { "none", nullptr },
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(action->workflowByUID(lookup.uid), lookup.expected) << lookup.uid;

    auto installationTask = installation->tasks()->first().asRef<KPTask>();
    // A task held by the installation list leads back to that list. A task that no list holds
    // falls back to the runtime tasks.
    EXPECT_EQ(action->tasksForTask(installationTask.get()), installation);
    EXPECT_EQ(action->tasksForTask(make<KPTask>().get()), action->runtimeTasks());

    action->removeWorkflow(siri);
    // The first call has already removed siri, so this equal-looking workflow is not in the list,
    // and removing it must leave the others as they are.
    action->removeWorkflow(workflowOfType(1024, "siri"));
    EXPECT_EQ(
        uidsOf(action->workflows()), (std::vector<String> { "background", "widget", "location", "menu2", "menu1" }));
}

TEST_F(ActionWorkflows, DefaultClearGlanceWorkflow)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    auto workflow = action->defaultClearGlanceWorkflow();
    EXPECT_EQ(workflow->tasksType(), 32);
    EXPECT_EQ(workflow->uid(), "clearGlance");
    EXPECT_EQ(workflow->displayName(), "Clear Glance");
    EXPECT_EQ(workflow->action().get(), action.get());
    ASSERT_EQ(workflow->tasks()->count(), 2u);
    EXPECT_TRUE(workflow->tasks()->at(0).as<KPTask_ClearGlance>());
    EXPECT_TRUE(workflow->tasks()->at(1).as<KPTask_ToggleBackgroundWorkflow>());
    // The tasks must point back to the action too, not just the workflow that holds them.
    EXPECT_EQ(workflow->tasks()->at(1).as<KPTask>()->action().get(), action.get());
    // The default workflow is built and handed to the caller without being added, so the action
    // still reports none of its own.
    EXPECT_FALSE(action->clearGlanceWorkflow());
}

TEST_F(ActionWorkflows, OutputArgumentParsing)
{
    // Pieces are split at line breaks or at "&", and each piece at its first "=", so "b = x=y"
    // gives the name b and the value "x=y" once the blanks around them are trimmed. A piece
    // without "=" has String() as its value. Empty pieces count: "a=1&&=2" gives three pairs, the
    // second with an empty name and String(), the third with an empty name and the value 2.
    struct Case {
        const char* text;
        std::vector<std::pair<String, String>> parsed;
    } cases[] = {
        { "a=1\nb = x=y\nc", { { "a", "1" }, { "b", "x=y" }, { "c", String() } } },
        { "a=1&b = x=y&c", { { "a", "1" }, { "b", "x=y" }, { "c", String() } } },
        { "a=1\r\n\tb\t=\t2", { { "a", "1" }, { "b", "2" } } },
        { "a=1&&=2", { { "a", "1" }, { "", String() }, { "", "2" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
        action->setOutputArguments(c.text);
        auto list = action->outputArgumentList();
        ASSERT_TRUE(list);
        std::vector<std::pair<String, String>> parsed;
        for (const auto& pair : *list)
            parsed.emplace_back(pair.valueForKey("name").string(), pair.valueForKey("value").string());
        EXPECT_EQ(parsed, c.parsed);
        // A second call returns the same list object, so the text is not parsed again while it
        // stays unchanged.
        EXPECT_EQ(action->outputArgumentList(), list);
    }
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    // Both a missing text and an empty one give a null list instead of an empty one, and the
    // stored record then has no key for it.
    EXPECT_FALSE(action->outputArgumentList());
    action->setOutputArguments("");
    EXPECT_FALSE(action->outputArgumentList());
    EXPECT_FALSE(action->store({})->contains("outputArgumentList"));
}

TEST_F(ActionWorkflows, OutputArgumentsFollowTheirText)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    action->setOutputArguments("old=1");
    // Asking for the list here makes the action build it from the old text, so the next step shows
    // that a new text replaces a list already built.
    ASSERT_EQ(action->outputArgumentList()->count(), 1u);
    // Four pieces for the output step below: a name used twice, a name whose variable has no
    // value, and a value without a name. The list keeps all four.
    action->setOutputArguments("new=$(a:value)&empty=$(a:missing)&new=$(a:other)&=x");
    auto list = action->outputArgumentList();
    ASSERT_EQ(list->count(), 4u);
    EXPECT_EQ(list->first().valueForKey("name"), Value("new"));

    // The stored list follows the text; a loaded record keeps its list.
    auto loaded = actionFromJSON(jsonText(action));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->outputArgumentList()->count(), 4u);
    EXPECT_EQ(jsonText(loaded), jsonText(action));

    action->actionContext()->setValueForVariable("a:value", "v1");
    action->actionContext()->setValueForVariable("a:other", "héllo & more");
    // Four pairs shrink to one entry. The pair with the missing variable and the one without a
    // name are dropped, and the second "new" replaces the first, so "v1" is gone. The remaining
    // value appears in Base64 behind its marker.
    auto output = action->outputForActionContext(action->actionContext().get());
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->isMutable());
    EXPECT_EQ(output->count(), 1u);
    EXPECT_EQ(output->get("new"), Value("$$$BASE64$$$:" + NSStringExtended::base64Encode("héllo & more")));

    action->setOutputArguments(String());
    EXPECT_FALSE(action->outputForActionContext(action->actionContext().get()));

    // A stored list is used as it is until the text changes.
    auto stored = actionFromJSON(R"({"$class$":"KPAction","outputArguments":"a=1",
        "outputArgumentList":[{"$class$":"KPNamedValue","name":"x","value":"2"}]})");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->outputArgumentList()->first().valueForKey("name"), Value("x"));
    stored->setOutputArguments("b=3");
    EXPECT_EQ(stored->outputArgumentList()->first().valueForKey("name"), Value("b"));
}

TEST_F(ActionWorkflows, PerformQueuesTheActionItself)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    action->perform();
    auto run = onlyQueuedRun();
    // A plain perform queues the action object itself, with no temporary copy, no arguments and no
    // delegate.
    EXPECT_EQ(run.action.get(), action.get());
    EXPECT_FALSE(run.arguments);
    EXPECT_FALSE(run.delegate);

    // With no dictionary given, one is made to carry the input, and the same call adds "action_in"
    // ahead of "$in".
    action->performWithArguments(nullptr, "input");
    run = onlyQueuedRun();
    ASSERT_TRUE(run.arguments);
    EXPECT_EQ(keysOf(*run.arguments), (std::vector<String> { "action_in", "$in" }));
    EXPECT_EQ(run.arguments->get("$in"), Value("input"));

    auto arguments = Dictionary::create({ { "x", 1 } });
    action->performWithArguments(arguments, {});
    run = onlyQueuedRun();
    // The run gets its own dictionary, so later changes to it do not reach the caller's. An empty
    // input adds neither of the two input keys.
    EXPECT_NE(run.arguments, arguments);
    EXPECT_EQ(keysOf(*run.arguments), std::vector<String> { "x" });
}

TEST_F(ActionWorkflows, InstallationCountsOnlyWhenItSucceeds)
{
    auto installation = KPTasks::tasksWithTaskArray({ make<KPTask>() });
    // The name holds a variable so that the loop can tell a resolved name from a copied one: the
    // temporary action must be called "Install me".
    auto action = KPAction::actionWithUid(actionUID, "Install $(a:who)", nullptr, 4, installation, nullptr, nullptr);
    action->actionContext()->setValueForVariable("a:who", "me");
    action->setAccessGranted(Array::create({ 3 }));
    action->setGlance(make<KPGlance>());
    action->addWorkflow(workflowOfType(16, "menu"));
    EXPECT_TRUE(action->needsInitialization());

    auto caller = make<RecordingDelegate>();
    // Both outcomes must leave the action in the same state. The flag is reset in each pass
    // because the request in the first pass has already set it.
    for (int64_t result : { 1, 0 }) {
        action->setInitialized(false);
        action->performInitializationTasks(nullptr, caller, Dictionary::create({ { "arg", 1 } }));
        auto run = onlyQueuedRun();
        auto* temporary = run.action.get() ? dynamic_cast<KPInitializationAction*>(run.action.get()) : nullptr;
        ASSERT_TRUE(temporary);
        EXPECT_EQ(temporary->uid(), action->uid());
        EXPECT_EQ(temporary->name(), "Install me");
        EXPECT_EQ(temporary->slot(), 4);
        // The context, the granted access and the glance are the same objects as the action's own.
        // The installation tasks and workflows are copies, so changing them in the run leaves the
        // action's lists alone.
        EXPECT_EQ(temporary->actionContext(), action->actionContext());
        EXPECT_EQ(temporary->accessGranted(), action->accessGranted());
        EXPECT_EQ(temporary->glance(), action->glance());
        EXPECT_NE(temporary->initializationTasks(), installation);
        EXPECT_EQ(temporary->initializationTasks()->tasks()->count(), 1u);
        EXPECT_EQ(uidsOf(temporary->workflows()), std::vector<String> { "menu" });
        EXPECT_NE(temporary->workflows()->first(), action->workflows()->first());
        EXPECT_EQ(run.arguments->get("arg"), Value(1));
        // Asking for the installation run is enough: a run that then fails does not ask again.
        EXPECT_TRUE(action->initialized());
        EXPECT_FALSE(action->needsInitialization());
        auto* delegate = dynamic_cast<KPActionPerformerDelegate*>(run.delegate.get());
        ASSERT_TRUE(delegate);
        // Ending the run through the queued delegate must pass the result on to the caller, for 0
        // as well as for 1, and must not clear the initialized flag.
        delegate->performEnded(nullptr, result);
        EXPECT_EQ(caller->results.back(), result);
        EXPECT_TRUE(action->initialized());
    }
}

TEST_F(ActionWorkflows, UnknownAppIconNeedsInstallation)
{
    KPAppDirectoryProvider::setAppDirectory(make<TestAppDirectory>(std::vector<String> { "known" }));
    // The action has no installation tasks of its own, so the need for installation can come just
    // from its icon, whose app the directory does not know.
    auto action = KPAction::actionWithUid(
        actionUID, "A", KPActionIcon::iconWithFileName("unknown.app", KPActionIconTypeAppIcon), 0);
    EXPECT_TRUE(action->needsInitialization());
    action->performInitializationTasks(nullptr, nullptr, nullptr);
    auto run = onlyQueuedRun();
    auto* temporary = dynamic_cast<KPAction*>(run.action.get());
    ASSERT_TRUE(temporary);
    ASSERT_TRUE(temporary->initializationTasks());
    // The installation list was made for this run: its first task adds the app named by the icon.
    auto* addApp = temporary->initializationTasks()->tasks()->first().as<KPTask_AddApp>();
    ASSERT_TRUE(addApp);
    EXPECT_EQ(addApp->appID(), "unknown.app");

    // Neither icon asks for installation: the first names an app the directory knows, and the
    // second is a glyph, whose file name is not treated as an app to add.
    action->setActionIcon(KPActionIcon::iconWithFileName("known", KPActionIconTypeAppIcon));
    EXPECT_FALSE(action->needsInitialization());
    action->setActionIcon(KPActionIcon::iconWithFileName("unknown.png", KPActionIconTypeGlyph));
    EXPECT_FALSE(action->needsInitialization());
}

TEST_F(ActionWorkflows, SingleInstallationTask)
{
    auto first = make<KPTask>();
    first->setTitle("first");
    auto second = make<KPTask>();
    second->setTitle("second");
    auto action = KPAction::actionWithUid(
        actionUID, "A", nullptr, 0, KPTasks::tasksWithTaskArray({ first, second }), nullptr, nullptr);
    // The index counts from zero, so 1 picks the second task, and the temporary action holds that
    // task alone.
    action->performInitTaskAtIndex(1, nullptr, nullptr, nullptr);
    auto run = onlyQueuedRun();
    auto* temporary = dynamic_cast<KPInitializationAction*>(run.action.get());
    ASSERT_TRUE(temporary);
    ASSERT_EQ(temporary->initializationTasks()->tasks()->count(), 1u);
    auto* task = temporary->initializationTasks()->tasks()->first().as<KPTask>();
    // The task is copied before it is made to prompt and tied to the temporary action. The
    // original must keep its own setting, or later full installations would prompt as well.
    EXPECT_NE(task, second.get());
    EXPECT_EQ(task->title(), "second");
    EXPECT_TRUE(task->alwaysPrompt());
    EXPECT_FALSE(second->alwaysPrompt());
    EXPECT_EQ(task->action().get(), temporary);
    // Running one task does not count as installing: the temporary action is marked initialized,
    // but the source action is not.
    EXPECT_TRUE(temporary->initialized());
    EXPECT_FALSE(action->initialized());

    // With two tasks, index 2 is one past the end, and the call queues nothing.
    action->performInitTaskAtIndex(2, nullptr, nullptr, nullptr);
    EXPECT_TRUE(KPActionPerformer::actionPerformer()->takeQueuedRuns().empty());
}

TEST_F(ActionWorkflows, TemporaryRunsShareTheContext)
{
    auto action = makeFullAction();
    auto background = action->backgroundWorkflow();
    // Both values are set so that the checks below can see them carried over to the copied
    // workflow.
    background->setNetworkPreference(2);
    background->setPriority(3);
    auto delegate = make<RecordingDelegate>();
    // False with a background workflow gives a KPRuntimeAction holding the copy as its runtime
    // tasks. True with the installation tasks, further down, gives a KPInitializationAction. The
    // last argument ends up as skipActionPerformerPlaceHolder.
    action->performTasks(background, false, nullptr, delegate, nullptr, true);
    auto run = onlyQueuedRun();
    auto* temporary = dynamic_cast<KPRuntimeAction*>(run.action.get());
    ASSERT_TRUE(temporary);
    EXPECT_EQ(run.delegate, delegate);
    auto copy = temporary->runtimeTasks();
    EXPECT_NE(copy, background);
    EXPECT_EQ(copy->tasksType(), 8);
    EXPECT_EQ(copy->networkPreference(), 2);
    EXPECT_EQ(copy->priority(), 3);
    // The copied workflow and its task must point to the temporary action; otherwise the run would
    // still reach the source action through them.
    EXPECT_EQ(copy->action().get(), temporary);
    EXPECT_EQ(copy->tasks()->first().as<KPTask>()->action().get(), temporary);
    EXPECT_FALSE(temporary->initializationTasks());
    EXPECT_EQ(temporary->name(), "Hello World");
    EXPECT_EQ(temporary->actionContext(), action->actionContext());
    EXPECT_EQ(temporary->actionIcon(), action->actionIcon());
    EXPECT_EQ(temporary->glance(), action->glance());
    EXPECT_EQ(temporary->outputArgumentList(), action->outputArgumentList());
    EXPECT_TRUE(temporary->skipActionPerformerPlaceHolder());
    EXPECT_TRUE(temporary->initialized());
    EXPECT_EQ(temporary->actionIconSize(), 2);
    // The menu workflow goes along with the temporary action, while the background workflow is not
    // repeated in its list.
    EXPECT_EQ(uidsOf(temporary->workflows()), std::vector<String> { "menu-1" });

    // A variable a run changes is the action's own.
    temporary->actionContext()->setValueForVariable("a:who", "Run");
    // The display name is resolved again from the shared context, so it turns from "Hello World"
    // into "Hello Run" without the action itself being touched.
    EXPECT_EQ(action->displayName(), "Hello Run");

    action->performTasks(action->initializationTasks(), true, nullptr, nullptr, nullptr, false);
    run = onlyQueuedRun();
    auto* installation = dynamic_cast<KPInitializationAction*>(run.action.get());
    ASSERT_TRUE(installation);
    EXPECT_EQ(installation->initializationTasks()->tasksType(), 4);
    // An installation action has an empty list of runtime tasks, not a null one, whereas the
    // runtime action above has null installation tasks.
    ASSERT_TRUE(installation->runtimeTasks());
    EXPECT_TRUE(installation->runtimeTasks()->tasks()->isEmpty());

    // The short form for a menu workflow also runs a temporary action, but passes no arguments and
    // leaves the placeholder on.
    action->performCommandWorkflow(action->workflowByUID("menu-1"));
    run = onlyQueuedRun();
    ASSERT_TRUE(dynamic_cast<KPRuntimeAction*>(run.action.get()));
    EXPECT_FALSE(run.arguments);
    EXPECT_FALSE(dynamic_cast<KPAction*>(run.action.get())->skipActionPerformerPlaceHolder());
}

TEST_F(ActionWorkflows, LocationRuns)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    auto location = opaqueRecord(R"({"$class$":"KPLocation","title":"Home"})");
    // With neither a location nor a background workflow there is nothing to run, so the call
    // returns false and leaves the queue empty.
    EXPECT_FALSE(action->performLocationWorkflowInBackgroundForLocation(location, true, nullptr));
    EXPECT_TRUE(KPActionPerformer::actionPerformer()->takeQueuedRuns().empty());

    action->addWorkflow(workflowOfType(8, "bg"));
    auto caller = make<RecordingDelegate>();
    // The background workflow stands in when there is no location workflow, and the return value
    // says that a run was queued.
    EXPECT_TRUE(action->performLocationWorkflowInBackgroundForLocation(location, false, caller));
    auto run = onlyQueuedRun();
    auto* temporary = dynamic_cast<KPRuntimeAction*>(run.action.get());
    ASSERT_TRUE(temporary);
    EXPECT_EQ(temporary->runtimeTasks()->tasksType(), 8);
    EXPECT_TRUE(temporary->skipActionPerformerPlaceHolder());
    ASSERT_TRUE(run.arguments);
    EXPECT_EQ(keysOf(*run.arguments),
        (std::vector<String> {
            "noPerformEndedFeedback", "$actionPerformType", "orvex_location", "orvex_location_enter" }));
    // The feedback flag is the string "YES", while the enter flag below is a real boolean taken
    // from the call. The location itself travels as text.
    EXPECT_EQ(run.arguments->get("noPerformEndedFeedback"), Value("YES"));
    EXPECT_EQ(run.arguments->get("$actionPerformType"), Value(4));
    EXPECT_FALSE(run.arguments->get("orvex_location").string().isEmpty());
    EXPECT_EQ(run.arguments->get("orvex_location_enter"), Value(false));
    // The broadcaster lets two listeners hear the end of one run: the performer comes first, then
    // the caller. Ending it with 2 must therefore reach the caller's delegate.
    auto* broadcaster = dynamic_cast<KPActionPerformerDelegateBroadcaster*>(run.delegate.get());
    ASSERT_TRUE(broadcaster);
    ASSERT_EQ(broadcaster->delegates().size(), 2u);
    EXPECT_EQ(broadcaster->delegates()[0], KPActionPerformer::actionPerformer());
    broadcaster->performEnded(nullptr, 2);
    EXPECT_EQ(caller->results, std::vector<int64_t> { 2 });

    // A location workflow is preferred to the background workflow.
    action->addWorkflow(workflowOfType(2048, "where"));
    EXPECT_TRUE(action->performLocationWorkflowInBackgroundForLocation(location, true, nullptr));
    run = onlyQueuedRun();
    EXPECT_EQ(dynamic_cast<KPAction*>(run.action.get())->runtimeTasks()->tasksType(), 2048);
    EXPECT_EQ(run.arguments->get("orvex_location_enter"), Value(true));
}

TEST_F(ActionWorkflows, ReplacingTheLocalContextKeepsItsParent)
{
    auto action = KPAction::actionWithUid(actionUID, "A", nullptr, 0);
    // The parent is fetched before the swap, as the new local context must be linked to this same
    // object and not to a fresh one.
    auto parent = action->actionContext()->parentContext();
    auto replacement = make<KPLocalActionContext>();
    action->replaceLocalActionContextWith(replacement);
    EXPECT_EQ(action->actionContext(), replacement);
    EXPECT_EQ(replacement->parentContext(), parent);

    // A family context follows the action's uid.
    action->setUid("7E1C1C7A-1111-4222-8333-444455556666");
    // This is the parent fetched before setUid, so the uid is changed inside the existing context,
    // and others that hold it see the new value.
    auto* family = dynamic_cast<KPFamilyActionContext*>(parent.get());
    ASSERT_TRUE(family);
    EXPECT_EQ(family->actionUID(), "7E1C1C7A-1111-4222-8333-444455556666");
}
