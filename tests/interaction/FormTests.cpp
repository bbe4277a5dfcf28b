/*
 * Runs whole KPTask_Form actions against the scripted presenter and checks the one screen that
 * stands in for all member tasks. The enabled members in the form's block supply the fields, the
 * editor shows them in sections, and saving lets every such member commit its value in block
 * order. Cancelling writes nothing and stops the action, and a missing mandatory value keeps the
 * screen open. Callbacks queued with answerScreen act as the person at the screen, so they are
 * registered before the run starts. Marker tasks placed after the form show whether the run went
 * on.
 */
#include "InteractionTestSupport.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "runtime/Array.h"
#include "support/ScreenLookup.h"
#include "tasks/flow/KPFlowSupport.h"
#include "tasks/flow/KPTask_ControlFlowBlock.h"
#include "tasks/flow/KPTask_ControlFlowBlockEnd.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/interaction/KPTask_ChoiceActionSheet.h"
#include "tasks/interaction/KPTask_ChoiceAlert.h"
#include "tasks/interaction/KPTask_ChoiceFiles.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "tasks/interaction/KPTask_ChooseNumber.h"
#include "tasks/interaction/KPTask_EnterDate.h"
#include "tasks/interaction/KPTask_EnterText.h"
#include "tasks/interaction/KPTask_Form.h"
#include "tasks/interaction/KPTask_Message.h"
#include "tasks/interaction/KPTask_ToggleSwitch.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDriver.h"
#include "ui/Window.h"
#include "utilities/KPChoice.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class FormTask : public FlowTest {
public:
    // A new form already has one block that holds its end marker. Inserting at index 0 puts the
    // members in front of that marker and keeps their given order.
    static RefPtr<KPTask_Form> formWith(const std::vector<RefPtr<KPTask>>& members)
    {
        auto form = KPTask::newTask<KPTask_Form>(1);
        KPFlowSupport::prependTasks(*form->blockAtIndex(0), members, 0);
        return form;
    }

    static RefPtr<KPTask_EnterText> enterText(const char* output, const char* group)
    {
        auto task = make<KPTask_EnterText>();
        task->setTitle("Name");
        task->setLocalOutVariable(output);
        task->setFormGroup(group);
        return task;
    }

    // The tests rely on a number task made this way giving 1, its minimum, when nobody touches the
    // stepper.
    static RefPtr<KPTask_ChooseNumber> chooseNumber(const char* output, const char* group)
    {
        auto task = KPTask::newTask<KPTask_ChooseNumber>(1);
        task->setLocalOutVariable(output);
        task->setFormGroup(group);
        return task;
    }

    // Looks for the form editor within the presented controller; the callbacks use it to reach the
    // editor's form, title and save action.
    static KPDynamicFormEditor* editorIn(ViewController& presented) { return screenIn<KPDynamicFormEditor>(presented); }

    // Section titles with their field names, as the screen shows them.
    static std::vector<std::pair<String, std::vector<String>>> sections(KPDynamicFormEditor& editor)
    {
        std::vector<std::pair<String, std::vector<String>>> shown;
        for (const Value& element : *editor.visiblePropertyDescriptors()) {
            auto* group = element.as<KPPropertyDescriptorGroup>();
            std::vector<String> names;
            for (const Value& field : *group->propertyDescriptors())
                names.push_back(field.as<KPPropertyDescriptor>()->name());
            shown.emplace_back(group->displayName(), names);
        }
        return shown;
    }
};

} // namespace

