// The editing side of the flow tasks that name workflows and pass them arguments (Call Workflow, Launch
// Action, Siri Result) and of Set Variables' statements: each task's form in the form screen, pushed
// above the host's action editor, with the side buttons, the "Workflows" chooser, the "Fix" menu of the
// argument list and the named-value editor the list opens.
#include "EditorsTestSupport.h"
#include "engine/KPActionEditorContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPProgress.h"
#include "engine/KPTasks.h"
#include "forms/KPDynamicFormEditor.h"
#include "forms/KPDynamicFormEditor_EmbeddedList.h"
#include "forms/KPDynamicFormEditor_Text.h"
#include "forms/KPForm.h"
#include "forms/KPHelpHost.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "tasks/flow/KPNamedValueListEditing.h"
#include "tasks/flow/KPTask_CallWorkflow.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "tasks/flow/KPTask_LaunchAction.h"
#include "tasks/flow/KPTask_ReturnToSiri.h"
#include "ui/AlertController.h"
#include "ui/Label.h"
#include "ui/ProgressOverlay.h"
#include "ui/ScreenDriver.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "utilities/KPNamedValue.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

// The host's action editor, under the task's form: it names the action being edited and offers help.
class WorkflowEditingHost final : public ViewController, public KPActionEditorContext, public KPHelpHost {
    // The form reaches this host through the two interfaces it inherits: one answers which action
    // is being edited, the other takes requests for help. The three change notices have empty
    // bodies, since no test here looks at icons or at the background setting.
    ORVEX_OBJECT(WorkflowEditingHost, ViewController)
public:
    // Answers whatever the running test has put in `edited`, null until then. The host is pushed
    // in SetUp, before a test has built its action, so the action is read at each call and not
    // fixed when the host is made.
    RefPtr<KPAction> action() const override { return edited; }
    void updateActionIcon(const RefPtr<KPActionIcon>&) override { }
    void changeActionIconSize(int64_t) override { }
    void changeBackgroundWorkflowEnabled(bool) override { }
    void showHelp() override { ++helpShown; }

    RefPtr<KPAction> edited;
    // Only ever grows, and one host serves all four cases of the argument entries test, so that
    // test compares the count before and after a request instead of expecting a fixed number.
    int helpShown { 0 };
};

RefPtr<KPNamedValue> entry(const char* name, const char* value)
{
    return KPNamedValue::valueWithName(name, value);
}

// Keeps the order of the pairs. The tests compare whole name lists, so the order given here shows
// up in their expectations.
RefPtr<Array> entries(std::vector<std::pair<const char*, const char*>> pairs)
{
    auto list = Array::create();
    for (const auto& [name, value] : pairs)
        list->append(Value(entry(name, value)));
    return list;
}

// The display name is derived from the uid: "menu-1" becomes "Workflow menu-1", the label the
// tests later tap in the chooser. The tests pass type 16 for a menu workflow, 8 for a background
// one and 128 for a widget one.
RefPtr<KPTasks> workflowOf(const char* uid, int64_t type, std::vector<RefPtr<KPTask>> tasks = {})
{
    auto workflow = KPTasks::tasksWithTaskArray(tasks);
    workflow->setTasksType(type);
    workflow->setUid(uid);
    workflow->setDisplayName(String("Workflow ") + uid);
    return workflow;
}

// A marker: placed in one workflow only, its variable name tells from which workflow an editor
// took the variables it offers.
RefPtr<KPTask_InitVariables> setting(const char* name)
{
    auto task = KPTask::newTask<KPTask_InitVariables>(1);
    task->setStatements(entries({ { name, "1" } }));
    return task;
}

// A value that is not a list gives an empty result, the same as an empty list. An item that is not
// a named value is shown by its description, so a wrong item appears in the failure message
// instead of being dropped.
std::vector<String> namesOf(const Value& list)
{
    std::vector<String> names;
    if (auto* array = list.asArray()) {
        for (const Value& item : *array)
            names.push_back(item.as<KPNamedValue>() ? item.as<KPNamedValue>()->name() : item.description());
    }
    return names;
}

} // namespace

