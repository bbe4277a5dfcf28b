/*
 * Runs small actions whose tasks call other workflows of the same action, and checks what crosses
 * the boundary between caller and callee. callOf builds the calling task and callable builds the
 * workflow it names by uid; both go into one action, which runPrepared then runs. Probes share one
 * trace, so its lines show which tasks ran, in what order, and which variables they saw. The last
 * two tests run nothing: they ask the call task about its declared outputs and let the workflow
 * chooser fill it in.
 */
#include "FlowTaskProbes.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include "utilities/KPNamedValue.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Builds a call task without running it. Each argument pairs the callee's name for the value, with
// an optional type such as "n::Number", with the caller's variable that supplies it. A null output
// leaves the call's output variable unset.
RefPtr<KPTask_CallWorkflow> callOf(const char* uid, std::vector<std::pair<const char*, const char*>> arguments = {}, const char* output = nullptr)
{
    auto task = KPTask::newTask<KPTask_CallWorkflow>(1);
    task->setWorkflowUID(uid);
    task->setWorkflowDisplayName(String("Workflow ") + uid);
    auto list = Array::create();
    for (const auto& [name, value] : arguments)
        list->append(Value(KPNamedValue::valueWithName(name, value)));
    task->setArgumentList(list);
    if (output)
        task->setLocalOutVariable(output);
    return task;
}

// Builds a workflow that a call can reach by uid. The outputs run the opposite way to callOf's
// arguments: the first string is the name the caller receives, the second the variable read inside
// the callee. Type 16 matters to the chooser test below, where a workflow of type 8 is not
// offered.
RefPtr<KPTasks> callable(const char* uid, std::vector<RefPtr<KPTask>> tasks, std::vector<std::pair<const char*, const char*>> outputs = {})
{
    auto workflow = KPTasks::tasksWithTaskArray(tasks);
    workflow->setTasksType(16);
    workflow->setUid(uid);
    workflow->setDisplayName(uid);
    auto list = Array::create();
    for (const auto& [name, value] : outputs)
        list->append(Value(KPNamedValue::valueWithName(name, value)));
    workflow->setOutputArguments(list);
    return workflow;
}

// Gives an unset value a visible text, so that a trace line can tell a missing variable from an
// empty one.
String shown(const Value& value)
{
    return value ? value.description() : String("nil");
}

} // namespace

using CallWorkflowTasks = FlowTest;

TEST_F(CallWorkflowTasks, ArgumentsGoInAndOutputsComeBackWhileTheCallersVariablesAreRestored)
{
    FlowTrace trace;
    // Runs inside the callee: n arrives as 3, so y becomes 6 and goes back as x. The last
    // $current, "done", is what the call stores in its output variable z.
    auto inside = trace.record("inside", [](KPRuntimeActionContext& context) {
        context.setValueForVariable("y", Value(context.valueForVariable("n").intValue() * 2));
        context.setValueForVariable("$current", Value(String("done")));
        return "n=" + shown(context.valueForVariable("n")) + " kept=" + shown(context.valueForVariable("kept"))
            + " in=" + shown(context.valueForVariable("action_in"));
    });
    auto before = FlowProbe::create("before", [](KPRuntimeActionContext& context, FlowProbe&) {
        context.setValueForVariable("count", Value(int64_t(3)));
        context.setValueForVariable("kept", Value(String("caller's")));
        return 0;
    });
    auto after = trace.record("after", [](KPRuntimeActionContext& context) {
        return "x=" + shown(context.valueForVariable("x")) + " z=" + shown(context.valueForVariable("z")) + " current="
            + shown(context.valueForVariable("$current")) + " kept=" + shown(context.valueForVariable("kept"))
            + " n=" + shown(context.valueForVariable("n"));
    });
    auto action = FlowTest::makeAction({ before, callOf("double", { { "n::Number", "count" } }, "z"), after });
    action->setWorkflows(Array::create({ Value(callable("double", { inside }, { { "x::Number", "y" } })) }));
    auto arguments = Dictionary::create({ { "action_in", Value(String("input text")) } });
    auto run = FlowTest::runPrepared(action, arguments.get());
    EXPECT_EQ(run->outcome.result, 0);
    // The callee sees the run's own argument action_in but not the caller's kept. After the call
    // kept is back and the argument n is gone.
    EXPECT_EQ(*trace, (std::vector<String> { "n=3 kept=nil in=input text", "x=6 z=done current=done kept=caller's n=nil" }));
}

