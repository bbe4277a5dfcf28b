#include "InteractionTestSupport.h"
#include "engine/KPVariableNames.h"
#include "tasks/interaction/KPTask_ChooseNumber.h"
#include "tasks/interaction/KPTask_EnterDate.h"
#include "tasks/interaction/KPTask_EnterText.h"
#include "tasks/interaction/KPTask_Message.h"
#include "tasks/interaction/KPTask_PopupMessage.h"
#include "tasks/interaction/KPTask_Rate.h"
#include "ui/ScriptedPresenter.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class NoPresenter : public FlowTest { };

} // namespace

// Where nothing can reach a person (a background run, or a process whose presenter shows nothing) no
// task waits: each ends as its kind does there.
TEST_F(NoPresenter, TasksThatAskEndAtOnce)
{
    struct Case {
        const char* name;
        std::function<RefPtr<KPTask>()> task;
        Value input;
        int64_t result;
        const char* postLog;
    };
    const Case cases[] = {
        { "Enter Text takes a given text", [] {
             auto task = make<KPTask_EnterText>();
             task->setLocalOutVariable("answer");
             return RefPtr<KPTask>(task);
         }, Value("World"), 0, nullptr },
        { "Enter Text without a text fails", [] { return RefPtr<KPTask>(make<KPTask_EnterText>()); }, Value(), 1, nullptr },
        { "Message is logged", [] {
             auto task = make<KPTask_Message>();
             task->setDefaultValue(Value("hi"));
             return RefPtr<KPTask>(task);
         }, Value(), 0, "MESSAGE('Flow Test'|'hi)'" },
        { "Message in columns is dropped", [] {
             auto task = make<KPTask_Message>();
             task->setDefaultValue(Value("a|b"));
             task->setColumnDelimiter("|");
             return RefPtr<KPTask>(task);
         }, Value(), 0, nullptr },
        { "Pop-up Message is logged", [] {
             auto task = make<KPTask_PopupMessage>();
             task->setDefaultValue(Value("saved"));
             return RefPtr<KPTask>(task);
         }, Value(), 0, "MESSAGE(''|'saved)'" },
        { "Enter Date without a date fails", [] { return RefPtr<KPTask>(make<KPTask_EnterDate>()); }, Value(), 1, nullptr },
        { "Rate without a rating fails", [] { return RefPtr<KPTask>(make<KPTask_Rate>()); }, Value(), 1, nullptr },
        { "Choose Number outside a Form fails", [] { return RefPtr<KPTask>(make<KPTask_ChooseNumber>()); }, Value(), 1,
            "MESSAGE(''|'This task can be executed only inside a Form task)'" },
    };
    for (bool background : { false, true }) {
        if (background)
            scripted();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (background ? " (background run)" : " (no presenter)"));
            RefPtr<KPTask> task = c.task();
            auto action = FlowTest::makeAction({ task });
            action->setEnableLog(true);
            Value performType = background ? Value(int64_t(4)) : Value();
            auto run = runWithVariables(action, { { "$current", c.input }, { "$actionPerformType", performType } });
            EXPECT_EQ(int64_t(run->outcome.result), c.result);
            if (c.result == 0 && c.input)
                EXPECT_EQ(run->variable("answer"), c.input);
            if (c.postLog)
                EXPECT_EQ(task->postLog(), String(c.postLog));
            else
                EXPECT_TRUE(task->postLog().isEmpty());
        }
        if (background)
            EXPECT_TRUE(scripted().presentedControllers().empty());
    }
}
