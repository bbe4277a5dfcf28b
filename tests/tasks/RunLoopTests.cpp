/*
 * Runs short lists of probe tasks through the workflow loop and checks which of them are
 * performed, in what order and with what result. Each probe returns a fixed code or runs a small
 * body that can steer the run through its context, for example by naming the next task. The
 * recorder notes what was started, performed, ended, failed or parked, while the context keeps the
 * variables and the last task result. Runs that need an answer from the user go to a thread of
 * their own, and the tap that answers them is scripted before they start.
 */
#include "support/FlowTestSupport.h"
#include "runtime/ClassBuilder.h"
#include "engine/KPRuntimeActionContext.h"
#include "model/KPAction.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "runtime/Set.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "ui/AlertController.h"
#include "utilities/KPNamedValue.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

using WorkflowRunLoop = FlowTest;

// One run of two tasks, A and B, where A returns the given code. The number performed is 1 if the
// run ended at A and 2 if it went on to B, and the stored result is what the context holds if it
// ended at A.
struct ResultCase {
    const char* name;
    int32_t firstResult;
    bool stopFlag;
    int64_t runResult;
    size_t performed;
    int64_t storedResult;
};

// A task that needs an access nobody granted.
class FlowNeedsAccess final : public KPTask {
    ORVEX_OBJECT(FlowNeedsAccess, KPTask)
public:
    // The actions of these tests grant nothing, so one required access is enough to have the task
    // refused before it is performed.
    RefPtr<Set> accessRequired() const override { return Set::create({ Value(int64_t(1)) }); }
    KPTaskResult perform(const RefPtr<KPActionContext>&, const Value&) override { return KPTaskResult::Success; }
};

} // namespace

ORVEX_DEFINE_CLASS(FlowNeedsAccess)

