/*
 * Pins down how a workflow and the control-flow blocks inside it behave: how tasks are stored and
 * loaded, flattened into one deep list, edited, cloned and searched for variables. Blocks are task
 * lists held by an owner task, so many checks follow a task from its list through its block to the
 * owner it has as parent. Expected results are mostly compared by object identity or by exact JSON
 * text, so a changed key order or a silently copied task fails a test. Each test builds its own
 * tasks; the workflow being edited is the one piece of global state set here, and it is reset at
 * the end.
 */
#include "EngineTestKinds.h"
#include "engine/KPTasks.h"
#include "model/KPJSONSerializer.h"
#include "model/KPOpaqueRecord.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_ControlFlowBlockStart.h"
#include <gtest/gtest.h>
#include <thread>

using namespace Orvex;

namespace {

using TaskList = std::vector<RefPtr<KPTask>>;

// [A, IF(B) ELSE(C), D] with the pieces kept for identity checks.
struct IfWorkflow {
    // Members initialise in declaration order: the owner takes B and C, and the workflow takes A,
    // the owner and D, so the crops must stay first and the workflow last.
    RefPtr<EngineTestCrop> a = makeCrop("A");
    RefPtr<EngineTestCrop> b = makeCrop("B");
    RefPtr<EngineTestCrop> c = makeCrop("C");
    RefPtr<EngineTestCrop> d = makeCrop("D");
    RefPtr<EngineTestIf> owner = EngineTestIf::create({ b }, { c });
    RefPtr<KPTasks> workflow = KPTasks::tasksWithTaskArray({ a, owner, d });

    RefPtr<KPTask_ControlFlowBlock> block(size_t index) const { return owner->blockAtIndex(index); }
    // Positions count the marker tasks too. The IF block is [B, end] and the ELSE block is [start,
    // C, end], so member(0, 1) is the end of the IF and C is member(1, 1).
    RefPtr<KPTask> member(size_t blockIndex, size_t position) const
    {
        return block(blockIndex)->tasks()->at(position).as<KPTask>();
    }
};

// Strips the references so that two lists compare by identity. The pointers own nothing, so the
// tasks must be held elsewhere while the result is in use.
std::vector<KPTask*> raw(const TaskList& list)
{
    std::vector<KPTask*> pointers;
    for (const auto& task : list)
        pointers.push_back(task.get());
    return pointers;
}

} // namespace

TEST(Workflow, UidRulesAndTypeNames)
{
    auto workflow = make<KPTasks>();
    EXPECT_EQ(workflow->tasksType(), 1);
    // The loop below reuses this one workflow. Types with a fixed uid answer with their own, and
    // "custom" has to reappear at type 16, which shows that the fixed uid hides the stored one
    // without overwriting it.
    workflow->setUid("custom");
    struct Case {
        int64_t type;
        const char* uid;
        const char* name;
    } cases[] = {
        { 1, "main", "Main Workflow" },
        { 4, "installation", "Installation Workflow" },
        { 8, "background", "Background Workflow" },
        { 16, "custom", "Menu/Utility Workflow" },
        { 32, "clearGlance", "Clear Glance" },
        { 128, "custom", "Widget Workflow" },
        { 256, "custom", "Drop Workflow" },
        { 512, "custom", "iMessage Workflow" },
        { 1024, "custom", "Siri Workflow" },
        { 2048, "custom", "Location Workflow" },
        { 64, "custom", nullptr },
        { 2, "custom", nullptr },
    };
    int64_t all = 0;
    for (const auto& c : cases) {
        workflow->setTasksType(c.type);
        EXPECT_EQ(workflow->uid(), c.uid) << c.type;
        // Reading by key has to follow the same rule as the getter, not return the raw stored uid.
        EXPECT_EQ(Value(workflow).valueForKey("uid"), Value(c.uid));
        // A type without a display name gives a null String, written as nullptr in the table.
        EXPECT_EQ(KPTasks::displayNameForTasksType(c.type), c.name ? String(c.name) : String()) << c.type;
        // Type 64 has no name yet belongs to the combined mask, while 2 is left out of it. The
        // other eleven values add up to 4093, which is 4095 less 2.
        if (c.type != 2)
            all |= c.type;
    }
    EXPECT_EQ(KPTasksTypeAll, all);

    // A block keeps its own uid whatever its type.
    auto block = make<KPTask_ControlFlowBlock>();
    // Type 1 makes a plain workflow answer "main", so a 36-character uid on a block of that type
    // shows that the fixed names do not apply to blocks.
    EXPECT_EQ(block->tasksType(), 1);
    EXPECT_EQ(block->uid().length(), 36u);
    EXPECT_NE(block->uid(), make<KPTask_ControlFlowBlock>()->uid());
}

