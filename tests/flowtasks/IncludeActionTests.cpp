/*
 * Checks the tasks that bring other actions or code into a run: including a stored action's tasks
 * in place, loading a stored action into a variable, and running a C++ block. The include tests
 * put actions into the shared KPActionDataSource, run them, then change them with updateAction and
 * run again, so later steps build on what earlier ones stored. Includes are expanded before the
 * first task runs, which is why a cycle or an unknown identifier leaves the trace empty.
 */
#include "FlowTaskProbes.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPVariableClass.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ExecuteBlock.h"
#include "tasks/flow/KPTask_IncludeAction.h"
#include "tasks/flow/KPTask_LoadAction.h"
#include <atomic>

using namespace Orvex;
using namespace OrvexTest;

namespace {

constexpr const char* includingUID = "6A1E0F3C-0000-4000-8000-00000000000A";
constexpr const char* middleUID = "6A1E0F3C-0000-4000-8000-00000000000B";
constexpr const char* innerUID = "6A1E0F3C-0000-4000-8000-00000000000C";

// Without a title, the failure text falls back to the identifier, as the last case of the first
// test shows.
RefPtr<KPTask_IncludeAction> includeOf(const char* uid, const char* title = nullptr)
{
    auto task = KPTask::newTask<KPTask_IncludeAction>(1);
    task->setIncludeActionUID(uid);
    if (title)
        task->setIncludeActionDisplayTitle(title);
    return task;
}

// Puts an action into the shared store, where includes look it up by uid or by short identifier. A
// short identifier given here is set before adding; when the tests set one later, they call
// updateAction afterwards.
RefPtr<KPAction> storedIncludedAction(const char* uid, std::vector<RefPtr<KPTask>> tasks, const char* shortUID = nullptr)
{
    auto action = KPAction::actionWithUid(uid, String("Action ") + uid, nullptr, 0, nullptr, KPTasks::tasksWithTaskArray(tasks), nullptr);
    if (shortUID)
        action->setShortUID(shortUID);
    KPActionDataSource::dataSource()->addAction(action, nullptr);
    return action;
}

// Looks the action up in the store again and answers null when nothing is found or the entry is
// not a KPAction. Callers must have stored the uid first.
RefPtr<KPAction> storedByUID(const char* uid)
{
    RefPtr<KPActionBase> found = KPActionDataSource::dataSource()->actionByUID(uid);
    return RefPtr<KPAction>(dynamic_cast<KPAction*>(found.get()));
}

// Counts the tasks above this one by following parentTask. A task at the top of an action gives 0,
// one brought in by a single include gives 1.
size_t nestingOf(const KPTask& task)
{
    size_t depth = 0;
    for (RefPtr<KPTask> owner = task.parentTask(); owner; owner = owner->parentTask())
        ++depth;
    return depth;
}

} // namespace

using IncludeActionTasks = FlowTest;

TEST_F(IncludeActionTasks, ThreeLevelsOfIncludesExpandInPlaceAndACycleStopsTheRun)
{
    FlowTrace trace;
    auto depthOfInner = std::make_shared<size_t>(0);
    // The captured trace is a copy that shares its lines through a shared pointer, so this probe
    // writes into the same trace as the marks.
    auto inner = FlowProbe::create("c", [trace, depthOfInner](KPRuntimeActionContext&, FlowProbe& probe) {
        trace.lines->push_back("c");
        *depthOfInner = nestingOf(probe);
        return 0;
    });
    storedIncludedAction(innerUID, { inner });
    // By short identifier, and in lower case: the store compares identifiers in upper case.
    storedIncludedAction(middleUID, { trace.mark("b"), includeOf("inner-short") });
    // The middle action was stored naming "inner-short" before the inner action had that
    // identifier. The include still works because it is looked up for the run, not when the action
    // is stored.
    RefPtr<KPAction> innerAction = storedByUID(innerUID);
    innerAction->setShortUID("inner-short");
    KPActionDataSource::dataSource()->updateAction(innerAction, nullptr);

    String lower = String(middleUID).lowercased();
    auto including = storedIncludedAction(includingUID, { trace.mark("a"), includeOf(lower.utf8().c_str()), trace.mark("a2") });
    auto run = FlowTest::runPrepared(including);
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(*trace, (std::vector<String> { "a", "b", "c", "a2" }));
    // The probe sits in the include of the inner action, which sits in the include of the middle
    // one: two parents.
    EXPECT_EQ(*depthOfInner, 2u);
    // The stored actions still hold their includes.
    auto stored = storedByUID(includingUID);
    EXPECT_TRUE(stored->runtimeTasks()->tasks()->at(1).as<KPTask_IncludeAction>());

    // The innermost action includes the outermost one: the run stops before its first task.
    innerAction->runtimeTasks()->addTask(includeOf(includingUID, "Outer"));
    KPActionDataSource::dataSource()->updateAction(innerAction, nullptr);
    FlowTrace none;
    // The chain is now this action, the including one, middle, inner, and the including one again.
    // The second arrival there is the failure, not the first.
    auto cyclic = storedIncludedAction("6A1E0F3C-0000-4000-8000-00000000000D", { none.mark("first"), includeOf(includingUID, "Outer") });
    auto stopped = FlowTest::runPrepared(cyclic);
    EXPECT_EQ(stopped->outcome.result, 1);
    EXPECT_EQ(stopped->context->failMessage(), String("Unable to include tasks from: 'Outer'. It includes itself."));
    EXPECT_TRUE((*none).empty());

    auto missing = FlowTest::runPrepared(FlowTest::makeAction({ none.mark("first"), includeOf("6A1E0F3C-0000-4000-8000-0000000000FF") }));
    EXPECT_EQ(missing->outcome.result, 1);
    EXPECT_EQ(missing->context->failMessage(), String("Unable to include tasks from: '6A1E0F3C-0000-4000-8000-0000000000FF'"));
}