ORVEX_DEFINE_CLASS(WorkflowEditingHost, b.conforms(KPActionEditorContext::protocolName); b.conforms(KPHelpHost::protocolName))

class WorkflowEditing : public EditorTest {
protected:
    // The host goes on the stack before any form, so each form a test pushes lies directly above
    // it and back() returns to it.
    void SetUp() override
    {
        EditorTest::SetUp();
        host = make<WorkflowEditingHost>();
        push(host);
    }
    // The workflow being edited is static state of KPTasks and would carry over into the next
    // test. It is cleared here as well because a failed ASSERT leaves a test before the test's own
    // reset.
    void TearDown() override
    {
        KPTasks::setWorkflowBeingEdited(nullptr);
        EditorTest::TearDown();
    }

    // The task's form, filled from the task, pushed over the host as its editor pushes it.
    void editInForm(KPTask& task)
    {
        // Each value is read from the task through the descriptor's own property editor and stored
        // under the descriptor's name. That name is also what row() and recorded() look things up
        // by, so the tests use property names throughout.
        auto shown = KPForm::formWithPropertyDescriptors(*task.propertyDescriptors());
        for (const Value& group : *shown->propertyDescriptorGroups()) {
            for (const Value& item : *group.as<KPPropertyDescriptorGroup>()->propertyDescriptors()) {
                auto* descriptor = item.as<KPPropertyDescriptor>();
                Value(shown).setValueForKey(descriptor->propertyEditor()->propertyValue(*descriptor, Value(&task)), descriptor->name());
            }
        }
        // Replaces the form of an earlier call. row() and recorded() look only at the latest one,
        // so a test that edits several tasks in turn calls back() before it comes here again.
        form = KPDynamicFormEditor::newInstance();
        form->setForm(shown);
        push(form);
        presenter->window()->update();
    }
    ScreenDriver driver()
    {
        // The window is updated first so that a tap is aimed at the screen as the previous step
        // left it. Take a new driver for each tap instead of keeping one.
        presenter->window()->update();
        return ScreenDriver(presenter->window());
    }
    // The row of the property, scrolled into view.
    template<typename Row> Row& row(const char* name)
    {
        // A name without a row fails the test here and prints the name, which tells a missing
        // property from a row of another kind, reported by the second check.
        auto path = form->indexPathForPropertyName(name);
        EXPECT_TRUE(path) << name;
        // The scroll and the window update come before the cell is asked for, because a table need
        // not have a cell for a row that is off screen.
        form->tableView().scrollToRowAtIndexPath(path.value_or(IndexPath {}), TableView::ScrollPosition::Top);
        presenter->window()->update();
        auto* typed = dynamic_cast<Row*>(form->tableView().cellForRowAtIndexPath(path.value_or(IndexPath {})).get());
        EXPECT_TRUE(typed) << name;
        return *typed;
    }
    Value recorded(const char* name)
    {
        // An explicit null is turned into an empty value, so the tests need not tell a property
        // set to null from one that holds nothing.
        Value value = form->properties()->get(name);
        return value.isNull() ? Value() : value;
    }
    // Picks a command of the list's "Fix" menu as a person does: the menu button, then the sheet.
    void fix(const char* listProperty, const char* command)
    {
        // The ASSERTs leave only this helper, not the test that called it: after a failure the
        // caller goes on to its own expectations, so the first failure reported is the one to
        // read.
        auto& list = row<KPDynamicFormEditor_EmbeddedList>(listProperty);
        ASSERT_FALSE(list.menuButton().isHidden());
        ASSERT_TRUE(driver().tap(list.menuButton()));
        // Lets the sheet come up before its title is read and a command is chosen.
        drain();
        EXPECT_EQ(lastAlertTitle(), String("Fix"));
        ASSERT_TRUE(answerAlert(command));
    }
    // The progress display's pop-up text, once it has gone again (it stands over the screen until then).
    String popupText()
    {
        // The text has to be read before settle(3), which gives the display time to go. The result
        // is empty when there is no display or it is hidden, so a fix that reports nothing fails
        // the comparison with a message.
        RefPtr<ProgressOverlay> overlay = KPProgress::sharedInstance()->progressHUD();
        String text = overlay && !overlay->isHidden() ? overlay->label().text() : String();
        settle(3);
        return text;
    }
    // Null when the top screen is anything else, so a test's check of chooser() also proves that
    // the tap opened one.
    RefPtr<KPChooserView> chooser() { return RefPtr<KPChooserView>(dynamic_cast<KPChooserView*>(top().get())); }
    std::vector<String> chooserNames()
    {
        // The names come from the items and the delegate, not from cells on screen, so rows
        // scrolled out of view are counted too. Without a chooser or items the list is empty.
        std::vector<String> names;
        RefPtr<KPChooserView> shown = chooser();
        for (size_t row = 0; shown && shown->items() && row < shown->items()->count(); ++row)
            names.push_back(shown->chooserViewDelegate()->itemName(shown->items()->at(row), *shown));
        return names;
    }