TEST(Workflow, NewWorkflowStoredForm)
{
    auto workflow = make<KPTasks>();
    // Type 1 writes "main" in place of this uid. The text below also shows that unset values such
    // as displayName are left out, while false and 0 are written.
    workflow->setUid("ignored");
    KPJSONSerializer serializer;
    EXPECT_EQ(serializer.serializeToString(workflow, false),
        R"json({"$class$":"KPTasks","tasks":[],"uid":"main","tasksType":1,"disabled":false,"networkPreference":0,"priority":0,"includeInMenu":false})json");

    // Type 16 answers with the stored uid, so a record without one shows up as null here; type 1
    // would hide that behind "main". A missing "tasks" key still gives an array that can be
    // edited.
    Value empty = serializer.deSerializeFromString(R"json({"$class$":"KPTasks","tasksType":16})json");
    auto* loaded = empty.as<KPTasks>();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->tasks());
    EXPECT_TRUE(loaded->tasks()->isMutable());
    EXPECT_TRUE(loaded->uid().isNull());
}

TEST(Workflow, EveryKeyRoundTripsThroughJSONToIdenticalText)
{
    IfWorkflow fixture;
    fixture.block(1)->setHidden(true);
    fixture.c->setIn("photo").setOut("+a:list::Array of Image");
    auto& workflow = *fixture.workflow;
    // A type that keeps its own uid is needed here, otherwise "W1" would be written as "main".
    workflow.setTasksType(16);
    workflow.setUid("W1");
    workflow.setDisplayName("Resize $(size)");
    workflow.setDisplayNameSuffix(" (copy)");
    workflow.setDisabled(true);
    workflow.setNetworkPreference(2);
    workflow.setPriority(3);
    workflow.setIncludeInMenu(true);
    workflow.setBoundVariables(Array::create({ "f:x", "s:y" }));
    workflow.setArguments(Array::create({ Value(Dictionary::create({ { "name", "photos::Array of Image" } })) }));
    workflow.setOutputArguments(Array::create({ "result" }));

    KPJSONSerializer serializer;
    String text = serializer.serializeToString(fixture.workflow, false);
    Value back = serializer.deSerializeFromString(text);
    auto* loaded = back.as<KPTasks>();
    ASSERT_TRUE(loaded);
    // Comparing text covers every key, value and nested task at once, including ones that have no
    // check of their own below.
    EXPECT_EQ(serializer.serializeToString(back, false), text);
    EXPECT_EQ(serializer.serializeToString(back, true), serializer.serializeToString(fixture.workflow, true));

    // A round trip would also pass if both sides used another order, so the key order is fixed
    // here. Compared with a new workflow, five optional keys join once set: displayName,
    // displayNameSuffix, boundVariables, arguments and outputArguments.
    auto record = workflow.store({});
    std::vector<String> keys;
    for (const auto& [key, value] : *record)
        keys.push_back(key.string());
    EXPECT_EQ(keys,
        (std::vector<String> { "$class$", "tasks", "uid", "displayName", "displayNameSuffix", "tasksType", "disabled",
            "networkPreference", "priority", "includeInMenu", "boundVariables", "arguments", "outputArguments" }));

    // The structure comes back: blocks with their uids and hidden flags, and after the action is set the
    // parent links are rebuilt all the way down.
    EXPECT_EQ(loaded->uid(), "W1");
    ASSERT_EQ(loaded->tasks()->count(), 3u);
    auto* owner = loaded->tasks()->at(1).as<EngineTestIf>();
    ASSERT_TRUE(owner);
    ASSERT_EQ(owner->blocks()->count(), 2u);
    EXPECT_EQ(owner->blockAtIndex(0)->uid(), fixture.block(0)->uid());
    EXPECT_EQ(owner->blockAtIndex(1)->uid(), fixture.block(1)->uid());
    EXPECT_TRUE(owner->blockAtIndex(1)->hidden());
    EXPECT_FALSE(owner->blockAtIndex(0)->hidden());
    EXPECT_EQ(owner->blockAtIndex(1)->displayName(), "else");

    auto action = Dictionary::create();
    loaded->setAction(action.get());
    // Position 1, because the ELSE block opens with its start marker.
    auto inner = owner->blockAtIndex(1)->tasks()->at(1).as<KPTask>();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->localOutVariable(), "+a:list::Array of Image");
    // The parent of a task inside a block is the owner, not the block, and the block itself has
    // the same parent. A task at the top level has none.
    EXPECT_EQ(inner->parentTask().get(), owner);
    EXPECT_EQ(inner->action().get(), action.get());
    EXPECT_EQ(owner->blockAtIndex(0)->parentTask().get(), owner);
    EXPECT_FALSE(loaded->tasks()->at(0).as<KPTask>()->parentTask());
}