// The cycle check follows actions, not their titles: two actions shown under one title nest, while one
// action reached under another identifier still closes a cycle.
TEST_F(IncludeActionTasks, ACycleIsTheSameActionAgainNotTheSameTitle)
{
    FlowTrace trace;
    storedIncludedAction(innerUID, { trace.mark("inner") }, "shared-inner");
    storedIncludedAction(middleUID, { trace.mark("middle"), includeOf("shared-inner", "Shared steps") });
    auto including = storedIncludedAction(includingUID, { includeOf(middleUID, "Shared steps"), trace.mark("after") });
    auto run = FlowTest::runPrepared(including);
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(run->context->failMessage(), String());
    EXPECT_EQ(*trace, (std::vector<String> { "middle", "inner", "after" }));

    // The inner action includes the middle one by its short identifier under a new title.
    RefPtr<KPAction> middle = storedByUID(middleUID);
    middle->setShortUID("shared-middle");
    KPActionDataSource::dataSource()->updateAction(middle, nullptr);
    RefPtr<KPAction> inner = storedByUID(innerUID);
    inner->runtimeTasks()->addTask(includeOf("shared-middle", "Another name"));
    KPActionDataSource::dataSource()->updateAction(inner, nullptr);
    FlowTrace none;
    // Middle is reached first by its uid and again, from inner, by "shared-middle". The message
    // gives the title of the include that closes the cycle, "Another name", not the one that led
    // into it.
    auto cyclic = storedIncludedAction("6A1E0F3C-0000-4000-8000-00000000000E", { none.mark("first"), includeOf(middleUID, "Shared steps") });
    auto stopped = FlowTest::runPrepared(cyclic);
    EXPECT_EQ(stopped->outcome.result, 1);
    EXPECT_EQ(stopped->context->failMessage(), String("Unable to include tasks from: 'Another name'. It includes itself."));
    EXPECT_TRUE((*none).empty());
}

TEST_F(IncludeActionTasks, LoadActionWritesACopyOfTheStoredActionOrFails)
{
    storedIncludedAction(innerUID, { FlowProbe::create("c") });
    struct Case {
        const char* input;
        int64_t result;
        bool loaded;
    } cases[] = { { innerUID, 0, true }, { "6A1E0F3C-0000-4000-8000-0000000000FF", 1, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto load = KPTask::newTask<KPTask_LoadAction>(1);
        load->setLocalOutVariable("loaded");
        // Keeps a failed load from stopping the run; the result is then read from the last ended
        // task, which is the load itself.
        load->setStopActionOnFail(false);
        auto arguments = Dictionary::create({ { "$current", Value(String(c.input)) } });
        // The load takes its identifier from $current, so a probe sets it just before. Capturing c
        // by reference works because the run ends within the same turn of the loop.
        auto run = FlowTest::run(FlowTest::makeAction({ FlowProbe::create("set", [&c](KPRuntimeActionContext& context, FlowProbe&) {
            context.setValueForVariable("$current", Value(String(c.input)));
            return 0;
        }), load }), arguments.get());
        EXPECT_EQ(run->recorder.ended.back().second, c.result);
        RefPtr<KPAction> loaded = run->variable("loaded").asRef<KPAction>();
        EXPECT_EQ(bool(loaded), c.loaded);
        if (loaded) {
            EXPECT_EQ(loaded->uid(), String(innerUID));
            // The uid is the same but the object is not, so the loaded action can be changed
            // without touching the stored one.
            EXPECT_NE(loaded.get(), storedByUID(innerUID).get());
        }
    }
}

TEST_F(IncludeActionTasks, ExecuteBlockRunsItsCodeOnTheRunThreadAndAThrowFailsTheRun)
{
    // Atomic because runOnThread performs the block on another thread than the one that reads the
    // count.
    std::atomic<int> calls { 0 };
    auto action = KPTask_ExecuteBlock::executeBlockAction([&calls] { ++calls; });
    EXPECT_EQ(action->uid(), String("executeBlock"));
    EXPECT_FALSE(action->includeInFavorites());
    EXPECT_TRUE(action->skipActionPerformerPlaceHolder());
    auto run = FlowTest::runOnThread(action);
    EXPECT_EQ(run->outcome.result, 0);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(run->recorder.performed, std::vector<String> { "Execute Block" });

    // A copy shares the code; a stored and reloaded task has none and fails.
    auto task = KPTask_ExecuteBlock::blockWithExecuteBlock([&calls] { ++calls; });
    RefPtr<KPTask_ExecuteBlock> copy(static_cast<KPTask_ExecuteBlock*>(task->clone().get()));
    ASSERT_TRUE(copy && copy->executeBlock());
    copy->executeBlock()();
    EXPECT_EQ(calls.load(), 2);

    // An exception thrown by the block is turned into result 1 instead of leaving the run. A task
    // made without a block gives 1 as well.
    auto throwing = KPTask_ExecuteBlock::executeBlockAction([] { throw Exception("TestException", "thrown by the block"); });
    EXPECT_EQ(FlowTest::run(throwing)->outcome.result, 1);
    EXPECT_EQ(FlowTest::run(FlowTest::makeAction({ make<KPTask_ExecuteBlock>() }))->outcome.result, 1);
}
