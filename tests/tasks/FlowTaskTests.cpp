/*
 * Runs small workflows of flow tasks and compares what happened with what is expected: the trace
 * of tasks reached, the result code and the variables left behind. Probes placed among the tasks
 * under test write the trace, and the helpers at the top build the tasks around them. The codes
 * are 0 for a run that finished, 1 for one that failed and 2 for one that was cancelled. Tasks
 * that pause run on a second thread under virtual time, where PausedRun moves the clock one pause
 * at a time.
 */
#include "support/FlowTestSupport.h"
#include "model/ActionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "text/AttributedString.h"
#include "tasks/flow/KPTask_Break.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_Comment.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include "tasks/flow/KPTask_ForEach.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "tasks/flow/KPTask_Sleep.h"
#include "tasks/flow/KPTask_Stop.h"
#include "tasks/flow/KPTask_Wait.h"
#include <limits>
#include "tasks/flow/KPTask_While.h"
#include "ui/AlertController.h"
#include "utilities/KPNamedValue.h"
#include <atomic>
#include <cmath>
#include <thread>

using namespace Orvex;
using namespace OrvexTest;

namespace {

using FlowTasks = FlowTest;

// Probes that write what they see into one trace: their title, or a text of the test's choosing.
struct Trace {
    // Held by shared pointer because the probes' closures keep it too: a probe can still write
    // after the Trace that made it is gone.
    std::shared_ptr<std::vector<String>> lines = std::make_shared<std::vector<String>>();

    // Returns 0, so the run goes on past the mark. A mark that is absent from the trace therefore
    // means that the run did not come this way.
    RefPtr<FlowProbe> mark(const char* title) const
    {
        auto shared = lines;
        return FlowProbe::create(title, [shared](KPRuntimeActionContext&, FlowProbe& probe) {
            shared->push_back(probe.displayTitle());
            return 0;
        });
    }
    // Calls `what` while the task runs, which shows a variable as it stands inside a pass; after
    // the run it may be changed, restored or removed.
    RefPtr<FlowProbe> record(const char* title, std::function<String(KPRuntimeActionContext&)> what) const
    {
        auto shared = lines;
        return FlowProbe::create(title, [shared, what](KPRuntimeActionContext& context, FlowProbe&) {
            shared->push_back(what(context));
            return 0;
        });
    }
    std::vector<String> operator*() const { return *lines; }
};

// Fixes the parameter type, so that a braced list of tasks of different classes turns into one
// vector.
std::unique_ptr<RunResult> runTasks(const std::vector<RefPtr<KPTask>>& tasks)
{
    return FlowTest::run(tasks);
}

// An unset variable is written as "nil", so that it shows in a trace line and cannot be mistaken
// for an empty text.
String text(const Value& value)
{
    return value ? value.description() : String("nil");
}

// Statements keep the order given, and a name may occur twice: the later one then works on what
// the earlier one left, which tests below use to overwrite or extend a variable.
RefPtr<KPTask_InitVariables> setVariables(std::initializer_list<std::pair<const char*, const char*>> statements)
{
    auto list = Array::create();
    for (const auto& [name, value] : statements)
        list->append(Value(KPNamedValue::valueWithName(name, value ? String(value) : String())));
    auto task = KPTask::newTask<KPTask_InitVariables>(1);
    task->setStatements(list);
    return task;
}

// A null expression leaves the default value unset, and the task then takes its input as the
// expression.
RefPtr<KPTask_Evaluate> evaluate(const char* expression, const char* output)
{
    auto task = KPTask::newTask<KPTask_Evaluate>(1);
    if (expression)
        task->setDefaultValue(Value(String(expression)));
    task->setLocalOutVariable(output);
    return task;
}

} // namespace