TEST(Workflow, FlatteningWithHiddenAndNestedBlocks)
{
    IfWorkflow f;
    auto ifEnd = f.member(0, 1);
    auto elseStart = f.member(1, 0);
    auto elseEnd = f.member(1, 2);
    ASSERT_TRUE(ifEnd->isKindOf(KPTask_ControlFlowBlockEnd::staticClass()));
    ASSERT_TRUE(elseStart->isKindOf(KPTask_ControlFlowBlockStart::staticClass()));

    // The owner comes before the content of its blocks. The IF block adds no start marker, so the
    // list is A, IF, B, end, start, C, end, D.
    std::vector<KPTask*> shown { f.a.get(), f.owner.get(), f.b.get(), ifEnd.get(), elseStart.get(), f.c.get(),
        elseEnd.get(), f.d.get() };
    EXPECT_EQ(raw(f.workflow->flattenedTasks()), shown);
    EXPECT_EQ(f.workflow->deepTaskCount(), 8u);
    // Despite the name, start markers are left out as well: 8 tasks less two ends and one start
    // leave A, IF, B, C and D.
    EXPECT_EQ(f.workflow->deepTaskCountIgnoringBlockEnds(), 5u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(f.workflow->deepTaskAtIndex(i).get(), shown[i]);
        EXPECT_EQ(f.workflow->deepIndexOfTask(shown[i]), static_cast<int64_t>(i));
    }
    // One past the last index gives null instead of failing, and a task from outside the workflow
    // gives notFound.
    EXPECT_FALSE(f.workflow->deepTaskAtIndex(shown.size()));
    EXPECT_EQ(f.workflow->deepIndexOfTask(makeCrop().get()), KPTasks::notFound);

    // Hiding the ELSE block takes its start, C and its end out of the walk, so 8 becomes 5.
    // Without the remaining end, 4 are counted.
    f.block(1)->setHidden(true);
    EXPECT_EQ(raw(f.workflow->flattenedTasks()),
        (std::vector<KPTask*> { f.a.get(), f.owner.get(), f.b.get(), ifEnd.get(), f.d.get() }));
    EXPECT_EQ(f.workflow->deepTaskCount(), 5u);
    EXPECT_EQ(f.workflow->deepTaskCountIgnoringBlockEnds(), 4u);
    EXPECT_EQ(f.owner->visibleBlockCount(), 1u);
    // A hidden block still lists its variables.
    f.c->setOut("fromElse");
    auto names = f.owner->listVariables(nullptr);
    EXPECT_NE(std::find(names.begin(), names.end(), String("fromElse")), names.end());

    // An owner nested in a block expands in place, inside its own block.
    auto x = makeCrop("X");
    auto nested = EngineTestIf::create({ x }, {});
    // With its ELSE hidden, the nested owner adds just itself, X and one end marker to the list.
    nested->blockAtIndex(1)->setHidden(true);
    f.block(0)->addNewTask(nested);
    EXPECT_EQ(raw(f.workflow->flattenedTasks()),
        (std::vector<KPTask*> { f.a.get(), f.owner.get(), f.b.get(), nested.get(), x.get(),
            nested->blockAtIndex(0)->tasks()->at(1).as<KPTask>(), ifEnd.get(), f.d.get() }));

    // Tasks in a block sit one level deeper than the owner, but the block's markers stay at the
    // owner's level. X is inside two owners and gets 2. The hidden ELSE start still has an indent.
    EXPECT_EQ(f.workflow->indentForTask(*f.a), 0u);
    EXPECT_EQ(f.workflow->indentForTask(*f.b), 1u);
    EXPECT_EQ(f.workflow->indentForTask(*ifEnd), 0u);
    EXPECT_EQ(f.workflow->indentForTask(*nested), 1u);
    EXPECT_EQ(f.workflow->indentForTask(*x), 2u);
    EXPECT_EQ(f.workflow->indentForTask(*elseStart), 0u);

    EXPECT_FALSE(x->disabledInHierarchy());
    // X and its direct owner stay enabled, so the answer has to come from the outer owner two
    // levels up. A is a sibling of that owner and is not affected.
    f.owner->setDisabled(true);
    EXPECT_TRUE(x->disabledInHierarchy());
    EXPECT_FALSE(f.a->disabledInHierarchy());
}