    RefPtr<WorkflowEditingHost> host;
    RefPtr<KPDynamicFormEditor> form;
};

TEST_F(WorkflowEditing, CallWorkflowChoosesAWorkflowOfTheEditedActionAndFixesItsArguments)
{
    auto call = KPTask::newTask<KPTask_CallWorkflow>(1);
    auto action = KPAction::actionWithUid("7E7C2A94-5D9B-4C55-8E1C-0B6F7D0B7A10", "Edited", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ call }), nullptr);
    action->runtimeTasks()->setUid("main");
    auto menu = workflowOf("menu-1", 16);
    // The "::Number" ending is part of the entry's name here and has to survive every step: the
    // expectations below compare "count::Number" whole.
    menu->setArguments(entries({ { "count::Number", "1" }, { "label", "" } }));
    // The background workflow "bg" is there to be left out. Without it the chooser test could not
    // tell a filtered list from a complete one.
    action->setWorkflows(Array::create({ Value(menu), Value(workflowOf("bg", 8)), Value(workflowOf("w", 128)) }));
    host->edited = action;
    editInForm(*call);

    // The UID button, showing the bundle's "add" image, lists the main, menu and widget workflows; a tap
    // fills the three rows.
    EXPECT_TRUE(row<KPDynamicFormEditor_Text>("workflowUID").button().imageForState(ControlState::Normal));
    ASSERT_TRUE(driver().tapIdentifier("workflowUIDButton"));
    drain();
    ASSERT_TRUE(chooser());
    EXPECT_EQ(chooser()->title(), String("Workflows"));
    EXPECT_TRUE(chooser()->singeSelection());
    // The main workflow comes first, then the others in the order of setWorkflows, with "bg"
    // missing.
    EXPECT_EQ(chooserNames(), (std::vector<String> { "Main Workflow", "Workflow menu-1", "Workflow w" }));
    ASSERT_TRUE(driver().tapLabel("Workflow menu-1"));
    // Choosing closes the chooser, and the wait lets that finish before the top screen is compared
    // with the form.
    settle();
    EXPECT_EQ(top().get(), form.get());
    EXPECT_EQ(recorded("workflowUID"), Value("menu-1"));
    EXPECT_EQ(recorded("workflowDisplayName"), Value("Workflow menu-1"));
    EXPECT_EQ(namesOf(recorded("argumentList")), (std::vector<String> { "count::Number", "label" }));
    // A copy: editing the call's list leaves the workflow's declaration alone.
    EXPECT_NE(recorded("argumentList").asArray()->at(0).object(), menu->arguments()->at(0).object());

    // "Fix": an entry the workflow does not declare goes, a declared one that is missing comes back
    // without a value, and a list that needs nothing says so.
    auto& list = row<KPDynamicFormEditor_EmbeddedList>("argumentList");
    EXPECT_EQ(list.bounds().size.height, 170);
    // One list serves both commands. Against the declared "count::Number" and "label" it has
    // "stale" too many and "count::Number" too few: removing the excess leaves "label", and adding
    // the missing one then gives "label", "count::Number".
    list.listEditor().setList(entries({ { "label", "x" }, { "stale", "y" } }).get());
    fix("argumentList", "Excess Arguments");
    EXPECT_EQ(namesOf(recorded("argumentList")), (std::vector<String> { "label" }));
    fix("argumentList", "Excess Arguments");
    EXPECT_EQ(popupText(), String("No excess arguments"));
    fix("argumentList", "Missing Arguments");
    // The restored entry is put at the end, not at its declared place, which would be before
    // "label".
    EXPECT_EQ(namesOf(recorded("argumentList")), (std::vector<String> { "label", "count::Number" }));
    // The workflow declares this argument with the value "1", but the restored entry does not take
    // that value over.
    EXPECT_TRUE(recorded("argumentList").asArray()->at(1).as<KPNamedValue>()->value().isEmpty());
    fix("argumentList", "Missing Arguments");
    EXPECT_EQ(popupText(), String("No missing arguments"));

    // The uid being typed counts: one that names no workflow cannot be fixed against.
    auto& uid = row<KPDynamicFormEditor_Text>("workflowUID");
    uid.textField().becomeFirstResponder();
    // The field is still being edited at this point: nothing has ended the typing. The fix has to
    // take up the text itself, which the check for "nope" among the recorded values confirms.
    uid.textField().setText("nope");
    fix("argumentList", "Missing Arguments");
    EXPECT_EQ(recorded("workflowUID"), Value("nope"));
    EXPECT_EQ(popupText(), String("Unable to find workflow"));
    // A failed lookup leaves the list as it was. Treating the unknown workflow as one without
    // arguments would have emptied or changed it.
    EXPECT_EQ(namesOf(recorded("argumentList")), (std::vector<String> { "label", "count::Number" }));
}