TEST_F(WorkflowRunLoop, ResultCodesDecideWhetherTheRunGoesOn)
{
    // The flag matters for codes 1 and 2: with it the run ends with that code, without it B runs
    // and the result is 0. Codes 3 and 4 end the run in any case, and 4 is reported as 0 although
    // the context still holds 4. A code the loop does not know, here 7, lets the run go on as a
    // success does.
    const ResultCase cases[] = {
        { "success", 0, true, 0, 2, 0 },
        { "failed, stop on fail", 1, true, 1, 1, 1 },
        { "failed, go on", 1, false, 0, 2, 0 },
        { "cancelled, stop on cancel", 2, true, 2, 1, 2 },
        { "cancelled, go on", 2, false, 0, 2, 0 },
        { "suspended", 3, true, 3, 1, 3 },
        { "finish as success", 4, true, 0, 1, 4 },
        { "unknown code", 7, true, 0, 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = FlowProbe::create("A", c.firstResult);
        // Both flags get the same value, so one column of the table serves the failed and the
        // cancelled rows alike.
        first->setStopActionOnFail(c.stopFlag);
        first->setStopActionOnCancel(c.stopFlag);
        auto run = FlowTest::run({ first, FlowProbe::create("B") });
        EXPECT_EQ(run->outcome.result, c.runResult);
        EXPECT_EQ(run->recorder.performed.size(), c.performed);
        EXPECT_EQ(run->recorder.ended.size(), c.performed);
        // The context holds the result of the last task performed. If B ran, its 0 has replaced
        // the code that A left there.
        EXPECT_EQ(run->context->taskResult(), c.performed == 2 ? 0 : c.storedResult);
        // The end of A is reported with the code it returned, even where the run as a whole gives
        // another, as with 4, which the run reports as 0.
        EXPECT_EQ(run->recorder.ended.front().second, c.firstResult);
    }
}

TEST_F(WorkflowRunLoop, JumpsGoThroughTheNextTask)
{
    auto target = FlowProbe::create("D");
    // Deliberately left out of every list below, to be named as a jump target that the loop cannot
    // find.
    auto outside = FlowProbe::create("Outside");
    auto jumpTo = [](RefPtr<KPTask> task) {
        return [task](KPRuntimeActionContext& context, FlowProbe&) {
            context.setNextTask(Value(task));
            return 0;
        };
    };
    {
        // B and C lie between the jump and its target and are passed over. The run then goes on
        // from D, which is the last of the list.
        auto run = FlowTest::run({ FlowProbe::create("A", jumpTo(target)), FlowProbe::create("B"), FlowProbe::create("C"), target });
        EXPECT_EQ(run->recorder.performed, (std::vector<String> { "A", "D" }));
    }
    {
        // The shared end task need not be in the list: naming it ends the run normally, with the 0
        // that A returned.
        auto run = FlowTest::run({ FlowProbe::create("A", jumpTo(KPTask_ControlFlow::workflowEndTask())), FlowProbe::create("B") });
        EXPECT_EQ(run->recorder.performed, (std::vector<String> { "A" }));
        EXPECT_EQ(run->outcome.result, 0);
    }
    {
        // A task that is not in the list ends the run with the result of the task that named it.
        auto naming = FlowProbe::create("A", [&](KPRuntimeActionContext& context, FlowProbe&) {
            context.setNextTask(Value(outside));
            // An odd code makes the source of the result plain: it can have come from nowhere but
            // this task. Without the jump a 7 would let the run go on, as the table of result
            // codes shows.
            return 7;
        });
        auto run = FlowTest::run({ naming, FlowProbe::create("B") });
        EXPECT_EQ(run->recorder.performed, (std::vector<String> { "A" }));
        EXPECT_EQ(run->outcome.result, 7);
    }
    {
        // Assigning "$nextTask" by name reaches the same jump, and every step starts with it cleared.
        auto seen = std::make_shared<Value>(Value(int64_t(-1)));
        auto reader = FlowProbe::create("D", [seen](KPRuntimeActionContext& context, FlowProbe&) {
            *seen = context.valueForVariable(String("$nextTask"));
            return 0;
        });
        // Captures the reader itself, since the variable has to hold the very task object that is
        // in the list.
        auto byName = FlowProbe::create("A", [reader](KPRuntimeActionContext& context, FlowProbe&) {
            context.setValueForVariable(String("$nextTask"), Value(reader));
            return 0;
        });
        auto run = FlowTest::run({ byName, FlowProbe::create("B"), reader });
        EXPECT_EQ(run->recorder.performed, (std::vector<String> { "A", "D" }));
        EXPECT_FALSE(*seen);
    }
}

TEST_F(WorkflowRunLoop, AResumedRunStartsAtItsStoredPosition)
{
    auto action = makeAction({ FlowProbe::create("A"), FlowProbe::create("B"), FlowProbe::create("C"), FlowProbe::create("D") });
    // The position counts from zero, so 3 is D, the last of the four, and the tasks before it are
    // neither performed nor made up for.
    auto arguments = Dictionary::create({ { String("$currentTaskIndex"), Value(int64_t(3)) } });
    auto run = FlowTest::run(action, arguments.get());
    EXPECT_EQ(run->recorder.performed, (std::vector<String> { "D" }));
    EXPECT_EQ(run->variable("$currentTaskIndex"), Value(int64_t(3)));
    // A parked run keeps the position among its stored variables.
    auto stored = run->context->store({});
    EXPECT_EQ(stored->get("variables").asDictionary()->get("$currentTaskIndex"), Value(int64_t(3)));

    // A negative position (a damaged parked run) runs nothing, neither from the top nor anywhere else;
    // one past the end runs nothing either.
    for (int64_t position : { int64_t(-1), int64_t(-4), int64_t(4) }) {
        SCOPED_TRACE(position);
        auto at = Dictionary::create({ { String("$currentTaskIndex"), Value(position) } });
        auto nothing = FlowTest::run(action, at.get());
        EXPECT_TRUE(nothing->recorder.performed.empty());
        // A run with nothing to do still ends as a success.
        EXPECT_EQ(nothing->outcome.result, 0);
    }
}

TEST_F(WorkflowRunLoop, ConditionsSkipTasksAndStillReportThem)
{
    // Both tasks would return 1 if they were performed, so the 0 reported for their ends shows
    // that they were skipped and not run.
    auto skipped = FlowProbe::create("B", 1);
    skipped->setCondition("1 == 2");
    auto disabled = FlowProbe::create("C", 1);
    disabled->setDisabled(true);
    auto run = FlowTest::run({ FlowProbe::create("A"), skipped, disabled, FlowProbe::create("D") });
    EXPECT_EQ(run->recorder.performed, (std::vector<String> { "A", "D" }));
    EXPECT_EQ(run->recorder.started, (std::vector<String> { "A", "B", "C", "D" }));
    EXPECT_EQ(run->recorder.ended[1], std::make_pair(String("B"), int64_t(0)));
    EXPECT_EQ(run->recorder.ended[2], std::make_pair(String("C"), int64_t(0)));
}

TEST_F(WorkflowRunLoop, AConditionErrorAsksWhetherToContinue)
{
    // Makes a new task for each run. The condition lacks its right-hand side and so raises an
    // error, where "1 == 2" would just be false.
    auto broken = [] {
        auto task = FlowProbe::create("Broken");
        task->setCondition("1 ==");
        return task;
    };
    {
        // Nobody can answer: the task fails with the reason, and the log says why.
        LogCapture log;
        auto run = FlowTest::run({ broken(), FlowProbe::create("B") });
        EXPECT_EQ(run->outcome.result, 1);
        EXPECT_TRUE(run->recorder.performed.empty());
        EXPECT_TRUE(log.contains("For task \"Broken\""));
    }
    // The tap is scripted first because the run blocks on the question as soon as it reaches the
    // task. The run gets its own thread, so that this one is free to serve the alert.
    scripted().tapActionWithTitle("No");
    auto cancelled = FlowTest::runOnThread(makeAction({ broken(), FlowProbe::create("B") }));
    // "No" counts as cancelling and ends the run with 2, unlike the failure with 1 when nobody
    // could be asked.
    EXPECT_EQ(cancelled->outcome.result, 2);
    ASSERT_EQ(scripted().presentedAlerts().size(), 1u);
    EXPECT_EQ(scripted().lastAlert()->title(), "Condition Error");

    scripted().tapActionWithTitle("Yes");
    auto continued = FlowTest::runOnThread(makeAction({ broken(), FlowProbe::create("B") }));
    EXPECT_EQ(continued->outcome.result, 0);
    // "Yes" continues with the next task. The one with the broken condition is not performed after
    // all.
    EXPECT_EQ(continued->recorder.performed, (std::vector<String> { "B" }));
}

TEST_F(WorkflowRunLoop, MissingAccessesFailTheTaskWithoutPerformingIt)
{
    auto needy = make<FlowNeedsAccess>();
    needy->setTitle("Needy");
    LogCapture log;
    auto run = FlowTest::run({ needy, FlowProbe::create("B") });
    EXPECT_EQ(run->outcome.result, 1);
    EXPECT_TRUE(run->recorder.performed.empty());
    // The refusal is recorded once, and the same text is kept by the context as its fail message,
    // where it can be read after the run.
    ASSERT_EQ(run->recorder.failures.size(), 1u);
    EXPECT_TRUE(run->recorder.failures[0].startsWith("Access denied for 'Needy' task while accessing: "));
    EXPECT_EQ(run->context->failMessage(), run->recorder.failures[0]);
}

TEST_F(WorkflowRunLoop, AnExceptionThatEscapesATaskFailsItAndTheRunEnds)
{
    auto throwing = FlowProbe::create("Throws", [](KPRuntimeActionContext&, FlowProbe&) -> int32_t {
        throw Exception("NSUndefinedKeyException", "this class is not key value coding-compliant for the key size");
    });
    LogCapture log;
    auto run = FlowTest::run({ throwing, FlowProbe::create("B") });
    EXPECT_EQ(run->outcome.result, 1);
    // The task counts as performed, because it had begun before it threw. Its end is reported too,
    // with 1, so start and end still pair up.
    EXPECT_EQ(run->recorder.performed, (std::vector<String> { "Throws" }));
    // The fail message is the reason of the exception alone, without its name.
    EXPECT_EQ(run->context->failMessage(), "this class is not key value coding-compliant for the key size");
    EXPECT_EQ(run->recorder.ended.back(), std::make_pair(String("Throws"), int64_t(1)));
    EXPECT_TRUE(log.contains("Exception occurred"));

    // With stop-on-fail off the run goes on after it.
    throwing->setStopActionOnFail(false);
    auto goesOn = FlowTest::run({ throwing, FlowProbe::create("B") });
    EXPECT_EQ(goesOn->recorder.performed, (std::vector<String> { "Throws", "B" }));
}

TEST_F(WorkflowRunLoop, SuspendedRunsAreParkedOnlyWhenSomethingWillResumeThem)
{
    // Returns the code for suspended after setting the two flags of the context that decide,
    // together with the place in the list, whether the run is parked.
    auto suspending = [](bool hibernate, bool finish) {
        return FlowProbe::create("Launch", [=](KPRuntimeActionContext& context, FlowProbe&) {
            context.setHibernateAction(hibernate);
            context.setFinishAction(finish);
            return 3;
        });
    };
    // Parked: the run may hibernate, it is not marked as finished, and B is still to come. Each of
    // the cases below takes away one of these three conditions.
    EXPECT_EQ(FlowTest::run({ suspending(true, false), FlowProbe::create("B") })->recorder.parked, (std::vector<size_t> { 0 }));
    // The last task of the list, with nobody to call back: not parked.
    EXPECT_TRUE(FlowTest::run({ FlowProbe::create("A"), suspending(true, false) })->recorder.parked.empty());
    EXPECT_TRUE(FlowTest::run({ suspending(true, true), FlowProbe::create("B") })->recorder.parked.empty());
    EXPECT_TRUE(FlowTest::run({ suspending(false, false), FlowProbe::create("B") })->recorder.parked.empty());
}

TEST_F(WorkflowRunLoop, TheStartSetsThePerformTypeAndDefaultsOfInputArguments)
{
    auto action = makeAction({ FlowProbe::create("A") });
    // The part after "::" is a type and does not belong to the variable's name, so the value is
    // found as "count". The default is expanded against the arguments: with base at "4",
    // "$(base)0" becomes the text "40".
    auto declared = Array::create({ Value(KPNamedValue::valueWithName("city", "Paris")),
        Value(KPNamedValue::valueWithName("count::Number", "$(base)0")) });
    action->setInputArgumentList(declared);

    // No perform type is passed in, so the start fills in 1. The declared defaults are used for
    // the two arguments that the caller left out.
    auto interactive = FlowTest::run(action, Dictionary::create({ { String("base"), Value("4") } }).get());
    EXPECT_EQ(interactive->variable("$actionPerformType"), Value(int64_t(1)));
    EXPECT_EQ(interactive->variable("city"), Value("Paris"));
    EXPECT_EQ(interactive->variable("count"), Value("40"));

    // What the caller passes wins over what the start would fill in: the perform type stays 4, and
    // "Oslo" is not replaced by the declared "Paris".
    auto background = FlowTest::run(action,
        Dictionary::create({ { String("$actionPerformType"), Value(int64_t(4)) }, { String("city"), Value("Oslo") } }).get());
    EXPECT_EQ(background->variable("$actionPerformType"), Value(int64_t(4)));
    EXPECT_EQ(background->variable("city"), Value("Oslo"));
}