TEST(Workflow, EditingKeepsLinksRight)
{
    auto action = Dictionary::create();
    auto workflow = make<KPTasks>();
    // Set before any task is added, so the checks below show that adding and inserting hand the
    // action on to the new task.
    workflow->setAction(action.get());
    auto a = makeCrop("A");
    auto b = makeCrop("B");
    auto c = makeCrop("C");
    workflow->addTask(a);
    EXPECT_EQ(a->action().get(), action.get());
    // As an index, notFound means the end of the list, for inserting and for moving. The order
    // goes from [A] to [A, B], then [C, A, B] after the insert at 0.
    workflow->insertTask(b, KPTasks::notFound);
    workflow->insertTask(c, 0);
    auto order = [&] {
        std::vector<Object*> objects;
        for (const auto& element : *workflow->tasks())
            objects.push_back(element.object());
        return objects;
    };
    EXPECT_EQ(order(), (std::vector<Object*> { c.get(), a.get(), b.get() }));
    EXPECT_EQ(c->action().get(), action.get());

    workflow->moveTask(c, KPTasks::notFound);
    EXPECT_EQ(order(), (std::vector<Object*> { a.get(), b.get(), c.get() }));
    workflow->removeTask(b);
    EXPECT_EQ(order(), (std::vector<Object*> { a.get(), c.get() }));
    // A removed task loses its link to the action.
    EXPECT_FALSE(b->action());
    // Replaces the task at index 0: A leaves and is unlinked, and B takes its place and gets the
    // action again.
    workflow->updateTask(b, 0);
    EXPECT_EQ(order(), (std::vector<Object*> { b.get(), c.get() }));
    EXPECT_FALSE(a->action());
    EXPECT_EQ(b->action().get(), action.get());
    workflow->replaceTasks({ a });
    EXPECT_EQ(order(), (std::vector<Object*> { a.get() }));
    // Unlike removeTask and updateTask, replaceTasks does not unlink the tasks it drops, so C
    // still has the action.
    EXPECT_EQ(c->action().get(), action.get());

    // New tasks of a block go before its block end.
    auto block = KPTask_ControlFlowBlock::createWithTasks({});
    ASSERT_EQ(block->tasks()->count(), 1u);
    block->addNewTask(b);
    EXPECT_EQ(block->tasks()->at(0).object(), b.get());
    EXPECT_TRUE(block->tasks()->at(1).as<KPTask_ControlFlowBlockEnd>());
    // A block made directly has no end marker, unlike one from createWithTasks, so the new task
    // becomes its single element.
    auto empty = make<KPTask_ControlFlowBlock>();
    empty->addNewTask(c);
    EXPECT_EQ(empty->tasks()->count(), 1u);

    // A task placed into a block of an owner gets the owner as parent.
    auto owner = EngineTestIf::create({}, {});
    workflow->addTask(owner);
    owner->blockAtIndex(0)->addNewTask(c);
    EXPECT_EQ(c->parentTask().get(), owner.get());
    EXPECT_EQ(c->action().get(), action.get());
    EXPECT_EQ(KPTask_ControlFlow::controlFlowTaskForTask(*c).get(), owner.get());
    // Gives the block that holds the task, or null when the task is in none of the owner's blocks,
    // as with A.
    EXPECT_EQ(owner->subTasksForTask(c.get()).get(), owner->blockAtIndex(0).get());
    EXPECT_FALSE(owner->subTasksForTask(a.get()));
    auto ifEnd = owner->blockAtIndex(0)->tasks()->last().as<KPTask>();
    EXPECT_EQ(owner->controlFlowBlockForBlockEnd(ifEnd).get(), owner->blockAtIndex(0).get());
    // C is in the block but is not its end marker, so no block is found.
    EXPECT_FALSE(owner->controlFlowBlockForBlockEnd(c.get()));
    // C's owner is not of the class asked for, so the lookup gives null even though an owner
    // exists.
    EXPECT_FALSE(KPTask_ControlFlow::controlFlowTaskForTask(*c, EngineTestCrop::staticClass()));
    EXPECT_FALSE(KPTask_ControlFlow::controlFlowTaskForTask(*a));
}