// The arguments' named-value editor, as each task configures it: its titles and keyboard bars, the
// refusal of an empty name, the variables of the workflow being edited and help from the host.
TEST_F(WorkflowEditing, ArgumentEntriesAreEditedAsEachTaskDeclares)
{
    struct Case {
        const char* what;
        std::function<RefPtr<KPTask>()> make;
        const char* list;
        double height;
        const char* title;
        int64_t nameKeyboard;
        int64_t valueKeyboard;
        bool requiresName;
        bool hasFix;
    };
    // The last two columns are independent: Siri Result refuses an empty name but has no "Fix"
    // menu. Set Variables alone accepts an entry without a name. A function makes the task, so
    // each case starts from a new one.
    const Case cases[] = {
        { "Call Workflow", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_CallWorkflow>(1)); }, "argumentList", 170, "Argument", 6, 1, true, true },
        { "Launch Action", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_LaunchAction>(1)); }, "launchActionArgumentList", 210, "Argument", 6, 2, true, true },
        { "Siri Result", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_ReturnToSiri>(1)); }, "argumentList", 210, "Argument", 1, 2, true, false },
        { "Set Variables", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_InitVariables>(1)); }, "statements", 320, "Variable", 1, 2, false, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        RefPtr<KPTask> task = test.make();
        // The edited task lies in the main workflow beside "mainOnly", while the menu workflow
        // holding "menuOnly" is the one being edited. Offering "menuOnly" and not "mainOnly" shows
        // that the variables follow the workflow being edited, not the one the task was built
        // into.
        auto menu = workflowOf("menu-1", 16, { setting("menuOnly") });
        auto action = KPAction::actionWithUid("0A4F5E5C-1B47-4F0E-9E4E-3C1B2F8C1D22", "Edited", nullptr, 0, nullptr,
            KPTasks::tasksWithTaskArray({ task, setting("mainOnly") }), nullptr);
        action->setWorkflows(Array::create({ Value(menu) }));
        host->edited = action;
        // Set before the form is pushed and the editor asked for variables, as the names offered
        // depend on it.
        KPTasks::setWorkflowBeingEdited(menu);
        editInForm(*task);

        auto& list = row<KPDynamicFormEditor_EmbeddedList>(test.list);
        EXPECT_EQ(list.bounds().size.height, test.height);
        EXPECT_EQ(list.menuButton().isHidden(), !test.hasFix);
        ASSERT_TRUE(driver().tap(list.addButton()));
        drain();
        // The cast gives null if the add button opened some other screen, and the next check then
        // stops the test.
        RefPtr<KPNamedValueEditor> editor(dynamic_cast<KPNamedValueEditor*>(top().get()));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->title(), String(test.title));
        EXPECT_EQ(editor->keyboardType(editor->edtName()), test.nameKeyboard);
        EXPECT_EQ(editor->keyboardType(editor->edtValue()), test.valueKeyboard);
        EXPECT_TRUE(editor->allowSwitchKeyboardType(editor->edtValue()));
        auto offered = editor->delegate()->namedValueEditorListVariables(*editor, editor->edtName());
        EXPECT_NE(std::find(offered.begin(), offered.end(), String("menuOnly")), offered.end());
        EXPECT_EQ(std::find(offered.begin(), offered.end(), String("mainOnly")), offered.end());
        int helpBefore = host->helpShown;
        editor->showHelp();
        EXPECT_EQ(host->helpShown, helpBefore + 1);

        // Taken after the editor has opened, so that only alerts raised by this save are counted.
        size_t alertsBefore = alertCount();
        // The new entry's name is still empty. Where a name is required this raises one alert and
        // the editor stays open; for Set Variables the same call saves and closes it.
        editor->doSave();
        drain();
        if (test.requiresName) {
            EXPECT_EQ(alertCount(), alertsBefore + 1);
            EXPECT_EQ(lastAlertMessage(), String("Argument should be specified"));
            answerAlert("OK");
            EXPECT_EQ(top().get(), editor.get());
            // Shows that the refusal is not final: the same editor saves once it has a name.
            editor->edtName().setText("count");
            editor->doSave();
            drain();
        }
        settle();
        EXPECT_EQ(top().get(), form.get());
        // Both ways end with exactly one entry: "count" after the refusal, or the nameless one for
        // Set Variables. The refused save must not have left an entry of its own.
        EXPECT_EQ(namesOf(recorded(test.list)).size(), 1u);
        // Takes the form off again so that the next case starts from the host alone.
        back();
        KPTasks::setWorkflowBeingEdited(nullptr);
    }
}

