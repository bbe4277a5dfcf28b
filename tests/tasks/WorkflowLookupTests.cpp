// Finding the workflow that holds a task, the names workflows show, and their bindings.

#include "engine/KPLocalActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "support/TestSupport.h"
#include "tasks/flow/KPTask_ControlFlow.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Builds one action with three workflows. The main one holds "first" and a control flow whose
// block holds "nested"; the installation and menu workflows hold one task each.
class WorkflowLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORVEX_HOME", m_root.path().c_str(), 1);
        KPSystemActionContext::reset();
        owner = make<KPTask_ControlFlow>();
        owner->setBlocks(Array::create({ KPTask_ControlFlowBlock::createWithTasks({ nested }) }));
        main = KPTasks::tasksWithTaskArray({ first, owner });
        installation = KPTasks::tasksWithTaskArray({ installing });
        installation->setTasksType(4);
        menu = KPTasks::tasksWithTaskArray({ inMenu });
        menu->setTasksType(16);
        menu->setUid("M");
        action = KPAction::actionWithUid("A", "Action", nullptr, -1, installation, main, nullptr);
        action->addWorkflow(menu);
        // The back link is set by hand on each workflow. Expanding a name needs it to reach the
        // action's variables, and the binding check needs it to reach the family. The fixture's
        // own reference keeps the action alive meanwhile.
        for (const auto& workflow : { main, installation, menu })
            workflow->setAction(action.get());
    }
    void TearDown() override
    {
        KPSystemActionContext::reset();
        unsetenv("ORVEX_HOME");
    }

    RefPtr<KPTask> first = make<KPTask>();
    RefPtr<KPTask> nested = make<KPTask>();
    RefPtr<KPTask> installing = make<KPTask>();
    RefPtr<KPTask> inMenu = make<KPTask>();
    RefPtr<KPTask_ControlFlow> owner;
    RefPtr<KPTasks> main;
    RefPtr<KPTasks> installation;
    RefPtr<KPTasks> menu;
    RefPtr<KPAction> action;

private:
    OrvexTest::TemporaryDirectory m_root;
};

} // namespace

TEST_F(WorkflowLookup, RootAndHoldingLists)
{
    EXPECT_EQ(KPTasks::rootTasksForTask(*first), main);
    // The root lookup climbs from the block through the control flow to the main workflow, whereas
    // tasksForTask stops at the list that directly holds the task, here the block.
    EXPECT_EQ(KPTasks::rootTasksForTask(*nested), main);
    EXPECT_EQ(KPTasks::rootTasksForTask(*installing), installation);
    EXPECT_EQ(KPTasks::rootTasksForTask(*inMenu), menu);
    EXPECT_EQ(KPTasks::tasksForTask(*first), main);
    EXPECT_EQ(KPTasks::tasksForTask(*nested), owner->blockAtIndex(0));
    EXPECT_FALSE(KPTasks::rootTasksForTask(*make<KPTask>()));

    // The fixture still owns the task after this, so the lookup must fail because the link is gone
    // and not because the task is.
    main->removeTask(first);
    EXPECT_FALSE(KPTasks::rootTasksForTask(*first));
}

TEST_F(WorkflowLookup, ExpandedNamesAndBindings)
{
    EXPECT_EQ(main->expandedDisplayName(), "Main Workflow");
    // A name that expands to nothing falls back to the name for the workflow's type.
    main->setDisplayName("$(unset)");
    EXPECT_EQ(main->expandedDisplayName(), "Main Workflow");
    action->actionContext()->setValueForVariable("a:who", "Ann");
    main->setDisplayName("For $(a:who)");
    EXPECT_EQ(main->expandedDisplayName(), "For Ann");
    EXPECT_EQ(menu->expandedDisplayName(), "Menu/Utility Workflow");
    auto unknownType = make<KPTasks>();
    // No name belongs to this type, so the result is null, not an empty string.
    unknownType->setTasksType(64);
    EXPECT_TRUE(unknownType->expandedDisplayName().isNull());

    // Both the variable and the family must match. While the action has no family, only an empty
    // one fits; once it is "Games", "Games" fits and the empty one no longer does.
    menu->setBoundVariables(Array::create({ "f:count", "s:clipboard" }));
    EXPECT_TRUE(menu->isBoundToVariable("f:count", {}));
    EXPECT_FALSE(menu->isBoundToVariable("f:other", {}));
    EXPECT_FALSE(menu->isBoundToVariable("f:count", "Games"));
    action->setFamily("Games");
    EXPECT_TRUE(menu->isBoundToVariable("f:count", "Games"));
    EXPECT_FALSE(menu->isBoundToVariable("f:count", {}));
}
