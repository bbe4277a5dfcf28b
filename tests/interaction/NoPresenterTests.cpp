/*
 * Runs the interaction tasks where no person can be reached and checks that each ends by itself
 * with a known result and log. One table of cases is run twice: first with no presenter installed,
 * then as a background run with a scripted presenter that must stay unused. A task ends with 0 if
 * it can do without an answer, through a given text, a default item or a message that needs no
 * reply, and with 1 otherwise.
 */
#include "InteractionTestSupport.h"
#include "engine/KPVariableNames.h"
#include "runtime/Array.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/interaction/KPTask_ChoiceAlert.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "tasks/interaction/KPTask_ChooseNumber.h"
#include "tasks/interaction/KPTask_EditList.h"
#include "tasks/interaction/KPTask_EnterDate.h"
#include "tasks/interaction/KPTask_EnterText.h"
#include "tasks/interaction/KPTask_Form.h"
#include "tasks/interaction/KPTask_Message.h"
#include "tasks/interaction/KPTask_PopupMessage.h"
#include "tasks/interaction/KPTask_Preview.h"
#include "tasks/interaction/KPTask_Rate.h"
#include "tasks/interaction/KPTask_TextToSpeech.h"
#include "tasks/interaction/KPTask_WebView.h"
#include "ui/ScriptedPresenter.h"
#include "utilities/KPChoice.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class NoPresenter : public FlowTest { };

// Two items, the second the default when asked for.
template<typename Choice>
RefPtr<KPTask> choiceOfTwo(bool secondIsDefault)
{
    // Both kinds of choice are told to prompt every time, so the cases differ only in whether
    // "Two" is marked as the default. With the mark the run ends with 0, without it there is no
    // selection to fall back on and it ends with 1.
    auto task = KPTask::newTask<Choice>(1);
    task->setAlwaysPrompt(true);
    task->setLocalOutVariable("answer");
    auto second = KPChoice::choiceWithName("Two", Value("2"));
    second->setIsDefault(secondIsDefault);
    task->setItems(Array::create({ Value(KPChoice::choiceWithName("One", Value("1"))), Value(second) }));
    return task;
}

} // namespace

// Where nothing can reach a person (a background run, or a process whose presenter shows nothing) no
// task waits: each ends as its kind does there.
TEST_F(NoPresenter, TasksThatAskEndAtOnce)
{
    // The task is a function that builds it, not a finished task, because the table is used in two
    // passes. The log is read from the task after its run, so each run needs a new one. A null
    // postLog means that the log must stay empty.
    struct Case {
        const char* name;
        std::function<RefPtr<KPTask>()> task;
        Value input;
        int64_t result;
        const char* postLog;
    };
    // Result 0 means the task could end without a person, 1 that it failed. Most failing cases
    // expect an empty log; Choose Number is the one that also logs its reason.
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
             // The text alone would be logged as in the case before. The column delimiter is what
             // changes the outcome: the run still ends with 0, but nothing is logged.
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
        { "Choice takes its default item", [] { return choiceOfTwo<KPTask_ChoiceV2>(true); }, Value(), 0, nullptr },
        { "Choice without a selection fails", [] { return choiceOfTwo<KPTask_ChoiceV2>(false); }, Value(), 1, nullptr },
        { "Choice - Alert without a selection fails", [] { return choiceOfTwo<KPTask_ChoiceAlert>(false); }, Value(), 1, nullptr },
        { "Edit List without a list fails", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_EditList>(1)); }, Value(), 1, nullptr },
        { "Preview fails", [] { return RefPtr<KPTask>(make<KPTask_Preview>()); }, Value("a note"), 1, nullptr },
        { "Text to Speech fails", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_TextToSpeech>(1)); }, Value("a note"), 1, nullptr },
        { "Web View fails", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_WebView>(1)); }, Value("https://example.org/"), 1, nullptr },
        { "Form with a field to fill fails", [] {
             auto form = KPTask::newTask<KPTask_Form>(1);
             // The Enter Text task goes into the form's first block, which gives the form a field
             // that somebody would have to fill.
             KPFlowSupport::prependTasks(*form->blockAtIndex(0), { make<KPTask_EnterText>() }, 0);
             return RefPtr<KPTask>(form);
         }, Value(), 1, nullptr },
        { "Choose Number outside a Form fails", [] { return RefPtr<KPTask>(make<KPTask_ChooseNumber>()); }, Value(), 1,
            "MESSAGE(''|'This task can be executed only inside a Form task)'" },
    };
    // The pass without a presenter must come first, since scripted() installs one and it would
    // still be there for the other pass.
    for (bool background : { false, true }) {
        if (background)
            scripted();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (background ? " (background run)" : " (no presenter)"));
            RefPtr<KPTask> task = c.task();
            auto action = FlowTest::makeAction({ task });
            // The log is part of what is compared below, so logging is switched on for each
            // action.
            action->setEnableLog(true);
            // The perform type is what marks the second pass as a background run. The first pass
            // hands over an empty value, so there only the lack of a presenter keeps the task from
            // asking.
            Value performType = background ? Value(int64_t(4)) : Value();
            auto run = runWithVariables(action, { { "$current", c.input }, { "$actionPerformType", performType } });
            EXPECT_EQ(int64_t(run->outcome.result), c.result);
            // This applies to the Enter Text case with "World": it is the one case with both an
            // input and result 0, and its input must arrive unchanged in "answer".
            if (c.result == 0 && c.input)
                EXPECT_EQ(run->variable("answer"), c.input);
            if (c.postLog)
                EXPECT_EQ(task->postLog(), String(c.postLog));
            else
                EXPECT_TRUE(task->postLog().isEmpty());
        }
        // In the background a presenter was there to be used, so an empty list shows that the
        // tasks did not even try to present a screen.
        if (background)
            EXPECT_TRUE(scripted().presentedControllers().empty());
    }
}