TEST(Workflow, ClonesAreDeepAndUnlinked)
{
    IfWorkflow f;
    f.block(1)->setHidden(true);
    auto action = Dictionary::create();
    // The original has an action so that the missing one on the copy means something: links to the
    // surroundings are not cloned.
    f.workflow->setAction(action.get());
    f.workflow->setTasksType(16);
    f.workflow->setUid("W");
    f.workflow->setDisplayName("name");
    f.workflow->setBoundVariables(Array::create({ "f:x" }));
    auto argument = Dictionary::create({ { "name", "a" } });
    f.workflow->setArguments(Array::create({ Value(argument) }));

    RefPtr<Object> made = f.workflow->clone();
    auto* copy = dynamic_cast<KPTasks*>(made.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uid(), "W");
    EXPECT_FALSE(copy->action());
    KPJSONSerializer serializer;
    EXPECT_EQ(serializer.serializeToString(made, false), serializer.serializeToString(f.workflow, false));

    auto* ownerCopy = copy->tasks()->at(1).as<EngineTestIf>();
    ASSERT_TRUE(ownerCopy);
    EXPECT_NE(ownerCopy, f.owner.get());
    // Clones keep their uids at every level, so a uid cannot tell a copy from its original; the
    // pointers can.
    EXPECT_EQ(ownerCopy->uid(), f.owner->uid());
    auto blockCopy = ownerCopy->blockAtIndex(1);
    ASSERT_TRUE(blockCopy);
    EXPECT_NE(blockCopy.get(), f.block(1).get());
    EXPECT_EQ(blockCopy->uid(), f.block(1)->uid());
    EXPECT_TRUE(blockCopy->hidden());
    EXPECT_NE(blockCopy->tasks()->at(1).object(), f.c.get());
    EXPECT_NE(copy->boundVariables().get(), f.workflow->boundVariables().get());
    // The dictionary inside the array is another object with equal content, so changing the copy's
    // arguments leaves the original's alone.
    EXPECT_NE(copy->arguments()->at(0).object(), argument.get());
    EXPECT_EQ(copy->arguments()->at(0), Value(argument));

    // A block clones as a block.
    RefPtr<Object> blockClone = f.block(0)->clone();
    // An exact class check: a plain KPTasks would not pass.
    EXPECT_TRUE(blockClone->isMemberOf(KPTask_ControlFlowBlock::staticClass()));
}