TEST_F(WorkflowEditing, LaunchActionChoosesAMenuWorkflowOfTheActionItLaunches)
{
    auto launched = KPAction::actionWithUid("3B2E1D4C-7A6F-4B8E-9C1D-2E3F4A5B6C7D", "Launched", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({}), nullptr);
    // These belong to the launched action's main workflow and differ on purpose from the menu
    // workflow's "count::Number", so the names in the list tell which of the two declarations was
    // used.
    launched->runtimeTasks()->setArguments(entries({ { "title", "" } }));
    auto plain = KPAction::actionWithUid("8D7C6B5A-4F3E-4D2C-8B1A-0F9E8D7C6B5A", "Plain", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({}), nullptr);
    auto menu = workflowOf("menu-1", 16);
    menu->setArguments(entries({ { "count::Number", "" } }));
    launched->setWorkflows(Array::create({ Value(menu), Value(workflowOf("w", 128)) }));
    // The task knows the action to launch only by its uid, so both actions must be in the shared
    // data source to be found. The host's edited action is not set in this test and plays no part.
    KPActionDataSource::dataSource()->addAction(launched, nullptr);
    KPActionDataSource::dataSource()->addAction(plain, nullptr);

    auto task = KPTask::newTask<KPTask_LaunchAction>(1);
    editInForm(*task);
    auto& uid = row<KPDynamicFormEditor_Text>("launchActionUID");
    struct Case {
        const char* identifier;
        const char* message;
    };
    // Three ways to have nothing to offer, each with its own message: no uid, a uid that is in no
    // action, and "Plain", which is found but has no workflows.
    for (Case test : { Case { "", "No action to launch is specified" }, Case { "0000", "Unable to find action" },
             Case { "8D7C6B5A-4F3E-4D2C-8B1A-0F9E8D7C6B5A", "There are no Menu/Utility Workflows to choose" } }) {
        SCOPED_TRACE(test.identifier);
        // The uid is changed in the form's row, not on the task, so the button has to work from
        // what the form holds.
        uid.changePropertyValue(*task->propertyDescriptorByName("launchActionUID"), Value(test.identifier));
        ASSERT_TRUE(driver().tapIdentifier("launchActionWorkflowUIDButton"));
        drain();
        EXPECT_EQ(lastAlertTitle(), String("Launch Action"));
        EXPECT_EQ(lastAlertMessage(), String(test.message));
        // The alert is closed before the next case taps the button again.
        answerAlert("OK");
        EXPECT_EQ(top().get(), form.get());
    }

    uid.changePropertyValue(*task->propertyDescriptorByName("launchActionUID"), Value(launched->uid()));
    ASSERT_TRUE(driver().tapIdentifier("launchActionWorkflowUIDButton"));
    drain();
    ASSERT_TRUE(chooser());
    // The widget workflow "w" is not offered here, though Call Workflow and Siri Result both list
    // widget workflows.
    EXPECT_EQ(chooserNames(), (std::vector<String> { "Workflow menu-1" }));
    ASSERT_TRUE(driver().tapLabel("Workflow menu-1"));
    settle();
    EXPECT_EQ(recorded("launchActionWorkflowUID"), Value("menu-1"));
    EXPECT_EQ(recorded("launchActionWorkflowDisplayName"), Value("Workflow menu-1"));
    EXPECT_EQ(namesOf(recorded("launchActionArgumentList")), (std::vector<String> { "count::Number" }));

    // "Fix" compares with the launched action's own arguments.
    fix("launchActionArgumentList", "Excess Arguments");
    // "count::Number" came from the chosen menu workflow, but the action's own arguments hold only
    // "title", so it counts as excess and the list ends empty. The next command then adds "title".
    EXPECT_TRUE(namesOf(recorded("launchActionArgumentList")).empty());
    fix("launchActionArgumentList", "Missing Arguments");
    EXPECT_EQ(namesOf(recorded("launchActionArgumentList")), (std::vector<String> { "title" }));
    uid.changePropertyValue(*task->propertyDescriptorByName("launchActionUID"), Value("0000"));
    fix("launchActionArgumentList", "Missing Arguments");
    EXPECT_EQ(popupText(), String("Unable to find action"));
}