TEST_F(FlowTasks, IfSendsTheRunIntoOneBlockOrPastIt)
{
    struct Case {
        const char* expression;
        bool showElse;
        bool withElseTasks;
        std::vector<String> expected;
    };
    // The third case has an ELSE task but hides the block, so a false condition leads straight to
    // C. The fourth shows the block with nothing in it, with the same outcome. C is expected in
    // all five, since neither block ends the run.
    const Case cases[] = {
        { "1 == 1", true, true, { "A", "C" } },
        { "1 == 2", true, true, { "B", "C" } },
        { "1 == 2", false, true, { "C" } },
        { "1 == 2", true, false, { "C" } },
        { "1 == 1", true, false, { "A", "C" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        Trace trace;
        auto task = KPTask_If::ifWithExpression(c.expression, { trace.mark("A") },
            c.withElseTasks ? std::vector<RefPtr<KPTask>> { trace.mark("B") } : std::vector<RefPtr<KPTask>> {});
        task->setShowElseBlock(c.showElse);
        auto run = runTasks({ task, trace.mark("C") });
        EXPECT_EQ(*trace, c.expected);
        EXPECT_EQ(run->outcome.result, 0);
        // The hidden ELSE block is still stored.
        EXPECT_EQ(task->blocks()->count(), 2u);
    }
}

TEST_F(FlowTasks, IfFailuresAndADisabledIf)
{
    Trace trace;
    // An empty condition makes the IF itself fail, and the run stops before A and C. That leaves
    // the trace empty, so the second run below can use it again.
    auto empty = KPTask_If::ifWithExpression("", { trace.mark("A") });
    auto failed = runTasks({ empty, trace.mark("C") });
    EXPECT_EQ(failed->outcome.result, 1);
    EXPECT_TRUE((*trace).empty());

    // Going on after the failure enters the IF block: the next task in order.
    empty->setStopActionOnFail(false);
    runTasks({ empty, trace.mark("C") });
    EXPECT_EQ(*trace, (std::vector<String> { "A", "C" }));

    Trace skipped;
    // The condition would hold, so A missing from the trace shows that a disabled IF takes its
    // blocks with it and is not merely left unevaluated.
    auto disabled = KPTask_If::ifWithExpression("1 == 1", { skipped.mark("A") }, { skipped.mark("B") });
    disabled->setDisabled(true);
    EXPECT_EQ(runTasks({ disabled, skipped.mark("C") })->outcome.result, 0);
    EXPECT_EQ(*skipped, (std::vector<String> { "C" }));
}

TEST_F(FlowTasks, ForEachWalksItsListAndRestoresTheLoopVariable)
{
    // `before` is what x holds ahead of the loop and `after` what it holds once the loop is done.
    // A line in `passes` gives x, $current and the index as seen inside one pass.
    struct Case {
        const char* name;
        Value list;
        Value before;
        std::vector<String> passes;
        Value after;
    };
    auto abc = Value(Array::create({ Value("a"), Value("b"), Value("c") }));
    // The index counts from 1. An x that was unset keeps the last element, "c", while one that was
    // set gets "outer" back. A single value is walked as a list of one; an empty list and a
    // missing value give no pass and are no failure.
    const Case cases[] = {
        { "three texts, x unset", abc, {}, { "a a 1", "b b 2", "c c 3" }, Value("c") },
        { "three texts, x set", abc, Value("outer"), { "a a 1", "b b 2", "c c 3" }, Value("outer") },
        { "a single text", Value("solo"), {}, { "solo solo 1" }, Value("solo") },
        { "an empty list", Value(Array::create()), {}, {}, {} },
        { "no value", {}, {}, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        auto loop = KPTask_ForEach::forEachWithLoopVariable("x", "items", {});
        String index = loop->loopIndexVariable();
        auto body = trace.record("body", [index](KPRuntimeActionContext& context) {
            return text(context.valueForVariable(String("x"))) + " " + text(context.valueForVariable(String("$current"))) + " "
                + text(context.valueForVariable(index));
        });
        // The body reads the loop's own index variable, whose name can be asked for once the loop
        // exists, so the probe is added afterwards instead of being passed in.
        loop->blockAtIndex(0)->addNewTask(body);
        // A probe sets the variables directly because the cases need ready values, unset ones
        // among them, which the statement texts of setVariables would first have to be read into.
        auto prepare = FlowProbe::create("prepare", [&c](KPRuntimeActionContext& context, FlowProbe&) {
            context.setValueForVariable(String("items"), c.list);
            context.setValueForVariable(String("x"), c.before);
            return 0;
        });
        auto run = runTasks({ prepare, loop, trace.mark("after") });
        auto expected = c.passes;
        expected.push_back("after");
        EXPECT_EQ(*trace, expected);
        EXPECT_EQ(run->variable("x"), c.after);
        // The loop keeps its state in variables of the run. None of these three may be left when
        // it has finished, not even after a loop without passes.
        EXPECT_FALSE(run->context->valueForVariable(index));
        EXPECT_FALSE(run->context->valueForVariable(loop->loopUpperContextVariable()));
        EXPECT_FALSE(run->context->valueForVariable(String("$loop-") + loop->uid() + "-list"));
    }
}

TEST_F(FlowTasks, NestedLoopsWithTheDefaultVariableRestoreTheOuterElement)
{
    Trace trace;
    // With an empty name both loops use `element`. The inner one writes 1 and 2 into it, so the
    // outer body, which comes after it, sees "p" and "q" only if the inner loop put the outer
    // element back.
    auto inner = KPTask_ForEach::forEachWithLoopVariable("", "inner", {});
    auto outer = KPTask_ForEach::forEachWithLoopVariable("", "outer", { inner,
        trace.record("outer body", [](KPRuntimeActionContext& context) { return text(context.valueForVariable(String("element"))); }) });
    auto prepare = setVariables({ { "outer", "[\"p\", \"q\"]" }, { "inner", "[1, 2]" } });
    auto run = runTasks({ prepare, outer });
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(*trace, (std::vector<String> { "p", "q" }));
}

TEST_F(FlowTasks, WhileRepeatsUntilItsConditionFails)
{
    Trace trace;
    // i is raised before it is recorded: it starts at 0, the passes write 1, 2 and 3, and the
    // check then finds 3 < 3 false, which makes three passes.
    auto counter = KPTask_While::whileWithExpression("$(i) < 3", { evaluate("$(i) + 1", "i"),
        trace.record("pass", [](KPRuntimeActionContext& context) { return text(context.valueForVariable(String("i"))); }) });
    auto run = runTasks({ setVariables({ { "i", "0" } }), counter, trace.mark("after") });
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(*trace, (std::vector<String> { "1", "2", "3", "after" }));

    // An empty condition fails at entry; one that cannot be evaluated there fails too.
    for (const char* condition : { "", "1 === 1" }) {
        SCOPED_TRACE(condition);
        LogCapture log;
        auto broken = KPTask_While::whileWithExpression(condition, { trace.mark("never") });
        EXPECT_EQ(runTasks({ broken })->outcome.result, 1);
    }
}

TEST_F(FlowTasks, TheLoopGuardAsksAfterTenThousandAndOnePasses)
{
    auto passes = std::make_shared<int64_t>(0);
    // Makes a new loop and sets the counter back to zero for each run, so the numbers below do not
    // add up across runs.
    auto counting = [passes] {
        *passes = 0;
        // This condition always holds, so it is the guard that has to end the loop.
        return KPTask_While::whileWithExpression("YES", { FlowProbe::create("pass", [passes](KPRuntimeActionContext&, FlowProbe&) {
            ++*passes;
            return 0;
        }) });
    };

    // Nobody can answer: the guard counts as "No" instead of waiting; the run fails after a log line.
    {
        LogCapture log;
        auto run = runTasks({ counting() });
        EXPECT_EQ(run->outcome.result, 1);
        EXPECT_EQ(*passes, 10002);
        EXPECT_TRUE(log.contains("could not be asked"));
    }
    // "No" from a person ends it the same way; "Yes" grants another 10,001 passes.
    scripted().tapActionWithTitle("No");
    // The answer was scripted before the run began, so it is ready when the alert comes up.
    auto stopped = FlowTest::runOnThread(makeAction({ counting() }));
    EXPECT_EQ(stopped->outcome.result, 1);
    EXPECT_EQ(*passes, 10002);
    ASSERT_EQ(scripted().presentedAlerts().size(), 1u);
    EXPECT_EQ(scripted().lastAlert()->message(), "It seems 'while(YES)' loop is repeating indefinitely. Would you like it to continue?");

    scripted().tapActionWithTitle("Yes");
    scripted().tapActionWithTitle("No");
    FlowTest::runOnThread(makeAction({ counting() }));
    // The scripted answers are used in order. The first question comes after 10,002 passes and
    // gets "Yes"; 10,001 more lead to the second, which gets "No": 20,003 in all.
    EXPECT_EQ(*passes, 20003);
}

TEST_F(FlowTasks, BreakLeavesTheInnermostOrTheLabelledLoop)
{
    // The label belongs to the BREAK. The WHILE is labelled "outer", so "OUTER" shows that upper
    // and lower case count as equal, and "nobody" that a BREAK whose label matches no loop is
    // passed over.
    struct Case {
        const char* label;
        std::vector<String> expected;
    };
    const Case cases[] = {
        // Without a label the FOR EACH is left and the WHILE goes on until its counter stops it.
        { "", { "each a", "after each 1", "each a", "after each 2", "after while" } },
        { "OUTER", { "each a", "after while" } },
        { "nobody", { "each a", "break passed", "each b", "break passed", "after each 1", "each a", "break passed", "each b",
                        "break passed", "after each 2", "after while" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Trace trace;
        auto breaking = make<KPTask_Break>();
        breaking->setLabel(c.label);
        auto each = KPTask_ForEach::forEachWithLoopVariable("x", "letters",
            { trace.record("each", [](KPRuntimeActionContext& context) { return "each " + text(context.valueForVariable(String("x"))); }),
                breaking, trace.mark("break passed") });
        // n is raised after the inner loop. A plain BREAK still lets that happen, which gives two
        // outer passes with n at 1 and 2; the labelled one leaves the WHILE while n is 0, before
        // "after each" is written.
        auto loop = KPTask_While::whileWithExpression("$(n) < 2", { each, evaluate("$(n) + 1", "n"),
            trace.record("after each", [](KPRuntimeActionContext& context) { return "after each " + text(context.valueForVariable(String("n"))); }) });
        loop->setLabel("outer");
        auto run = runTasks({ setVariables({ { "n", "0" }, { "letters", "[\"a\", \"b\"]" } }), loop, trace.mark("after while") });
        EXPECT_EQ(run->outcome.result, 0);
        EXPECT_EQ(*trace, c.expected);
        // Only the loop that is left finishes: a labelled break leaves the inner loop's index behind.
        EXPECT_EQ(bool(run->context->valueForVariable(each->loopIndexVariable())), String(c.label) == "OUTER");
    }

    Trace outside;
    // With no loop around it a BREAK has nothing to leave: the next task runs and the run does not
    // fail.
    auto lone = make<KPTask_Break>();
    EXPECT_EQ(runTasks({ lone, outside.mark("next") })->outcome.result, 0);
    EXPECT_EQ(*outside, (std::vector<String> { "next" }));
}

TEST_F(FlowTasks, StopKindsAndTheirResults)
{
    struct Case {
        int64_t type;
        bool stopFlag;
        int64_t result;
        bool nextRuns;
        const char* title;
    };
    // The flag sets both stop-on-fail and stop-on-cancel. With it off, a FAIL lets the next task
    // run and the result is 0, while a FINISH ends the run either way. 9 is not one of the known
    // types and acts and is titled like FINISH.
    const Case cases[] = {
        { KPTask_Stop::Finish, true, 0, false, "STOP" },
        { KPTask_Stop::Finish, false, 0, false, "STOP" },
        { KPTask_Stop::Cancel, true, 2, false, "CANCEL" },
        { KPTask_Stop::Fail, true, 1, false, "FAIL" },
        { KPTask_Stop::Fail, false, 0, true, "FAIL" },
        { 9, true, 0, false, "STOP" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Trace trace;
        auto stop = KPTask_Stop::stopWithType(c.type);
        stop->setStopActionOnFail(c.stopFlag);
        stop->setStopActionOnCancel(c.stopFlag);
        auto run = runTasks({ stop, trace.mark("next") });
        EXPECT_EQ(run->outcome.result, c.result);
        EXPECT_EQ((*trace).size(), c.nextRuns ? 1u : 0u);
        EXPECT_EQ(stop->displayTitle(), c.title);
    }

    // A STOP whose condition does not hold is skipped.
    Trace trace;
    auto conditional = KPTask_Stop::stopWithType(KPTask_Stop::Fail);
    conditional->setCondition("1 == 2");
    EXPECT_EQ(runTasks({ conditional, trace.mark("next") })->outcome.result, 0);
    EXPECT_EQ(*trace, (std::vector<String> { "next" }));

    // Older records mark a cancelling stop with a flag of their own.
    for (int64_t stored : { int64_t(KPTask_Stop::Finish), int64_t(KPTask_Stop::Fail) }) {
        auto old = make<KPTask_Stop>();
        old->setStopActionType(stored);
        old->setCancelAction(true);
        // Called after both fields are set, as when a stored record has been read. The flag turns
        // a Finish into a Cancel, while a Fail keeps its type.
        old->loadCompleted();
        EXPECT_EQ(old->stopActionType(), stored == KPTask_Stop::Finish ? KPTask_Stop::Cancel : KPTask_Stop::Fail);
    }
}

// STOP and BREAK are control flow without blocks of their own: switched off, each is skipped alone and the
// tasks after it run (taking them for a block owner read past the object).
TEST_F(FlowTasks, ADisabledStopOrBreakIsSkippedAlone)
{
    Trace stopped;
    // Switched on, this task would end the run with 1 and "after" would be missing.
    auto stop = KPTask_Stop::stopWithType(KPTask_Stop::Fail);
    stop->setDisabled(true);
    EXPECT_EQ(runTasks({ stopped.mark("before"), stop, stopped.mark("after") })->outcome.result, 0);
    EXPECT_EQ(*stopped, (std::vector<String> { "before", "after" }));

    Trace looped;
    auto breaking = make<KPTask_Break>();
    breaking->setDisabled(true);
    // The disabled BREAK stands ahead of the probe, so one that still worked would leave no "each"
    // line at all.
    auto each = KPTask_ForEach::forEachWithLoopVariable("x", "letters",
        { breaking, looped.record("each", [](KPRuntimeActionContext& context) { return "each " + text(context.valueForVariable(String("x"))); }) });
    auto run = runTasks({ setVariables({ { "letters", "[\"a\", \"b\"]" } }), each, looped.mark("after") });
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(*looped, (std::vector<String> { "each a", "each b", "after" }));
}

TEST_F(FlowTasks, SetVariablesValueLanguage)
{
    struct Case {
        const char* value;
        Value expected;
    };
    auto list = Value(Array::create({ Value(int64_t(1)), Value(int64_t(2)) }));
    auto map = Value(Dictionary::create({ { String("a"), Value(int64_t(1)) } }));
    // A stored object's record in outside JSON stays plain data.
    auto record = Value(Dictionary::create({ { String("$class$"), Value("KPNamedValue") }, { String("name"), Value("n") } }));
    // Quotes make a text, with $(...) expanded in it. 5 and 2.5 become numbers while 007 and +3
    // stay text, and lists and maps are read as JSON. A bare word is a variable's name, or plain
    // text if there is no such variable; with a bar, the next name is tried. An unclosed quote or
    // bracket is taken as text.
    const Case cases[] = {
        { "\"Hello\"", Value("Hello") },
        { "\"Hi $(name)\"", Value("Hi Ada") },
        { "5", Value(int64_t(5)) },
        { "2.5", Value(2.5) },
        { "007", Value("007") },
        { "+3", Value("+3") },
        { "[1, 2]", list },
        { "{\"a\": 1}", map },
        { "{\"$class$\": \"KPNamedValue\", \"name\": \"n\"}", record },
        { "total", Value(int64_t(7)) },
        { "missing", Value("missing") },
        { "missing|name", Value("Ada") },
        { "\"\"", {} },
        { "\"open", Value("open") },
        { "[1,2", Value("[1,2") },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // v is set to "old" first, so an empty result proves that the last statement cleared the
        // variable and did not just leave it alone.
        auto run = runTasks({ setVariables({ { "name", "\"Ada\"" }, { "total", "7" }, { "v", "\"old\"" }, { "v", c.value } }) });
        EXPECT_EQ(run->outcome.result, 0);
        EXPECT_EQ(run->variable("v"), c.expected);
    }
}

TEST_F(FlowTasks, SetVariablesTargetsAndStatementOrder)
{
    // Statements run in order, so y can read the x set just before. "+list" appends and "(+)list"
    // puts in front: 1, then 2 and 3 one by one, then 0 ahead of them give 0, 1, 2, 3. An empty
    // name writes $current, "a, b" writes both names, and a value sent to "-" leaves $current as
    // it was.
    auto run = runTasks({ setVariables({ { "x", "1" }, { "y", "$(x)" }, { "+list", "1" }, { "+list", "[2, 3]" }, { "(+)list", "0" },
        { "", "\"to next\"" }, { "a, b", "\"same\"" }, { "-", "\"nothing\"" } }) });
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(run->variable("y"), Value(int64_t(1)));
    EXPECT_EQ(run->variable("list"),
        Value(Array::create({ Value(int64_t(0)), Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3)) })));
    EXPECT_EQ(run->variable("$current"), Value("to next"));
    EXPECT_EQ(run->variable("a"), Value("same"));
    EXPECT_EQ(run->variable("b"), Value("same"));

    // The older text form: lines without "=" are skipped; the first "=" splits.
    auto old = KPTask_InitVariables::taskWithVariables("no statement here\na=1\nb=x=y");
    auto statements = old->statements();
    ASSERT_EQ(statements->count(), 2u);
    EXPECT_EQ(statements->at(1).as<KPNamedValue>()->value(), "x=y");
    auto oldRun = runTasks({ old });
    EXPECT_EQ(oldRun->variable("a"), Value(int64_t(1)));
    EXPECT_EQ(oldRun->variable("b"), Value("x=y"));

    LogCapture log;
    // Having no statements at all counts as a failure, not as a task with nothing to do.
    EXPECT_EQ(runTasks({ setVariables({}) })->outcome.result, 1);
}

TEST_F(FlowTasks, SetVariablesTakesInputWhereAValueNamesIt)
{
    struct Case {
        const char* value;
        bool takesInput;
    };
    // The input has to be named as a whole word, so "inputs" does not count, but a path, an index
    // or one side of a bar does. Once a value holds a macro, the text around it is plain:
    // "$(other) and input" takes no input.
    const Case cases[] = {
        { "$in", true },
        { "input", true },
        { "input.count", true },
        { "list[input]", true },
        { "a|$in", true },
        { "$(input) and more", true },
        { "$(other) and input", false },
        { "inputs", false },
        { "42", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(setVariables({ { "x", c.value } })->takesInput(), c.takesInput) << c.value;
}

TEST_F(FlowTasks, SetVariablesFailsOnAValueItCannotRead)
{
    LogCapture log;
    // The statement ahead of the bad one keeps its effect and the one after it is not reached. The
    // closing bracket makes the difference: "[1,2" above passes as text, but "[1,2,]" is bracketed
    // at both ends and has to parse.
    auto task = setVariables({ { "before", "1" }, { "bad", "[1,2,]" }, { "after", "2" } });
    auto run = runTasks({ task });
    EXPECT_EQ(run->outcome.result, 1);
    EXPECT_EQ(run->variable("before"), Value(int64_t(1)));
    EXPECT_FALSE(run->variable("after"));
    // The message must quote the failing statement; find answers -1 when the text is not there.
    EXPECT_NE(run->context->failMessage().find("bad = [1,2,]"), -1);
    EXPECT_TRUE(log.contains("Exception occurred"));
}

// The expression's own macros are expanded as text before it is parsed; names it still holds, and the
// input taken as the expression, are read as they stand.
TEST_F(FlowTasks, EvaluateExpandsItsMacrosAsText)
{
    struct Case {
        const char* name;
        const char* expression;
        Value input;
        int64_t result;
        Value expected;
    };
    // Macros are pasted in as text: "2$(n)" reads 23, "$(formula) * 2" is 2+3*2 = 8, and
    // "$(negative)^2" is -3^2 = -9. Names without $() stand for values instead, so n(2) is n times
    // 2, or 6, and `formula` fails because it holds a text. Results are doubles even when the
    // operands are whole numbers.
    const Case cases[] = {
        { "macro", "$(n) + 1", {}, 0, Value(4.0) },
        { "plain name", "n * 2", {}, 0, Value(6.0) },
        { "unknown function is a variable", "n(2)", {}, 0, Value(6.0) },
        { "line break", "1 +\n2", {}, 0, Value(3.0) },
        { "input as expression", nullptr, Value("2+3"), 0, Value(5.0) },
        { "a macro's text becomes part of the expression", "$(formula) * 2", {}, 0, Value(8.0) },
        { "a number next to a digit joins it", "2$(n)", {}, 0, Value(23.0) },
        { "a negative number is read after the power", "$(negative)^2", {}, 0, Value(-9.0) },
        { "a fraction", "$(half) * $(n)", {}, 0, Value(1.5) },
        { "a whole number an earlier step computed", "$(whole) + 1", {}, 0, Value(3.0) },
        { "a whole number too long for plain digits", "$(big) + 1", {}, 0, Value(1e15 + 1) },
        { "negative zero", "$(negativeZero) + 1", {}, 0, Value(1.0) },
        { "two numbers in a row are no expression", "2 $(n)", {}, 1, {} },
        { "an expression that expands to nothing takes the input", "$(missing)", Value("2*4"), 0, Value(8.0) },
        { "a plain name holding text is no number", "formula * 2", {}, 1, {} },
        { "a value's macro is not expanded again", "$(indirect) + 1", {}, 1, {} },
        { "the input is not expanded", nullptr, Value("$(n) + 1"), 1, {} },
        { "syntax error", "1 +", {}, 1, {} },
        { "no expression, no input", nullptr, {}, 0, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto task = evaluate(c.expression, "out");
        auto prepare = FlowProbe::create("prepare", [&c](KPRuntimeActionContext& context, FlowProbe&) {
            context.setValueForVariable(String("n"), Value(int64_t(3)));
            context.setValueForVariable(String("formula"), Value("2+3"));
            context.setValueForVariable(String("indirect"), Value("$(n)"));
            context.setValueForVariable(String("negative"), Value(int64_t(-3)));
            context.setValueForVariable(String("half"), Value(0.5));
            // This and the next two are doubles whose written form matters once it is pasted into
            // an expression: a whole number, one too long for plain digits and a zero with a sign.
            // Each must still parse and add up.
            context.setValueForVariable(String("whole"), Value(2.0));
            context.setValueForVariable(String("big"), Value(1e15));
            context.setValueForVariable(String("negativeZero"), Value(-0.0));
            // Without an input variable of its own the task takes its input from $current, so this
            // supplies the cases whose expression is missing or expands to nothing.
            context.setValueForVariable(String("$current"), c.input);
            return 0;
        });
        auto run = runTasks({ prepare, task });
        EXPECT_EQ(run->outcome.result, c.result);
        // An empty expected value stands for the failures and also for the last case, which
        // succeeds with nothing to evaluate; the result code above tells them apart.
        EXPECT_EQ(run->variable("out"), c.expected);
    }
}

TEST_F(FlowTasks, EvaluateReadsKeysItDoesNotDeclareAsZero)
{
    auto task = evaluate("$(n) + 1", "out");
    Value target(static_cast<Object*>(task.get()));
    Value unknown = target.valueForKey("noSuchKey");
    // The type is asked for apart from the value, so that a nil answer cannot pass as zero.
    EXPECT_TRUE(unknown.isNumber());
    EXPECT_EQ(unknown, Value(0));
    // Declared keys keep their values, and other tasks keep the base's nil.
    EXPECT_EQ(target.valueForKey("defaultValue"), Value("$(n) + 1"));
    auto comment = KPTask::newTask<KPTask_Comment>(1);
    EXPECT_TRUE(Value(static_cast<Object*>(comment.get())).valueForKey("noSuchKey").isNil());
}

TEST_F(FlowTasks, OutputMarksAndInputPassing)
{
    struct Case {
        const char* output;
        Value list;
        Value current;
    };
    auto item = Value("v");
    // The mark decides how the output meets the "old" already in the list variable: no mark
    // replaces it, "+" appends and "(+)" puts in front, and the single text becomes a list for
    // that. "*", "~" and the part after "::" are not part of the name, and these store like the
    // plain form. "-" stores nothing and leaves $current empty, so a following task gets no input
    // from it.
    const Case cases[] = {
        { "list", item, item },
        { "+list", Value(Array::create({ Value("old"), item })), item },
        { "(+)list", Value(Array::create({ item, Value("old") })), item },
        { "*list", item, item },
        { "~list", item, item },
        { "list::Text", item, item },
        { "-", Value("old"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Passes its input on unchanged, so what ends up in the variables depends on the output
        // name alone.
        auto writer = FlowProbe::create("writer", [](KPRuntimeActionContext&, FlowProbe& probe) {
            probe.setValueForOutVariable(probe.valueForInVariable());
            return 0;
        });
        writer->setLocalInVariable("source");
        writer->setLocalOutVariable(c.output);
        auto run = runTasks({ setVariables({ { "list", "\"old\"" }, { "source", "\"v\"" } }), writer });
        EXPECT_EQ(run->variable("list"), c.list);
        EXPECT_EQ(run->variable("$current"), c.current);
    }
}

namespace {

// A run of one pausing task on a thread of its own, driven on the virtual clock pause by pause.
class PausedRun {
public:
    // The count of begun pauses is read before the thread starts; read later, it could already
    // include the run's first pause, and pauses() would miss it.
    explicit PausedRun(RefPtr<KPTask> task)
        : m_begun(KPFlowSupport::pausesBegun())
        , m_thread([this, task] {
            auto run = FlowTest::run(std::vector<RefPtr<KPTask>> { task });
            m_result = resultCode(run->outcome.result);
            // Set after the result, so whoever sees the run as finished also reads its final code
            // and not the -1 it starts with.
            m_finished = true;
        })
    {
    }
    ~PausedRun()
    {
        // A run that a failed check left waiting ends on the clock rather than holding the test.
        for (int i = 0; i < 1000 && !m_finished; ++i) {
            Clock::advance(std::chrono::seconds(30));
            OrvexTest::waitUntil([&] { return m_finished.load(); }, std::chrono::milliseconds(10));
        }
        // Destroying a std::thread that is still joinable would end the whole test program.
        m_thread.join();
    }

    // Whether another pause began (its end fixed at the clock's present time) before the run ended.
    bool pauses()
    {
        OrvexTest::waitUntil([&] { return KPFlowSupport::pausesBegun() > m_begun || m_finished; });
        // No new pause although the wait is over: the run finished, or nothing happened in the
        // time allowed.
        if (KPFlowSupport::pausesBegun() == m_begun)
            return false;
        ++m_begun;
        // Noted while the pause is in progress and before the clock moves. Both advance functions
        // compare against this number, so pauses() has to be called ahead of them for each new
        // pause.
        m_ended = KPFlowSupport::pausesEnded();
        return true;
    }
    // Moves the clock and answers whether the pause in progress ended then.
    bool advanceEndsThePause(double seconds)
    {
        Clock::advance(std::chrono::duration<double>(seconds));
        return OrvexTest::waitUntil([&] { return KPFlowSupport::pausesEnded() > m_ended; });
    }
    // Moves the clock and answers whether the pause goes on, watched for a moment of real time: a run
    // thread slow to notice can only make a wrong "goes on" pass, never a right one fail.
    bool advanceKeepsPausing(double seconds)
    {
        Clock::advance(std::chrono::duration<double>(seconds));
        return !OrvexTest::waitUntil([&] { return KPFlowSupport::pausesEnded() > m_ended; },
            std::chrono::milliseconds(100));
    }
    bool finishes() { return OrvexTest::waitUntil([&] { return m_finished.load(); }); }
    int64_t result() const { return m_result; }
    // Pauses that began since the last one `pauses` saw.
    uint64_t morePauses() const { return KPFlowSupport::pausesBegun() - m_begun; }

private:
    // The pause counters belong to the process and not to one run, so two runs in progress at once
    // would count each other's pauses.
    uint64_t m_begun;
    uint64_t m_ended { 0 };
    std::atomic<bool> m_finished { false };
    std::atomic<int64_t> m_result { -1 };
    // Members are initialised in the order they are declared. Standing last, the thread starts
    // when the flag and result it writes to are ready.
    std::thread m_thread;
};

} // namespace

TEST_F(FlowTasks, WaitAndSleepOnTheVirtualClock)
{
    Clock::useVirtualTime(Date::fromUnixTime(1'800'000'000));
    // Also puts the system clock back when an ASSERT leaves the test early. The runs live in inner
    // scopes, so they are joined before this happens.
    struct Restore {
        ~Restore() { Clock::useSystemTime(); }
    } restore;

    // Sleep and a short Wait pause once, for their whole time.
    auto shortWait = KPTask::newTask<KPTask_Wait>(1);
    EXPECT_EQ(shortWait->timeInterval(), 0.5);
    shortWait->setTimeInterval(1.0);
    struct Once {
        RefPtr<KPTask> task;
        double seconds;
    };
    for (const Once& once : { Once { make<KPTask_Sleep>(), 10 }, Once { shortWait, 1 } }) {
        SCOPED_TRACE(once.task->displayTitle().utf8());
        PausedRun run(once.task);
        ASSERT_TRUE(run.pauses());
        // Checks the end from both sides: for the Sleep of 10 s the clock first reaches 9.9 s,
        // where the pause must hold, then 10.1 s, where it must be over.
        EXPECT_TRUE(run.advanceKeepsPausing(once.seconds - 0.1));
        EXPECT_TRUE(run.advanceEndsThePause(0.2));
        ASSERT_TRUE(run.finishes());
        EXPECT_EQ(run.result(), 0);
        EXPECT_EQ(run.morePauses(), 0u);
    }

    // A longer Wait goes in half-second steps, 2T of them; a tap before it started counts for nothing.
    auto wait = KPTask::newTask<KPTask_Wait>(1);
    for (double seconds : { 3.0, 1.25 }) {
        SCOPED_TRACE(seconds);
        wait->setTimeInterval(seconds);
        wait->progressContinued();
        PausedRun run(wait);
        int steps = 0;
        // The limit of 20 keeps a Wait that does not end from holding the test. 3 s take 6 steps,
        // and 1.25 s take 3, since 2.5 is rounded up.
        while (steps < 20 && run.pauses()) {
            EXPECT_TRUE(run.advanceEndsThePause(0.5));
            ++steps;
        }
        ASSERT_TRUE(run.finishes());
        EXPECT_EQ(steps, static_cast<int>(std::ceil(2 * seconds)));
        EXPECT_EQ(run.result(), 0);
    }

    // A tap ends a long wait within the step under way; a cancel ends it with 2. An interval too long to
    // count in whole steps waits all the same.
    for (double seconds : { 30.0, 1e300, std::numeric_limits<double>::infinity() }) {
        SCOPED_TRACE(seconds);
        wait->setTimeInterval(seconds);
        for (bool cancels : { false, true }) {
            SCOPED_TRACE(cancels ? "cancel" : "tap");
            // One Wait object serves all these runs, so they also check that a tap or cancel does
            // not carry over: a run ended by a tap must answer 0 right after one that was
            // cancelled.
            PausedRun run(wait);
            ASSERT_TRUE(run.pauses());
            // Given while the first step is in progress. Half a second later the run must be over
            // without another pause having begun, however long the interval was.
            cancels ? wait->progressCancelled() : wait->progressContinued();
            EXPECT_TRUE(run.advanceEndsThePause(0.5));
            ASSERT_TRUE(run.finishes());
            EXPECT_EQ(run.morePauses(), 0u);
            EXPECT_EQ(run.result(), cancels ? 2 : 0);
        }
    }
}

TEST_F(FlowTasks, DescriptionsEscapeTheUsersTextAndStyleByKind)
{
    // A comment is the user's own text: markers in it are text, not styles.
    for (const char* text : { "a<b>c</i>d", "x < y", "</i>" }) {
        SCOPED_TRACE(text);
        auto comment = KPTask::newTask<KPTask_Comment>(1);
        comment->setDefaultValue(Value(String(text)));
        EXPECT_EQ(comment->description(), text);
        EXPECT_EQ(comment->attributedDescription()->string(), text);
    }

    // An empty name shows as "output", and marks such as "+" are kept. Values are cut at 40
    // characters: a quoted text inside its quotes, so that the closing quote survives, and the
    // dotted path after "sixth.se". Markup in a value stays visible as text.
    struct Case {
        std::vector<std::pair<const char*, const char*>> statements;
        const char* styled;
    } cases[] = {
        { {}, "No variables to initialize" },
        { { { "a", "\"Hello\"" }, { "", "42" }, { "b, +c", "x|y" } }, "Set variables: a=\"Hello\"\noutput=42\nb,+c=x|y" },
        { { { "n", "" }, { "t", "\"0123456789012345678901234567890123456789tail\"" } }, "Set variables: n=\nt=\"0123456789012345678901234567890123456789\"" },
        { { { "p", "first.second.third.fourth.fifth.sixth.seventh" }, { "q", "a<b>c" } },
            "Set variables: p=first.second.third.fourth.fifth.sixth.se\nq=a<b>c" },
    };
    for (const auto& c : cases) {
        auto task = KPTask::newTask<KPTask_InitVariables>(1);
        auto list = Array::create();
        for (const auto& [name, value] : c.statements)
            list->append(Value(KPNamedValue::valueWithName(name, value)));
        task->setStatements(list);
        EXPECT_EQ(task->attributedDescription()->string(), c.styled);
    }

    auto sum = evaluate("$(a) < 2", "total");
    EXPECT_EQ(sum->description(), "total=evaluate($(a) < 2)");
    EXPECT_EQ(sum->attributedDescription()->string(), "Evaluate \"$(a) < 2\" math expression and assign result to total");
    // With neither an expression nor an output given, the sentence names the input variable and
    // the word "output" instead.
    auto fromInput = evaluate(nullptr, nullptr);
    fromInput->setLocalInVariable("numbers");
    EXPECT_EQ(fromInput->attributedDescription()->string(), "Evaluate numbers math expression and assign result to output");
}

TEST_F(FlowTasks, ForEachTypesItsLoopVariableAndSetVariablesItsLists)
{
    // Each statement gives away its type differently: a literal list or map through its elements,
    // and "people" through the part after "::", because its value is a macro that tells nothing
    // before a run.
    auto fill = setVariables({ { "names", "[\"a\", \"b\"]" }, { "scores", "{\"a\": 1}" }, { "people::Array of Contact", "$(found)" },
        { "one", "\"x\"" } });
    auto overNames = KPTask_ForEach::forEachWithLoopVariable("name", "names", {});
    auto overPeople = KPTask_ForEach::forEachWithLoopVariable("", "people", {});
    auto overItself = KPTask_ForEach::forEachWithLoopVariable("self", "self", {});
    // Nothing is run here. The types are worked out from the tasks as they stand together in one
    // action, which is where a loop finds the statement that fills its list.
    auto action = makeAction({ fill, overNames, overPeople, overItself });

    // The container stands before the slash and the element type after it. A loop variable holds
    // one element, so it takes the type after its list's slash and shows "-" for the container.
    EXPECT_EQ(ActionTest::typeName(fill->variableType("names")), "NSArray/NSString");
    EXPECT_EQ(ActionTest::typeName(fill->variableType("scores")), "NSDictionary/NSString");
    EXPECT_EQ(ActionTest::typeName(overNames->variableType("name")), "-/NSString");
    EXPECT_EQ(ActionTest::typeName(overPeople->variableType("element")), "-/KPContact");
    EXPECT_EQ(ActionTest::typeName(overNames->variableType("other")), "none");
    // A loop over its own variable has no declared list to type it from, and asks nothing twice.
    EXPECT_EQ(ActionTest::typeName(overItself->variableType("self")), "none");
}
