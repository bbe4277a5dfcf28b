/*
 * Checks how the number, switch and text tasks behave as members of a form, mostly without showing
 * a form. A member first supplies its property descriptor groups, a KPForm is built from them,
 * then the member sets that form up and, on commit, writes its value to the run context. The tests
 * make these calls themselves in that order and read the result from the context's variables. A
 * member that already has its value may supply no groups, yet it still takes part in the commit.
 * One test runs members alone, where they have to fail.
 */
#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "runtime/Array.h"
#include "forms/KPPropertyEditor_Note.h"
#include "tasks/interaction/KPTask_ChooseNumber.h"
#include "tasks/interaction/KPTask_EnterText.h"
#include "tasks/interaction/KPTask_ToggleSwitch.h"
#include "ui/AlertController.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class FormMembers : public FlowTest {
public:
    // A run context for the members' form calls, holding the given input in "$current".
    static RefPtr<KPRuntimeActionContext> contextFor(const RefPtr<KPTask>& task, const Value& input)
    {
        auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
        // An empty input leaves "$current" unset, which is how the tests express that the member
        // has no value yet.
        if (input)
            context->setValueForVariable("$current", input);
        return context;
    }

    // The member's groups, set up and committed as a Form would without the person touching anything.
    template<typename Member>
    static RefPtr<Array> commitUntouched(Member& member, KPRuntimeActionContext& context)
    {
        RefPtr<Array> groups = member.formPropertyDescriptorGroupsForContext(context);
        // A member that asks for nothing returns null groups. It gets an empty form instead, so
        // that setup and commit still run and its value can pass through.
        auto form = KPForm::formWithPropertyDescriptors(groups ? *groups : *Array::create());
        member.setupForm(*form, context);
        member.formCommitted(*form, context);
        return groups;
    }
};

} // namespace

TEST_F(FormMembers, OutsideAFormTheyFailWithTheMessage)
{
    for (RefPtr<KPTask> task : { RefPtr<KPTask>(make<KPTask_ChooseNumber>()), RefPtr<KPTask>(make<KPTask_ToggleSwitch>()) }) {
        SCOPED_TRACE(task->className().utf8());
        // The tap is queued ahead of the run, because the run can end only once the error alert
        // has been closed.
        scripted().tapActionWithTitle("OK");
        auto run = runWithVariables(FlowTest::makeAction({ task }), {});
        // Result 1 stands for failure and is distinct from 2, which a cancelled prompt gives.
        EXPECT_EQ(int64_t(run->outcome.result), 1);
        auto alert = scripted().lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), String("Error"));
        EXPECT_EQ(alert->message(), String("This task can be executed only inside a Form task"));
    }
}

TEST_F(FormMembers, ChooseNumberGivesAStepperUnlessItHasAValue)
{
    auto task = make<KPTask_ChooseNumber>();
    task->initializeNewTask(1);
    task->setLocalOutVariable("n");
    auto context = contextFor(task, Value());
    RefPtr<Array> groups = commitUntouched(*task, *context);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->count(), 1u);
    auto* group = groups->at(0).as<KPPropertyDescriptorGroup>();
    ASSERT_TRUE(group);
    auto* field = group->propertyDescriptors()->at(0).as<KPPropertyDescriptor>();
    ASSERT_TRUE(field);
    // The field carries the task's own key as its name. That key is what lets a member's field be
    // found again among those of other members.
    EXPECT_EQ(field->name(), task->fieldKey());
    EXPECT_TRUE(field->name().startsWith("number-"));
    EXPECT_FALSE(field->mandatory());
    auto* stepper = dynamic_cast<KPPropertyEditor_Stepper*>(field->propertyEditor().get());
    ASSERT_TRUE(stepper);
    EXPECT_EQ(stepper->minValue().doubleValue(), 1);
    EXPECT_EQ(stepper->maxValue().doubleValue(), 100);
    EXPECT_EQ(stepper->stepValue().doubleValue(), 1);
    // Untouched, the minimum is the answer.
    EXPECT_EQ(context->valueForVariable("n").doubleValue(), 1);
    EXPECT_EQ(context->valueForVariable("$current").doubleValue(), 1);

    // With a value and no prompting: no field, but the value still passes through.
    task->setAlwaysPrompt(false);
    // The value is given as the string "7" and must come out as the same string: passing through
    // does not turn it into a number.
    auto given = contextFor(task, Value("7"));
    EXPECT_FALSE(commitUntouched(*task, *given));
    EXPECT_EQ(given->valueForVariable("n"), Value("7"));
    // After the commit the task no longer holds the run context it was given.
    EXPECT_FALSE(task->runtimeContext());
}