TEST(Workflow, TaskThatIntroducesVariable)
{
    auto first = makeCrop();
    first->setOut("x");
    auto marker = make<KPTask_ControlFlowBlockStart>();
    auto second = makeCrop();
    // Two names in one entry. The "+" is not part of the name, so the task is found under "x".
    second->setOut("y, +x");
    auto last = makeCrop();
    auto workflow = KPTasks::tasksWithTaskArray({ first, second, marker, last });

    // The search runs backwards from the given task and leaves that task out. From the last task
    // the nearest "x" is the second's, and from the second it is the first's.
    EXPECT_EQ(workflow->taskThatIntroducesVariable("x", last.get()).get(), second.get());
    EXPECT_EQ(workflow->taskThatIntroducesVariable("x", second.get()).get(), first.get());
    EXPECT_EQ(workflow->taskThatIntroducesVariable("y", last.get()).get(), second.get());
    // "input" and "$in" mean the result of the task before. The start marker between the second
    // and the last task is passed over, and the first task has nothing before it.
    EXPECT_EQ(workflow->taskThatIntroducesVariable("input", last.get()).get(), second.get());
    EXPECT_EQ(workflow->taskThatIntroducesVariable("$in", second.get()).get(), first.get());
    EXPECT_FALSE(workflow->taskThatIntroducesVariable("input", first.get()));
    EXPECT_FALSE(workflow->taskThatIntroducesVariable("zzz", last.get()));
    // A task that is not in the workflow gives null, even though "x" exists there.
    EXPECT_FALSE(workflow->taskThatIntroducesVariable("x", makeCrop().get()));
    EXPECT_FALSE(workflow->hasBreakpoints());
    auto names = workflow->listVariables(nullptr);
    // Names come in task order, and one that is set twice is listed twice.
    EXPECT_EQ(names, (std::vector<String> { "x", "y", "x" }));
}

TEST(Workflow, UnknownTaskRecordsSurviveLoadStoreAndClone)
{
    // Has to exist before the load, because the message about the unknown class is logged while
    // loading.
    OrvexTest::LogCapture log;
    // Unknown classes stand in three places: among the workflow's tasks, inside a block, and in
    // place of a block. Known tasks spell out their default values in stored order, because the
    // text is compared character by character after loading.
    const char* json
        = R"json({"$class$":"KPTasks","tasks":[{"$class$":"EngineTestCrop","uid":"A","alwaysPrompt":false,"mandatory":false,"includeInDecoration":true,"disabled":false,"stopActionOnFail":true,"stopActionOnCancel":true,"showProgress":true},{"$class$":"KPTask_FromTheFuture","uid":"F","speed":9,"when":"NSDate(5.000000)"},{"$class$":"EngineTestIf","uid":"I","alwaysPrompt":false,"mandatory":false,"includeInDecoration":true,"disabled":false,"stopActionOnFail":true,"stopActionOnCancel":true,"showProgress":true,"blocks":[{"$class$":"KPTask_ControlFlowBlock","tasks":[{"$class$":"KPTask_Unknown","x":[1,2]},{"$class$":"KPTask_ControlFlowBlockEnd","uid":"E","alwaysPrompt":false,"mandatory":false,"includeInDecoration":true,"disabled":false,"stopActionOnFail":true,"stopActionOnCancel":true,"showProgress":true}],"uid":"B","tasksType":1,"disabled":false,"networkPreference":0,"priority":0,"includeInMenu":false,"hidden":false},{"$class$":"KPTask_FutureBlock","tasks":[]}]}],"uid":"main","tasksType":1,"disabled":false,"networkPreference":0,"priority":0,"includeInMenu":false})json";
    KPJSONSerializer serializer;
    Value loaded = serializer.deSerializeFromString(json);
    auto* workflow = loaded.as<KPTasks>();
    ASSERT_TRUE(workflow);
    ASSERT_EQ(workflow->tasks()->count(), 3u);
    auto* opaque = workflow->tasks()->at(1).as<KPOpaqueRecord>();
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->recordClassName(), "KPTask_FromTheFuture");
    EXPECT_TRUE(log.contains("KPTask_FromTheFuture"));
    EXPECT_EQ(serializer.serializeToString(loaded, false), String(json));

    // Kept records take no part in walks, counts or text.
    workflow->setAction(Dictionary::create().get());
    // Three tasks remain, A, the owner and the end of its block, although the workflow's own list
    // also holds the unknown record.
    auto flat = workflow->flattenedTasks();
    ASSERT_EQ(flat.size(), 3u);
    EXPECT_EQ(flat[0]->uid(), "A");
    EXPECT_EQ(flat[1]->uid(), "I");
    EXPECT_EQ(flat[2]->uid(), "E");
    EXPECT_EQ(workflow->deepTaskCount(), 3u);
    EXPECT_EQ(workflow->dslStatement(), "[\n    cropPhotos(),\n    _if(\"x\",\n    [\n    ])\n]");

    // A copy keeps them too, as independent records.
    RefPtr<Object> copy = workflow->clone();
    EXPECT_EQ(serializer.serializeToString(copy, false), String(json));
    auto* copiedRecord = static_cast<KPTasks*>(copy.get())->tasks()->at(1).as<KPOpaqueRecord>();
    ASSERT_TRUE(copiedRecord);
    EXPECT_NE(copiedRecord, opaque);
}

