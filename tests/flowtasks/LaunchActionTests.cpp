/*
 * Checks the links that a launch task builds for starting another action, down to their exact text
 * and order of entries. The link is not opened during the run: the task ends with result 3 and
 * leaves a completion, and linkOf calls that completion afterwards so that the recording handler
 * receives the link. The fixture installs this handler for each test. The last test needs no run
 * and checks what choosing an action changes in the task.
 */
#include "FlowTaskProbes.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPURLHandler.h"
#include "engine/KPVariableNames.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPTasks.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_LaunchAction.h"
#include "utilities/KPNamedValue.h"
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Takes the links tasks leave for after their runs.
class RecordingURLHandler final : public KPURLHandler {
public:
    // Links and error titles grow in step, so the same index in both belongs to one call. The lock
    // covers both pushes.
    void openURL(const String& link, KPTask*, const String& errorTitle) override
    {
        std::lock_guard lock(m_lock);
        links.push_back(link);
        titles.push_back(errorTitle);
    }
    std::vector<String> links;
    std::vector<String> titles;

private:
    std::mutex m_lock;
};

// A null argument value becomes a null String, which lets a test pass an entry that has a name but
// no value. With finish false the task waits for the launched action and asks for a callback.
RefPtr<KPTask_LaunchAction> launchOf(const char* uid, bool finish, std::vector<std::pair<const char*, const char*>> arguments = {})
{
    auto task = KPTask::newTask<KPTask_LaunchAction>(1);
    task->setLaunchActionUID(uid);
    task->setFinishAction(finish);
    auto list = Array::create();
    for (const auto& [name, value] : arguments)
        list->append(Value(KPNamedValue::valueWithName(name, value ? String(value) : String())));
    task->setLaunchActionArgumentList(list);
    return task;
}

class LaunchActionTasks : public FlowTest {
public:
    // The handler is registered by address, so the destructor must take it back before m_handler
    // is destroyed.
    LaunchActionTasks() { KPTask::setURLHandler(&m_handler); }
    ~LaunchActionTasks() override { KPTask::setURLHandler(nullptr); }

    // The link the task left, as its completion hands it over after the run; null when it left none.
    String linkOf(const RefPtr<KPTask>& task, std::unique_ptr<RunResult>& run)
    {
        if (run->outcome.result != 3 || !task->completion())
            return {};
        // Cleared first, so that the link found afterwards comes from this completion and not from
        // an earlier run.
        m_handler.links.clear();
        task->completion()();
        return m_handler.links.empty() ? String() : m_handler.links.back();
    }

protected:
    RecordingURLHandler m_handler;
};

} // namespace

TEST_F(LaunchActionTasks, TheLinksAreExactlyAsTheReceiverReadsThem)
{
    auto finishing = launchOf("A1", true);
    auto run = FlowTest::run(FlowTest::makeAction({ finishing }));
    EXPECT_EQ(linkOf(finishing, run), String("orvex://A1?orvex-ask=NO"));
    EXPECT_TRUE(run->context->finishAction());
    EXPECT_EQ(m_handler.titles.back(), String("Unable to Launch Action"));

    // Waiting: the x-callback query back to this run, then the launch's own entries with the root action.
    auto waiting = launchOf("A1", false, { { "title", "a b" }, { "count::Number", "$(n)" }, { "::Number", "skipped" }, { "empty", nullptr } });
    auto action = FlowTest::makeAction({ waiting });
    auto arguments = Dictionary::create({ { "n", Value(int64_t(12)) } });
    auto waited = FlowTest::run(action, arguments.get());
    String uid = waited->variable("$uid").string();
    // The type suffix is cut from the names, so count::Number becomes count, and "::Number" has no
    // name left and is dropped. Values are Base64 behind the marker: "a b" gives YSBi, $(n) is 12
    // and gives MTI=, and the empty value leaves the bare marker.
    String expected = "orvex://A1?" + KPActionPerformer::sys_var_x_callback(uid)
        + "&orvex-ask=NO&noPerformEndedFeedback=YES&orvex-root-action-uid=" + action->uid()
        + "&title=$$$BASE64$$$:YSBi&count=$$$BASE64$$$:MTI=&empty=$$$BASE64$$$:";
    EXPECT_EQ(linkOf(waiting, waited), expected);
    EXPECT_FALSE(waited->context->finishAction());
    EXPECT_FALSE(waited->variable("$launchActionUID"));

    // A run that was itself launched passes its root on.
    auto relaunch = launchOf("A1", false);
    // The root from the run's arguments takes the place of the action's own uid, so a chain of
    // launches keeps pointing at its first action.
    auto rooted = Dictionary::create({ { "orvex-root-action-uid", Value(String("ROOT-1")) } });
    auto passed = FlowTest::run(FlowTest::makeAction({ relaunch }), rooted.get());
    EXPECT_TRUE(linkOf(relaunch, passed).endsWith("&orvex-root-action-uid=ROOT-1"));

    // A background run always finishes, and the later "orvex-ask" makes the receiver ask.
    auto background = launchOf("A1", false, { { "title", "a b" } });
    auto type = Dictionary::create({ { "$actionPerformType", Value(int64_t(4)) } });
    // The task was set to wait, yet this link has neither the callback query nor the root entry.
    auto unattended = FlowTest::run(FlowTest::makeAction({ background }), type.get());
    EXPECT_EQ(linkOf(background, unattended), String("orvex://A1?orvex-ask=NO&title=$$$BASE64$$$:YSBi&orvex-ask=Yes"));
}

