/*
 * Takes tasks through a round trip: a task's values are loaded into a form built from its own
 * property groups, rows are changed on the presented editor, the form is saved, and the results go
 * back into the task through its property editors. What the task then stores is compared with what
 * was entered. The editor and its delegate are shared through the fixture, so the form must be
 * presented before rows are looked up, and the save must be reported before values are copied
 * back. Two further tests check the types found for variables in statements and a default date row
 * that follows another row's mode.
 */
#include "FormTestSupport.h"

#include "engine/KPTask.h"
#include "forms/KPDynamicFormEditor_Choice.h"
#include "forms/KPDynamicFormEditor_Date.h"
#include "forms/KPDynamicFormEditor_Segment.h"
#include "tasks/interaction/KPTask_EnterDate.h"
#include "ui/DatePicker.h"
#include "ui/PickerView.h"
#include "engine/KPVariableReference.h"
#include "model/KPAction.h"
#include "model/KPVariableClass.h"
#include "runtime/Dictionary.h"
#include "tasks/flow/KPTask_Break.h"
#include "tasks/flow/KPTask_Breakpoint.h"
#include "tasks/flow/KPTask_Comment.h"
#include "tasks/flow/KPTask_Evaluate.h"
#include "tasks/flow/KPTask_ForEach.h"
#include "tasks/flow/KPTask_If.h"
#include "tasks/flow/KPTask_InitVariables.h"
#include "tasks/flow/KPTask_Sleep.h"
#include "tasks/flow/KPTask_Stop.h"
#include "tasks/flow/KPTask_Wait.h"
#include "tasks/flow/KPTask_While.h"
#include "ui/SegmentedControl.h"
#include "utilities/KPNamedValue.h"
#include <functional>

using namespace Orvex;
using namespace FormTest;

namespace {

// One change to make in the form; the value is passed to the row as it stands, except in a
// segments row, where it selects by position.
struct Edit {
    const char* property;
    Value value; // for a segments row: the index of the segment
};

// A row of the table below. The task comes from a function, so it is built only when its case
// runs. The shown names are compared in order and must include properties the case doesn't edit:
// Break changes only "label", yet "title" has to be listed too.
struct FlowCase {
    const char* what;
    std::function<RefPtr<KPTask>()> make;
    std::vector<std::string> shown;
    std::vector<Edit> edits;
    // Keys of the stored record and the values they must hold after saving.
    std::vector<std::pair<const char*, Value>> stored;
};

// Flattens the visible groups into one list, keeping group order and then row order. The borders
// between groups are lost, so a property that moves to a neighbouring group without changing the
// overall order gives the same result.
std::vector<std::string> shownNames(KPDynamicFormEditor& editor)
{
    std::vector<std::string> result;
    for (const Value& group : *editor.visiblePropertyDescriptors()) {
        auto names = FormTest::names(*group.as<KPPropertyDescriptorGroup>());
        result.insert(result.end(), names.begin(), names.end());
    }
    return result;
}

} // namespace

class FlowTaskForms : public FormEditorTest {
protected:
    // The task's values go into a form of its groups; after saving, each value the form holds goes back
    // through the property's editor, as a form member commits.
    void editThroughForm(KPTask& task, const std::vector<Edit>& edits)
    {
        // The form shares the task's descriptors, so one descriptor serves both directions: its
        // property editor reads the value from the task here and writes it back after the save.
        auto shown = KPForm::formWithPropertyDescriptors(*task.propertyDescriptors());
        for (const Value& group : *shown->propertyDescriptorGroups()) {
            for (const Value& item : *group.as<KPPropertyDescriptorGroup>()->propertyDescriptors()) {
                auto* descriptor = item.as<KPPropertyDescriptor>();
                // The value is read through the property editor and not straight from the task, so
                // a conversion made by the editor applies before the form sees it. This happens
                // before the form is presented, so the rows start from the task's values.
                Value(shown).setValueForKey(descriptor->propertyEditor()->propertyValue(*descriptor, Value(&task)), descriptor->name());
            }
        }
        present(shown);
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.property);
            KPPropertyDescriptor* descriptor = shown->propertyDescriptorByName(edit.property);
            // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
            // function returning void. The calling test goes on with its own checks afterwards.
            ASSERT_TRUE(descriptor);
            auto& cell = row<KPDynamicFormEditor_Base>(edit.property);
            // A segments row is worked as a person would work it: first the index is set, then the
            // change event is sent so that the row records it. The other kinds take the value
            // directly through the base class, which is why the cast decides which path runs.
            if (auto* segments = dynamic_cast<KPDynamicFormEditor_Segment*>(&cell)) {
                segments->segments().setSelectedSegmentIndex(edit.value.longLongValue());
                segments->segments().sendActionsForControlEvents(ControlEvent::ValueChanged);
            } else
                cell.changePropertyValue(*descriptor, edit.value);
        }
        editor->doSave();
        // The save reports through the delegate, so the run loop is turned until an answer
        // arrives. The condition is met by either answer; it doesn't check that the answer was
        // true.
        ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
        // Only names held in the editor's properties are written back, while the value itself is
        // read from the form, so an entry that the save failed to carry into the form would show
        // up in the stored record. Each name must belong to a descriptor of the form, because the
        // lookup result is used without a check.
        RefPtr<Array> edited = editor->properties()->allKeys();
        for (const Value& name : *edited) {
            KPPropertyDescriptor* descriptor = shown->propertyDescriptorByName(name.string());
            descriptor->propertyEditor()->setPropertyValue(*descriptor, Value(&task), Value(shown).valueForKey(name.string()));
        }
    }
};