TEST_F(CallWorkflowTasks, TheSeventhNestedCallIsRefusedAndAFailureInsideReturnsToTheCaller)
{
    auto entries = std::make_shared<int>(0);
    auto count = FlowProbe::create("count", [entries](KPRuntimeActionContext&, FlowProbe&) {
        ++*entries;
        return 0;
    });
    // The main tasks make the first call, and each entered workflow counts itself before making
    // the next. Calls one to six enter and the seventh is refused, so the count stays at 6 and the
    // run ends with 1.
    auto recursive = FlowTest::makeAction({ callOf("again"), FlowProbe::create("never") });
    recursive->setWorkflows(Array::create({ Value(callable("again", { count, callOf("again") })) }));
    auto refused = FlowTest::runPrepared(recursive);
    EXPECT_EQ(refused->outcome.result, 1);
    EXPECT_EQ(*entries, 6);
    EXPECT_EQ(refused->context->failMessage(), String("Unable to call 'Workflow again' workflow. It was called recursively too many times."));

    FlowTrace trace;
    auto failing = trace.mark("fails", 1);
    // With the stop turned off, the failure ends the called workflow and not the run: "skipped" is
    // passed over, while the caller goes on to "back" and the run ends with 0.
    failing->setStopActionOnFail(false);
    auto action = FlowTest::makeAction({ callOf("called"), trace.mark("back") });
    action->setWorkflows(Array::create({ Value(callable("called", { failing, trace.mark("skipped") })) }));
    auto returned = FlowTest::runPrepared(action);
    EXPECT_EQ(returned->outcome.result, 0);
    EXPECT_EQ(*trace, (std::vector<String> { "fails", "back" }));
}

TEST_F(CallWorkflowTasks, AUidThatNamesNoWorkflowFailsWithoutRunningTheWorkflowAgain)
{
    FlowTrace trace;
    auto action = FlowTest::makeAction({ trace.mark("first"), callOf("missing"), trace.mark("after") });
    action->setWorkflows(Array::create({ Value(callable("other", { trace.mark("other") })) }));
    auto run = FlowTest::runPrepared(action);
    EXPECT_EQ(run->outcome.result, 1);
    EXPECT_EQ(run->context->failMessage(), String("Unable to find workflow"));
    EXPECT_EQ(*trace, std::vector<String> { "first" });
    // No frame was pushed for it.
    EXPECT_EQ(run->context->callStack()->count(), 0u);

    // Without other workflows at all, likewise.
    FlowTrace alone;
    auto single = FlowTest::runPrepared(FlowTest::makeAction({ alone.mark("first"), callOf("main") }));
    EXPECT_EQ(single->outcome.result, 1);
    EXPECT_EQ(*alone, std::vector<String> { "first" });
}

TEST_F(CallWorkflowTasks, OutputsAreTheCallsVariablesAndCarryTheirDeclaredTypes)
{
    auto call = callOf("typed");
    auto action = FlowTest::makeAction({ call });
    // Blanks around the name and the type are dropped: " total :: Number" declares total of type
    // Number, while label has no declared type.
    action->setWorkflows(Array::create({ Value(callable("typed", {}, { { " total :: Number", "y" }, { "label", "z" } })) }));
    auto names = call->listVariables(nullptr);
    EXPECT_NE(std::find(names.begin(), names.end(), String("total")), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), String("label")), names.end());
    auto type = call->variableType("total");
    ASSERT_TRUE(type);
    auto number = KPAction::variableTypeForTypeString("Number");
    ASSERT_TRUE(number);
    EXPECT_EQ(type->description(), number->description());
}

TEST_F(CallWorkflowTasks, TheWorkflowChooserOffersTheCallableWorkflowsAndTakesTheirArguments)
{
    auto menu = callable("menu-1", {});
    menu->setArguments(Array::create({ Value(KPNamedValue::valueWithName("count::Number", "1")) }));
    auto background = callable("bg", {});
    background->setTasksType(8);
    auto action = FlowTest::makeAction({});
    // The chooser answers the action's own tasks as "main" first, then the type 16 workflow
    // menu-1, and leaves out bg, which has type 8.
    action->setWorkflows(Array::create({ Value(menu), Value(background) }));
    std::vector<String> offered;
    for (const auto& workflow : KPTask_CallWorkflow::workflowChoices(*action))
        offered.push_back(workflow->uid());
    EXPECT_EQ(offered, (std::vector<String> { "main", "menu-1" }));

    auto call = callOf("old", { { "stale", "x" } });
    // Selecting replaces uid, display name and argument list together, so "stale" must not
    // survive: the one argument left is the menu's own.
    call->workflowSelected(*menu);
    EXPECT_EQ(call->workflowUID(), String("menu-1"));
    EXPECT_EQ(call->workflowDisplayName(), String("menu-1"));
    ASSERT_EQ(call->argumentList()->count(), 1u);
    auto* argument = call->argumentList()->at(0).as<KPNamedValue>();
    EXPECT_EQ(argument->name(), String("count::Number"));
    // A copy: editing the call's list leaves the workflow's declaration alone.
    EXPECT_NE(argument, menu->arguments()->at(0).as<KPNamedValue>());
}