TEST_F(FormTask, OneScreenForAllMembersCommittedInBlockOrder)
{
    // A marked task adds its name to the trace when it is performed, so the trace records which
    // parts of the action actually ran.
    FlowTrace trace;
    auto name = enterText("name", "Who");
    auto count = chooseNumber("count", "");
    auto flag = make<KPTask_ToggleSwitch>();
    flag->setLocalOutVariable("flag");
    flag->setFormGroup("Who");
    // A disabled member is put between the others to show that it adds no field, writes no output
    // and does not disturb its neighbours.
    auto skipped = make<KPTask_EnterDate>();
    skipped->setLocalOutVariable("when");
    skipped->setDisabled(true);
    // The two "Who" members are deliberately not next to each other, so that the test can tell
    // grouping by name from mere block order.
    auto form = formWith({ name, count, skipped, flag });
    form->setTitle("Sign up");

    auto& presenter = scripted();
    std::vector<std::pair<String, std::vector<String>>> shown;
    String title;
    // This runs in the middle of the action, while the form is on screen. The title and the
    // sections are copied into locals because the form is gone by the time the run returns.
    presenter.answerScreen([&](ViewController& presented) {
        auto* editor = editorIn(presented);
        ASSERT_TRUE(editor);
        title = editor->title();
        shown = sections(*editor);
        // A field is found through the key of the member it belongs to, which keeps the test
        // independent of where the field is shown.
        KPPropertyDescriptor* field = editor->form()->propertyDescriptorByName(name->fieldKey());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->displayName(), name->displayTitle());
        // Only the name and the switch are set. The number stays untouched on purpose, so that its
        // output comes from the stepper alone.
        editor->setPropertyValue(*field, Value("Ada"));
        editor->setPropertyValue(*editor->form()->propertyDescriptorByName(flag->fieldKey()), Value(true));
        // Saving commits the members and closes the screen; without it the run would go on
        // waiting.
        editor->doSave();
    });
    auto run = runWithVariables(FlowTest::makeAction({ form, trace.mark("after") }), {});

    EXPECT_EQ(run->outcome.result, KPTaskResult::Success);
    EXPECT_TRUE(presenter.failures().empty());
    EXPECT_EQ(title, String("Sign up"));
    // The switch joins the first "Who" section; the unnamed group stays apart; the disabled date is absent.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, String("Who"));
    EXPECT_EQ(shown[0].second, (std::vector<String> { name->fieldKey(), flag->fieldKey() }));
    EXPECT_EQ(shown[1].second, (std::vector<String> { count->fieldKey() }));

    EXPECT_EQ(run->variable("name"), Value("Ada"));
    EXPECT_EQ(run->variable("count").doubleValue(), 1) << "an untouched stepper gives its minimum";
    EXPECT_EQ(run->variable("flag"), Value(true));
    // The disabled date was never asked for, so its variable does not exist after the run.
    EXPECT_FALSE(run->variable("when"));
    // Members commit in block order, so "$current" is the last one's value.
    EXPECT_EQ(run->variable("$current"), Value(true));
    // The run went on after the block without performing a member (Choose Number alone would fail).
    EXPECT_EQ(*trace, (std::vector<String> { "after" }));
    // The task lets go of its form and its member list when the run ends, so a later run starts
    // without leftovers.
    EXPECT_FALSE(form->form());
    EXPECT_TRUE(form->tasks().empty());
}

TEST_F(FormTask, CancellingWritesNothingAndGivesTwo)
{
    FlowTrace trace;
    auto name = enterText("name", "");
    auto& presenter = scripted();
    presenter.answerScreen([&](ViewController& presented) {
        auto* editor = editorIn(presented);
        ASSERT_TRUE(editor);
        // A value is entered before cancelling. Otherwise the missing output would only show that
        // nothing had been typed, not that cancelling drops what was.
        editor->setPropertyValue(*editor->form()->propertyDescriptorByName(name->fieldKey()), Value("Ada"));
        // As a person would: the screen's own Cancel.
        presenter.window()->update();
        // The driver finds controls by the labels in the window, which is updated just before so
        // that it holds the new screen.
        ScreenDriver driver(presenter.window());
        // Finding "Save" first confirms that the form's screen is showing before its "Cancel" is
        // tapped.
        ASSERT_TRUE(driver.findByLabel("Save"));
        EXPECT_TRUE(driver.tapLabel("Cancel"));
    });
    auto run = runWithVariables(FlowTest::makeAction({ formWith({ name }), trace.mark("after") }), {});
    EXPECT_EQ(run->outcome.result, KPTaskResult::Cancelled);
    EXPECT_FALSE(run->variable("name"));
    // Cancelling ends the whole action, so the task after the form is not performed.
    EXPECT_TRUE((*trace).empty());
    // Each presented controller must also have been dismissed; nothing may stay on screen after a
    // cancel.
    EXPECT_EQ(presenter.dismissedControllers().size(), presenter.presentedControllers().size());
}