TEST_F(FlowTaskForms, EachFlowTaskIsEditedThroughTheFormAndStoresWhatWasEntered)
{
    // Edits and stored values mostly mirror each other, since a flow task should store what was
    // typed. Set Variables has nothing in its stored list, so the last loop does no comparison for
    // it and the case covers only the rows shown; the next test looks into its statements. Its
    // edit here is a single named value, whereas that test passes an array.
    const std::vector<FlowCase> cases = {
        { "If", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_If>(1)); }, { "expression", "showElseBlock" },
            { { "expression", "$(count) > 2" }, { "showElseBlock", true } },
            { { "expression", "$(count) > 2" }, { "showElseBlock", true } } },
        { "While", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_While>(1)); }, { "expression", "label" },
            { { "expression", "$(i) < 10" }, { "label", "outer" } }, { { "expression", "$(i) < 10" }, { "label", "outer" } } },
        { "For Each", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_ForEach>(1)); },
            { "localInVariable", "loopVariable", "label", "showProgress", "progressTitle" },
            { { "localInVariable", "names" }, { "loopVariable", "name" }, { "progressTitle", "Names" } },
            { { "localInVariable", "names" }, { "loopVariable", "name" }, { "progressTitle", "Names" } } },
        { "Break", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Break>(1)); }, { "title", "label" },
            { { "label", "outer" } }, { { "label", "outer" } } },
        { "Stop", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Stop>(1)); }, { "title", "stopActionType" },
            { { "stopActionType", 2 } }, { { "stopActionType", 2 } } },
        { "Set Variables", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_InitVariables>(1)); }, { "title", "statements" },
            { { "statements", Value(KPNamedValue::valueWithName("a:count", "3")) } }, {} },
        { "Evaluate", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Evaluate>(1)); },
            { "title", "localOutVariable", "defaultValue", "mandatory" }, { { "defaultValue", "$(a) * 2" }, { "localOutVariable", "twice" } },
            { { "defaultValue", "$(a) * 2" }, { "localOutVariable", "twice" } } },
        { "Wait", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Wait>(1)); }, { "title", "showProgress", "timeInterval" },
            { { "timeInterval", 2.25 } }, { { "timeInterval", 2.25 } } },
        { "Sleep", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Sleep>(1)); },
            { "title", "localInVariable", "localOutVariable", "defaultValue", "mandatory", "alwaysPrompt" }, { { "title", "Nap" } },
            { { "title", "Nap" } } },
        { "Comment", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Comment>(1)); }, { "title", "defaultValue" },
            { { "defaultValue", "Why this runs" } }, { { "defaultValue", "Why this runs" } } },
        { "Breakpoint", [] { return RefPtr<KPTask>(KPTask::newTask<KPTask_Breakpoint>(1)); },
            { "title", "localInVariable", "inspectType", "muteIfNoData", "message", "preLog", "disabled", "expression" },
            { { "preLog", "reached $(step)" }, { "disabled", true }, { "expression", "$(step) > 2" } },
            { { "preLog", "reached $(step)" }, { "disabled", true }, { "expression", "$(step) > 2" } } },
    };
    for (const FlowCase& test : cases) {
        SCOPED_TRACE(test.what);
        RefPtr<KPTask> task = test.make();
        editThroughForm(*task, test.edits);
        // Read after the edits and the save, so the names are those visible with the new values in
        // place, not those the untouched task would show.
        EXPECT_EQ(shownNames(*editor), test.shown);
        RefPtr<Dictionary> record = task->store(Value());
        // Only the listed keys are compared; other keys in the record may hold anything without
        // failing the case.
        for (const auto& [key, value] : test.stored)
            EXPECT_EQ(record->get(key), value) << key;
    }
}