TEST_F(FormMembers, BinaryChoiceIsAlwaysAMandatorySwitch)
{
    auto task = make<KPTask_ToggleSwitch>();
    task->setLocalOutVariable("flag");
    task->setFormGroup("Options");
    // Unlike the number task with prompting off, the switch supplies its field even though it has
    // an input. Untouched, it gives that input back.
    auto context = contextFor(task, Value(true));
    RefPtr<Array> groups = commitUntouched(*task, *context);
    ASSERT_TRUE(groups);
    auto* group = groups->at(0).as<KPPropertyDescriptorGroup>();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->displayName(), String("Options"));
    auto* field = group->propertyDescriptors()->at(0).as<KPPropertyDescriptor>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->mandatory());
    EXPECT_TRUE(field->name().startsWith("boolChoice-"));
    EXPECT_EQ(context->valueForVariable("flag"), Value(true));

    // Of these texts only "YES" and "1" count as true. The word "true" does not, so a default
    // written that way leaves the switch off.
    const std::pair<const char*, bool> defaults[] = { { "YES", true }, { "1", true }, { "true", false }, { "no", false } };
    for (const auto& [text, flag] : defaults) {
        task->setDefaultValue(Value(text));
        EXPECT_EQ(task->defaultValueAsBool(), flag) << text;
    }
    task->setDefaultValue(Value("YES"));
    EXPECT_NE(task->description().find("Yes"), -1) << task->description().utf8();
}

TEST_F(FormMembers, EnterTextGivesASecureLineOrANote)
{
    // The field flag tells whether the member supplies any groups, and note whether its editor is
    // a KPPropertyEditor_Note and not the plain text editor.
    struct Case {
        const char* name;
        bool secure;
        bool alwaysPrompt;
        Value input;
        bool field;
        bool note;
    };
    // A field is left out only when a text is given and prompting is off. The last case has
    // prompting off too, but with no text to pass on it must still ask.
    const Case cases[] = {
        { "a note for plain text", false, true, Value("given"), true, true },
        { "a secure line", true, true, Value(), true, false },
        { "a given text and no prompting: no field", false, false, Value("given"), false, false },
        { "no text: a field even without prompting", false, false, Value(), true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = make<KPTask_EnterText>();
        task->setLocalOutVariable("text");
        task->setSecure(c.secure);
        task->setAlwaysPrompt(c.alwaysPrompt);
        task->setNoValueMessage("Tell me, $(who)");
        auto context = contextFor(task, c.input);
        RefPtr<Array> groups = task->formPropertyDescriptorGroupsForContext(*context);
        EXPECT_EQ(bool(groups), c.field);
        auto form = KPForm::formWithPropertyDescriptors(groups ? *groups : *Array::create());
        task->setupForm(*form, *context);
        task->formCommitted(*form, *context);
        // Nobody edits the form, so the output equals the input in every case: "given" where there
        // was a text, and empty where there was none.
        EXPECT_EQ(context->valueForVariable("text"), c.input);
        if (!groups)
            continue;
        auto* field = groups->at(0).as<KPPropertyDescriptorGroup>()->propertyDescriptors()->at(0).as<KPPropertyDescriptor>();
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->name().startsWith("text-"));
        auto* editor = dynamic_cast<KPPropertyEditor_Text*>(field->propertyEditor().get());
        ASSERT_TRUE(editor);
        // The cast to KPPropertyEditor_Text above succeeds for both kinds of editor, so this
        // second cast is what tells a note from a secure line.
        EXPECT_EQ(bool(dynamic_cast<KPPropertyEditor_Note*>(editor)), c.note);
        EXPECT_EQ(editor->secure(), c.secure);
        // The form has no run to expand the message in: it is shown as written.
        String error;
        // An empty value is refused: the check returns false and puts the message into error.
        EXPECT_FALSE(editor->checkPropertyValue(*field, Value(form), Value(""), error));
        EXPECT_EQ(error, String("Tell me, $(who)"));
    }
}