TEST_F(FormTask, MembersWithValuesAskNothing)
{
    auto& presenter = scripted();
    // The numberAsks flag adds a second member that needs a field, shown says whether a screen
    // must appear, and text is the expected output of the quiet member.
    struct Case {
        const char* name;
        bool numberAsks;
        bool shown;
        Value text;
    };
    // A member that has its value gives no field; it still passes that value on when another asks.
    const Case cases[] = {
        { "nobody asks: no screen, no output", false, false, Value() },
        { "one asks: the quiet member commits its input", true, true, Value("given") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowTrace trace;
        auto text = enterText("text", "");
        // With prompting off and "given" in "$current", this member has its value and supplies no
        // field.
        text->setAlwaysPrompt(false);
        std::vector<RefPtr<KPTask>> members { text };
        if (c.numberAsks)
            members.push_back(chooseNumber("count", ""));
        size_t before = presenter.presentedControllers().size();
        // A callback is queued only where a screen is expected, since one that is never used would
        // stay pending in the presenter shared by both cases.
        if (c.shown)
            presenter.answerScreen([](ViewController& presented) { editorIn(presented)->doSave(); });
        auto run = runWithVariables(FlowTest::makeAction({ formWith(members), trace.mark("after") }), { { "$current", Value("given") } });
        EXPECT_EQ(run->outcome.result, KPTaskResult::Success);
        EXPECT_EQ(presenter.presentedControllers().size() > before, c.shown);
        EXPECT_EQ(run->variable("text"), c.text);
        EXPECT_EQ(*trace, (std::vector<String> { "after" }));
        // Without a commit, "$current" passes through the form unchanged. In the other case the
        // number commits last, so the variable no longer holds the input.
        if (!c.shown)
            EXPECT_EQ(run->variable("$current"), Value("given"));
    }
}

TEST_F(FormTask, BlockTakesMembersThatAreNotExcluded)
{
    // A new form starts with exactly one block, which contains nothing but its end marker and
    // points back to the form as its parent.
    auto form = KPTask::newTask<KPTask_Form>(1);
    ASSERT_EQ(form->blocks()->count(), 1u);
    auto block = form->blockAtIndex(0);
    ASSERT_EQ(block->tasks()->count(), 1u);
    EXPECT_TRUE(block->tasks()->at(0).as<KPTask_ControlFlowBlockEnd>());
    EXPECT_EQ(block->parentTask(), form.get());

    // The flag is the expected answer for adding a task of that class as well as for moving an
    // existing one; both questions must agree. Being an interaction task is not enough: the alert,
    // action sheet and file variants are refused, as are a message and a nested If.
    const std::pair<RefPtr<KPTask>, bool> cases[] = {
        { make<KPTask_ChoiceV2>(), true },
        { make<KPTask_EnterText>(), true },
        { make<KPTask_EnterDate>(), true },
        { make<KPTask_ChooseNumber>(), true },
        { make<KPTask_ToggleSwitch>(), true },
        { make<KPTask_ChoiceAlert>(), false },
        { make<KPTask_ChoiceActionSheet>(), false },
        { make<KPTask_ChoiceFiles>(), false },
        { make<KPTask_Message>(), false },
        { KPTask::newTask<KPTask_If>(1), false },
    };
    for (const auto& [task, accepted] : cases) {
        SCOPED_TRACE(task->className().utf8());
        EXPECT_EQ(form->canAddTaskWithClass(task->classInfo(), block.get()), accepted);
        EXPECT_EQ(form->canMoveTask(task.get(), block.get()), accepted);
    }

    EXPECT_TRUE(form->isVoidTaskFunction());
    EXPECT_TRUE(form->isParameterLessTaskFunction());
    EXPECT_FALSE(form->takesInput());
    EXPECT_EQ(form->attributedDescription()->string(), String("Show form with several data entry tasks"));
    EXPECT_TRUE(form->dslStatementWithIndentLevel(0).startsWith("Form(")) << form->dslStatementWithIndentLevel(0).utf8();
}

TEST_F(FormTask, AnExcludedVariantInTheBlockIsStillAMember)
{
    // This class is refused by canAddTaskWithClass, but formWith does not ask it and places the
    // task in the block directly. Once there, the task must supply a field like any other member.
    auto alert = KPTask::newTask<KPTask_ChoiceAlert>(1);
    alert->setLocalOutVariable("picked");
    alert->setAlwaysPrompt(true);
    alert->setItems(Array::create({ Value(KPChoice::choiceWithName("One", Value("1"))) }));
    auto& presenter = scripted();
    bool asked = false;
    presenter.answerScreen([&](ViewController& presented) {
        auto* editor = editorIn(presented);
        ASSERT_TRUE(editor);
        // The variable starts as false, so the test also fails if the callback never runs. The
        // name is composed by the task itself from the prefix "choice".
        asked = editor->form()->propertyDescriptorByName(alert->composeUniquePropertyName("choice"));
        // Only the presence of the field matters here, so the screen is closed without giving a
        // value.
        editor->cancel();
    });
    auto run = runWithVariables(FlowTest::makeAction({ formWith({ alert }) }), {});
    EXPECT_TRUE(asked);
    EXPECT_EQ(run->outcome.result, KPTaskResult::Cancelled);
}

TEST_F(FormTask, AMissingMandatoryValueKeepsTheFormOpen)
{
    auto name = enterText("name", "");
    name->setMandatory(true);
    auto& presenter = scripted();
    // The reference is kept outside the callback because the same editor is used again after its
    // first save has been refused.
    RefPtr<KPDynamicFormEditor> editor;
    presenter.answerScreen([&](ViewController& presented) {
        editor = editorIn(presented);
        ASSERT_TRUE(editor);
        editor->doSave();
    });
    // Queued for the error alert that the refused save brings up.
    presenter.tapActionWithTitle("OK");
    // The action is started and not run to its end, since the first save must leave it waiting.
    auto run = startWithVariables(FlowTest::makeAction({ formWith({ name }) }), {});
    // Both conditions are needed: the queued answers must have been used up, and the alert must
    // have appeared, before the open form can be judged.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return presenter.pendingAnswerCount() == 0 && presenter.lastAlert(); }));
    auto alert = presenter.lastAlert();
    EXPECT_EQ(alert->title(), String("Error"));
    EXPECT_NE(alert->message().find("should be specified"), -1) << alert->message().utf8();
    EXPECT_FALSE(run->finished());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->form()) << "the screen stays open";

    // The second attempt uses the same field on the same screen. With "Ada" filled in the
    // mandatory check passes, and the save lets the run finish.
    editor->setPropertyValue(*editor->form()->propertyDescriptorByName(name->fieldKey()), Value("Ada"));
    editor->doSave();
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(run->result().outcome.result, KPTaskResult::Success);
    EXPECT_EQ(run->result().variable("name"), Value("Ada"));
}