TEST_F(FlowTaskForms, SetVariablesStoresTheStatementsEditedInItsForm)
{
    auto task = KPTask::newTask<KPTask_InitVariables>(1);
    // The statements go in as an array of one, and the record must hold an array of one again. Its
    // entry is reached by key, so the check depends on the stored "name" and not on the class of
    // the entry.
    editThroughForm(*task, { { "statements", Value(Array::create({ Value(KPNamedValue::valueWithName("a:count", "3")) })) } });
    RefPtr<Dictionary> record = task->store(Value());
    auto* statements = record->get("statements").asArray();
    ASSERT_TRUE(statements);
    ASSERT_EQ(statements->count(), 1u);
    EXPECT_EQ(statements->at(0).valueForKey("name"), Value("a:count"));
}

TEST(SetVariablesTypes, TheEditorLearnsEachVariablesTypeFromDeclarationsAndValues)
{
    auto statement = [](const char* targets, const char* value) { return Value(KPNamedValue::valueWithName(targets, value)); };
    auto task = KPTask::newTask<KPTask_InitVariables>(1);
    // The order of the statements is part of the test. "list, +map" gives one array value to two
    // variables, with the plus sign not part of the name, so "map" is already an array when the
    // later statement assigns it a dictionary. An empty target stands for the variable "input".
    // "$(quoted)" refers to another variable, and the text type of that variable is not carried
    // over to "other".
    task->setStatements(Array::create({
        statement("quoted", "\"hello\""),
        statement("list, +map", "[\"a\"]"),
        statement("map", "{\"k\": \"v\"}"),
        statement("number", "42"),
        statement("other", "$(quoted)"),
        statement("declared::Number", "$(x)"),
        statement("declared::Text", "$(y)"),
        statement("self", "self"),
        statement("", "\"for the input\""),
    }));
    struct Case {
        const char* name;
        // Null means that no type at all is expected. That differs from variableClass(nullptr),
        // expected for "other", which is a type object made without a class.
        RefPtr<KPVariableClass> type;
    };
    const Case cases[] = {
        { "quoted", KPVariableClass::variableClass(&Classes::NSString()) },
        // The first statement that assigns without a declaration decides, by its value.
        { "list", KPVariableClass::variableClass(&Array::staticClass()) },
        { "map", KPVariableClass::variableClass(&Array::staticClass()) },
        { "number", KPVariableClass::variableClass(&Classes::NSNumber()) },
        { "other", KPVariableClass::variableClass(nullptr) },
        // Declarations go on to later statements: the last one counts.
        { "declared", KPAction::variableTypeForTypeString("Text") },
        { "input", KPVariableClass::variableClass(&Classes::NSString()) },
        // A variable assigned its own name is passed over; nothing else types it.
        { "self", nullptr },
        { "unknown", nullptr },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RefPtr<KPVariableClass> type = task->variableType(test.name);
        // The null cases must leave the loop here, because the comparison below reads both types.
        if (!test.type) {
            EXPECT_FALSE(type);
            continue;
        }
        ASSERT_TRUE(type);
        // Types are compared by their type string, so the task is free to return a different
        // object for the same type.
        EXPECT_EQ(type->typeString(), test.type->typeString());
    }
}

// Enter Date's default row takes the mode picked in its "Mode" row at once, before the form is saved.
TEST_F(FlowTaskForms, EnterDatesDefaultFollowsTheModeChosenInTheForm)
{
    auto task = KPTask::newTask<KPTask_EnterDate>(1);
    task->setDatePickerMode(1);
    auto shown = KPForm::formWithPropertyDescriptors(*task->propertyDescriptors());
    // Only the mode is copied into the form, matching the task's 1; the default row starts without
    // a value.
    Value(shown).setValueForKey(Value(int64_t(1)), "datePickerMode");
    present(shown);
    // A task whose mode is Date still offers date and time for its default until "Mode" changes.
    EXPECT_EQ(row<KPDynamicFormEditor_Date>("defaultValue").picker().datePickerMode(), DatePicker::Mode::DateAndTime);
    auto& mode = row<KPDynamicFormEditor_Choice>("datePickerMode");
    // Row 3 stands for the countdown mode, and the default row is checked straight after the pick,
    // with no save between them.
    mode.picker().pickRow(3, 0);
    EXPECT_EQ(row<KPDynamicFormEditor_Date>("defaultValue").picker().datePickerMode(), DatePicker::Mode::CountDownTimer);
    // Row 1 brings back the mode the task began with, but now the picker shows only a date. The
    // same mode gave date and time at the start, so it is the change in the "Mode" row that
    // counts, not the value alone.
    row<KPDynamicFormEditor_Choice>("datePickerMode").picker().pickRow(1, 0);
    EXPECT_EQ(row<KPDynamicFormEditor_Date>("defaultValue").picker().datePickerMode(), DatePicker::Mode::Date);
}