TEST_F(WorkflowEditing, FinishActionIsLeftOutOfBackgroundWorkflows)
{
    for (int64_t type : { int64_t(1), int64_t(8) }) {
        auto task = KPTask::newTask<KPTask_LaunchAction>(type);
        // Has to come before the form is made: the task's descriptors are read there, and the type
        // decides whether "finishAction" is among them. Type 8 drops the row, type 1 keeps it.
        task->setEditorTasksType(type);
        editInForm(*task);
        EXPECT_EQ(bool(form->indexPathForPropertyName("finishAction")), type != 8) << type;
        back();
    }
}

TEST_F(WorkflowEditing, SiriResultChoosesAmongTheMenuAndWidgetWorkflows)
{
    auto siri = KPTask::newTask<KPTask_ReturnToSiri>(1);
    auto action = KPAction::actionWithUid("5E6F7A8B-9C0D-4E1F-8A2B-3C4D5E6F7A8B", "Edited", nullptr, 0, nullptr,
        KPTasks::tasksWithTaskArray({ siri }), nullptr);
    // The action also has a main workflow, the one holding the task. Unlike Call Workflow, Siri
    // Result does not offer it, and "bg" is left out here as well.
    action->setWorkflows(Array::create({ Value(workflowOf("menu-1", 16)), Value(workflowOf("bg", 8)), Value(workflowOf("w", 128)) }));
    host->edited = action;
    editInForm(*siri);
    ASSERT_TRUE(driver().tapIdentifier("workflowUIDButton"));
    drain();
    ASSERT_TRUE(chooser());
    EXPECT_EQ(chooserNames(), (std::vector<String> { "Workflow menu-1", "Workflow w" }));
    // The last row is picked, so a choice that always took the first workflow would fail.
    ASSERT_TRUE(driver().tapLabel("Workflow w"));
    settle();
    EXPECT_EQ(recorded("workflowUID"), Value("w"));
    EXPECT_EQ(recorded("workflowDisplayName"), Value("Workflow w"));
}