TEST(Workflow, EndTaskAndWorkflowBeingEdited)
{
    RefPtr<KPTask> fromThread;
    std::thread other([&] { fromThread = KPTask_ControlFlow::workflowEndTask(); });
    RefPtr<KPTask> here = KPTask_ControlFlow::workflowEndTask();
    // The thread writes fromThread, so it must be finished before the comparison reads it. The
    // call on this thread comes before the join, so the two may overlap.
    other.join();
    EXPECT_EQ(here.get(), fromThread.get());
    EXPECT_EQ(here->title(), "Workflow End");
    // The end task is a plain KPTask, not a block end marker.
    EXPECT_TRUE(here->isMemberOf(KPTask::staticClass()));

    // This is static state, so the check relies on earlier tests leaving nothing set, and the
    // reset below does the same for later ones.
    EXPECT_FALSE(KPTasks::workflowBeingEdited());
    auto workflow = make<KPTasks>();
    KPTasks::setWorkflowBeingEdited(workflow);
    EXPECT_EQ(KPTasks::workflowBeingEdited().get(), workflow.get());
    KPTasks::setWorkflowBeingEdited(nullptr);
    EXPECT_FALSE(KPTasks::workflowBeingEdited());
}

TEST(Workflow, ControlFlowAnswers)
{
    auto owner = make<KPTask_ControlFlow>();
    auto end = make<KPTask_ControlFlowBlockEnd>();
    auto start = make<KPTask_ControlFlowBlockStart>();
    EXPECT_TRUE(owner->isControlFlowTask());
    EXPECT_FALSE(owner->isLoopTask());
    EXPECT_FALSE(owner->supportsCondition());
    EXPECT_FALSE(owner->hasUI());
    EXPECT_FALSE(owner->shouldRenderInDetails());
    EXPECT_TRUE(owner->canMoveTask());
    EXPECT_FALSE(end->canMoveTask());
    EXPECT_FALSE(start->canMoveTask());
    // New tasks may go before an end marker, which is where a block adds them, but not before a
    // start marker, where they would fall outside the block's content.
    EXPECT_TRUE(end->canInsertNewTaskBefore());
    EXPECT_FALSE(start->canInsertNewTaskBefore());
    EXPECT_FALSE(end->includeInFavorites());
    EXPECT_FALSE(start->supportsCondition());
    EXPECT_EQ(end->defaultTitle(), "}");
    EXPECT_EQ(start->defaultTitle(), "{");
    EXPECT_EQ(end->taskFunctionName(), "blockEnd");
    EXPECT_EQ(start->taskFunctionName(), "blockStart");
    EXPECT_TRUE(end->isVoidTaskFunction());
    EXPECT_TRUE(start->isVoidTaskFunction());
    // An owner made directly has no blocks: asking for one gives null, and the stored form still
    // holds an empty "blocks" array instead of leaving the key out.
    EXPECT_FALSE(owner->blockAtIndex(0));
    EXPECT_EQ(owner->store({})->get("blocks"), Value(Array::create()));
}