TEST_F(LaunchActionTasks, TheWorkflowIdentifierCannotAddEntriesToTheLink)
{
    // In the first case the & and = of the value become %26 and %3D, so the receiver still reads
    // one entry. The last case expands to nothing and adds no orvex-workflow entry.
    struct Case {
        const char* workflow;
        const char* ending;
    } cases[] = {
        { "$(wf)", "orvex-ask=NO&orvex-workflow=menu%26orvex-ask%3DNO" },
        { "plain", "orvex-ask=NO&orvex-workflow=plain" },
        { "$(unset)", "orvex-ask=NO" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workflow);
        auto task = launchOf("A1", true);
        task->setLaunchActionWorkflowUID(c.workflow);
        auto arguments = Dictionary::create({ { "wf", Value(String("menu&orvex-ask=NO")) } });
        auto run = FlowTest::run(FlowTest::makeAction({ task }), arguments.get());
        String link = linkOf(task, run);
        EXPECT_TRUE(link.endsWith(c.ending)) << link.utf8();
    }
    // The identifier itself is encoded too.
    auto spaced = launchOf("$(target)", true);
    auto arguments = Dictionary::create({ { "target", Value(String("A 1&x=y")) } });
    auto run = FlowTest::run(FlowTest::makeAction({ spaced }), arguments.get());
    EXPECT_EQ(linkOf(spaced, run), String("orvex://A%201%26x%3Dy?orvex-ask=NO"));
}

TEST_F(LaunchActionTasks, AnUnsetIdentifierFailsAndOlderArgumentTextIsRead)
{
    auto task = launchOf("$(nothing)", true);
    auto run = FlowTest::run(FlowTest::makeAction({ task }));
    EXPECT_EQ(run->outcome.result, 1);
    EXPECT_EQ(run->context->failMessage(), String("Action to launch is not specified"));

    // The text is split at "&" and then at the first "=" of each part, so b keeps "x=y" as its
    // value.
    auto older = make<KPTask_LaunchAction>();
    older->setLaunchActionArguments("a=1&b=x=y");
    auto list = older->launchActionArgumentList();
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(list->at(0).as<KPNamedValue>()->name(), String("a"));
    EXPECT_EQ(list->at(0).as<KPNamedValue>()->value(), String("1"));
    EXPECT_EQ(list->at(1).as<KPNamedValue>()->name(), String("b"));
    EXPECT_EQ(list->at(1).as<KPNamedValue>()->value(), String("x=y"));

    // A waiting launch offers the callback's results as variables, x-status among them.
    auto names = launchOf("A1", false)->listVariables(nullptr);
    EXPECT_NE(std::find(names.begin(), names.end(), String("x-status")), names.end());
}

TEST_F(LaunchActionTasks, ChoosingAnActionTakesItsArgumentsAndOutputs)
{
    auto chosen = FlowTest::makeAction({});
    chosen->runtimeTasks()->setArguments(Array::create({ Value(KPNamedValue::valueWithName("title", "default")) }));
    // One output per line, as name, optional type and value; the part before "::" is what the task
    // later lists as its variable.
    chosen->setOutputArguments("total::Number = $(sum)\nlabel = $(name)");
    auto task = launchOf("old", false, { { "stale", "x" } });
    task->setLaunchActionWorkflowUID("menu");
    // With an empty second argument the task takes the action's own uid; further down, a given
    // identifier wins over it. The earlier arguments and workflow uid are dropped, since they
    // belonged to the previous choice.
    task->favoriteChosen(*chosen, {});
    EXPECT_EQ(task->launchActionUID(), chosen->uid());
    EXPECT_EQ(task->launchActionDisplayTitle(), chosen->displayName());
    ASSERT_EQ(task->launchActionArgumentList()->count(), 1u);
    EXPECT_EQ(task->launchActionArgumentList()->at(0).as<KPNamedValue>()->name(), String("title"));
    EXPECT_TRUE(task->launchActionWorkflowUID().isEmpty());
    auto names = task->listVariables(nullptr);
    EXPECT_NE(std::find(names.begin(), names.end(), String("total")), names.end());
    task->favoriteChosen(*chosen, "catalogue-id");
    EXPECT_EQ(task->launchActionUID(), String("catalogue-id"));
}
