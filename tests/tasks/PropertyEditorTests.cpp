// Property editors: how each kind writes, reads and checks a value, its row answers, and its delegates.

#include "engine/KPTask.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditorDelegate.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_Color.h"
#include "forms/KPPropertyEditor_Date.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_Integer.h"
#include "forms/KPPropertyEditor_List.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "forms/KPSortChoiceModel.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// The title is "Pick Me" for every descriptor made here, and the choice editor quotes it in its
// error message. Callers that pass just a name and an editor get an optional string property.
RefPtr<KPPropertyDescriptor> describe(const char* name, RefPtr<KPPropertyEditor> editor,
    const ClassInfo* valueClass = &Classes::NSString(), bool mandatory = false)
{
    auto descriptor = KPPropertyDescriptor::descriptorWithName(name, "Pick Me", valueClass, std::move(editor), mandatory);
    return descriptor;
}

// Turns each notification into one line of text, so that a test can compare what arrived and in
// which order. A button tap leaves "button", a value change "value v", and a changed editor
// setting the key followed by its new value.
class RecordingDelegate final : public Object, public KPPropertyEditorDelegate {
public:
    void propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor&, Object*) override
    {
        events.push_back("button");
    }
    void propertyEditorPropertyValueChanged(KPPropertyEditor& editor, KPPropertyDescriptor&, const Value& value, Object*) override
    {
        events.push_back("value " + value.description());
        // Adds to the editor's list in the middle of a notification pass, which is how the test
        // checks that the pass is not disturbed by a growing list.
        if (addWhileFiring)
            editor.addDelegate(addWhileFiring);
    }
    void propertyEditorPropertyChanged(KPPropertyEditor&, const String& key, const Value& value) override
    {
        events.push_back(key + " " + value.description());
    }
    std::vector<String> events;
    // A plain pointer that keeps nothing alive: the test has to hold the delegate for as long as
    // it is set here.
    KPPropertyEditorDelegate* addWhileFiring { nullptr };
};

// Stands in for the row that shows the property: it keeps the values handed to it and writes none
// of them to an object.
class RecordingRow final : public Object, public KPPropertyEditorChangeDelegate {
public:
    void changePropertyValue(KPPropertyDescriptor&, const Value& value) override { values.push_back(value); }
    std::vector<Value> values;
};

} // namespace

TEST(PropertyEditor, TextWritesAndReadsText)
{
    auto record = Dictionary::create({ { "n", 1 } });
    Value object(record);
    auto editor = KPPropertyEditor_Text::editorWithPrompt("text", 2);
    auto number = describe("n", editor, &Classes::NSNumber());
    auto text = describe("t", editor);

    // A null value written through a number property becomes the text "0" in place of the 1 that
    // was there, while the same write through a string property further down removes the key.
    editor->setPropertyValue(*number, object, Value());
    EXPECT_EQ(record->get("n"), Value("0"));
    // The text editor stores text whatever it is given: the integer 5 goes in as "5" and is read
    // back as "5".
    editor->setPropertyValue(*text, object, int32_t(5));
    EXPECT_EQ(record->get("t"), Value("5"));
    EXPECT_EQ(editor->propertyValue(*text, object), Value("5"));
    editor->setPropertyValue(*text, object, Value());
    EXPECT_FALSE(record->contains("t"));
    EXPECT_FALSE(editor->propertyValue(*text, object));

    // A task refuses a value of the wrong type for a typed property: logged, nothing thrown, nothing set.
    OrvexTest::LogCapture log;
    Value task(make<KPTask>());
    auto flag = describe("disabled", make<KPPropertyEditor_Integer>(), &Classes::NSNumber());
    // The integer editor turns "12" into a number before it reaches the task, so the typed
    // property accepts it, and a non-zero number reads back as true.
    flag->propertyEditor()->setPropertyValue(*flag, task, "12");
    EXPECT_EQ(task.valueForKey("disabled"), Value(true));
    // The base editor hands "yes" on as it is, and the task refuses it for a number property. The
    // exception is caught and logged inside the editor, and the flag keeps the true from the write
    // before.
    make<KPPropertyEditor>()->setPropertyValue(*flag, task, "yes");
    EXPECT_TRUE(log.contains("Exception occurred:"));
    EXPECT_EQ(task.valueForKey("disabled"), Value(true));
}

TEST(PropertyEditor, IntegerTakesOnlyExactIntegers)
{
    auto record = Dictionary::create();
    auto editor = make<KPPropertyEditor_Integer>();
    auto descriptor = describe("n", editor, &Classes::NSNumber());
    // An empty value as the expected result means that the input was refused. A sign is accepted,
    // but a leading space, a fraction (even the ".0" of "12.0") and letters are not, and nothing
    // is trimmed or rounded first.
    const std::pair<const char*, Value> cases[] = { { "12", 12 }, { "-7", -7 }, { "12.0", {} }, { "", {} },
        { " 42", {} }, { "4.5", {} }, { "abc", {} } };
    for (const auto& [input, expected] : cases) {
        // An old value is put back before each input, so a refused one is seen to clear the
        // property and not merely to leave it alone.
        record->set("n", "previous");
        editor->setPropertyValue(*descriptor, record, input);
        EXPECT_EQ(record->get("n"), expected) << input;
    }
}

TEST(PropertyEditor, BooleanInvertsBothWays)
{
    auto record = Dictionary::create({ { "flag", true } });
    auto inverted = KPPropertyEditor_Boolean::booleanWithInvertValue(true);
    auto descriptor = describe("flag", inverted, &Classes::NSNumber());
    // The stored true is shown as 0, and writing 0 back stores 1, so reading and then writing what
    // was read leaves the record's meaning unchanged.
    EXPECT_EQ(inverted->propertyValue(*descriptor, record), Value(0));
    inverted->setPropertyValue(*descriptor, record, int32_t(0));
    EXPECT_EQ(record->get("flag"), Value(1));

    auto plain = KPPropertyEditor_Boolean::booleanWithInvertValue(false);
    // A plain editor on the same record shows the stored 1 as it is, which proves that the
    // inversion belongs to the editor and not to the stored data.
    EXPECT_EQ(plain->propertyValue(*descriptor, record), Value(1));
}

TEST(PropertyEditor, TextChecks)
{
    // One check of a text value. A null regex, note or message leaves that setting of the editor
    // untouched, so the row gets the built-in behaviour.
    struct Case {
        bool mandatory;
        Value value;
        const char* regex;
        const char* note;
        const char* message;
        bool passes;
        const char* error;
    };
    // The mandatory check does not trim: three spaces count as text. The expression has to match
    // somewhere, not over the whole text, so "abc7def" passes "[0-9]". An empty text is still
    // tested against it, but a null value is not. An expression that cannot be compiled, such as
    // "(", fails the value with the ordinary message and raises nothing.
    const Case cases[] = {
        { true, "", nullptr, nullptr, nullptr, false, "Text should be specified" },
        { true, Value(), nullptr, nullptr, nullptr, false, "Text should be specified" },
        { true, "", nullptr, nullptr, "Give a name", false, "Give a name" },
        { true, "   ", nullptr, nullptr, nullptr, true, "" },
        { false, "", "[0-9]", "One digit at least", nullptr, false, "Text is invalid.\nOne digit at least" },
        { false, "", "[0-9]", nullptr, nullptr, false, "Text is invalid." },
        { false, "abc7def", "[0-9]", nullptr, nullptr, true, "" },
        { false, Value(), "[0-9]", nullptr, nullptr, true, "" },
        { false, "x", "(", nullptr, nullptr, false, "Text is invalid." },
    };
    for (const auto& test : cases) {
        auto editor = KPPropertyEditor_Note::editorWithPrompt("text", 2);
        if (test.regex)
            editor->setValidationRegex(test.regex);
        if (test.note)
            editor->setValidationNote(test.note);
        if (test.message)
            editor->setNoValueMessage(test.message);
        auto descriptor = describe("t", editor, &Classes::NSString(), test.mandatory);
        // Starts out empty so that the passing rows, which expect "", also show that a successful
        // check leaves no message behind.
        String error = String::empty();
        EXPECT_EQ(editor->checkPropertyValue(*descriptor, {}, test.value, error), test.passes) << test.value.description().utf8();
        EXPECT_EQ(error, String(test.error));
    }
}

TEST(PropertyEditor, ChoiceCheckAndRowAnswers)
{
    auto picker = KPPropertyEditor_Choice::choiceEditorWithModel(make<KPSortChoiceModel>(), 0);
    auto mandatory = describe("sort", picker, &Classes::NSNumber(), true);
    String error;
    // For a mandatory choice an empty array and an empty text both count as nothing selected, but
    // the number 0 is a real choice and passes. Without the mandatory flag even a null value is
    // accepted.
    EXPECT_FALSE(picker->checkPropertyValue(*mandatory, {}, Array::create(), error));
    EXPECT_EQ(error, "\"Pick Me\" should be selected");
    EXPECT_FALSE(picker->checkPropertyValue(*mandatory, {}, "", error));
    EXPECT_TRUE(picker->checkPropertyValue(*mandatory, {}, int32_t(0), error));
    EXPECT_TRUE(picker->checkPropertyValue(*describe("sort", picker), {}, Value(), error));

    struct Row {
        RefPtr<KPPropertyEditor> editor;
        double height;
        bool expandable;
        double expanded;
        bool selectable;
    };
    // The second argument of the choice editor decides its row: 0 unfolds in place, 2 is
    // selectable, and 3 takes a height of 210 from the start. The expanded height stays 206 for
    // all four, so it must not be read as a sign that a row can expand; isExpandable() answers
    // that.
    const Row rows[] = {
        { KPPropertyEditor_Text::editorWithPrompt("", 0), 44, false, 0, false },
        { KPPropertyEditor_Note::editorWithPrompt("", 0), 132, false, 0, false },
        { picker, 44, true, 206, false },
        { KPPropertyEditor_Choice::choiceEditorWithModel(make<KPSortChoiceModel>(), 1), 44, false, 206, false },
        { KPPropertyEditor_Choice::choiceEditorWithModel(make<KPSortChoiceModel>(), 2), 44, false, 206, true },
        { KPPropertyEditor_Choice::choiceEditorWithChoices(Array::create(), 3), 210, false, 206, false },
        { KPPropertyEditor_Date::dateWithDatePickerMode(1), 44, true, 206, false },
        { make<KPPropertyEditor_Color>(), 44, true, 206, false },
        { KPPropertyEditor_List::listEditorWithDataType(1), 44, false, 0, true },
        { KPPropertyEditor_EmbeddedList::listEditorWithDataType(1), 320, false, 0, false },
        { KPPropertyEditor_Stepper::stepperWithMinValue(0.5, 60, 0.25, "%0.2f"), 44, false, 0, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.editor->className().utf8());
        EXPECT_EQ(row.editor->defaultHeight(), row.height);
        EXPECT_EQ(row.editor->isExpandable(), row.expandable);
        EXPECT_EQ(row.editor->expandedHeight(), row.expanded);
        EXPECT_EQ(row.editor->isSelectable(), row.selectable);
    }
}

TEST(PropertyEditor, ConstructorsSetTheirSettings)
{
    // Made without the factory, the editor has keyboard type 1 and leaves correction on. The
    // factory takes the keyboard type as its second argument, switches correction off and hides
    // the button.
    auto plainVariable = make<KPPropertyEditor_Variable>();
    EXPECT_EQ(plainVariable->variableKeyboardType(), 1);
    EXPECT_FALSE(plainVariable->disableAutoCorrection());
    auto variable = KPPropertyEditor_Variable::editorWithPrompt("variable", 7);
    EXPECT_EQ(variable->prompt(), "variable");
    EXPECT_EQ(variable->variableKeyboardType(), 7);
    EXPECT_TRUE(variable->disableAutoCorrection());
    EXPECT_TRUE(variable->buttonHidden());

    auto stepper = KPPropertyEditor_Stepper::stepperWithMinValue(0.5, 60, 0.25, "%0.2f");
    EXPECT_EQ(stepper->minValue(), Value(0.5));
    EXPECT_EQ(stepper->stepValue(), Value(0.25));
    EXPECT_EQ(stepper->valueFormat(), "%0.2f");

    auto icon = make<KPPropertyEditor_ActionIcon>();
    // Asserted, not expected, because the next line dereferences the icon.
    ASSERT_TRUE(icon->defaultActionIcon());
    EXPECT_EQ(icon->defaultActionIcon()->fileName(), "NONE");

    auto list = KPPropertyEditor_EmbeddedList::listEditorWithDataType(24);
    // Replaces the height of 320 that this kind of editor starts with, and the data type is not
    // affected.
    list->setDefaultHeight(100);
    EXPECT_EQ(list->defaultHeight(), 100);
    EXPECT_EQ(list->dataType(), 24);
}

TEST(PropertyEditor, DelegatesAndTheChangeDelegate)
{
    auto editor = KPPropertyEditor_Date::dateWithDatePickerMode(1);
    auto descriptor = describe("when", editor);
    auto first = make<RecordingDelegate>();
    auto second = make<RecordingDelegate>();
    editor->addDelegate(first.get());
    editor->addDelegate(second.get());
    // The same delegate is added a second time on purpose: the list keeps both entries, so this
    // delegate is told twice of one change.
    editor->addDelegate(first.get());

    // Setting the mode it already has tells nobody. The change to 2 is the one that is reported,
    // once for each of the two entries of the first delegate.
    editor->setDatePickerMode(1);
    editor->setDatePickerMode(2);
    EXPECT_EQ(first->events, (std::vector<String> { "datePickerMode 2", "datePickerMode 2" }));
    // One removal takes out both entries, so the button tap that follows adds nothing to the two
    // events already recorded.
    editor->removeDelegate(first.get());
    editor->fireButtonTapped(nullptr, *descriptor, nullptr);
    EXPECT_EQ(first->events.size(), 2u);
    EXPECT_EQ(second->events.back(), "button");

    // A delegate may add another while it is told; the pass goes on over the list it began with.
    auto late = make<RecordingDelegate>();
    second->addWhileFiring = late.get();
    // The second delegate adds the late one during this pass. The late one hears nothing yet, but
    // the list holds both of them afterwards.
    editor->firePropertyValueChanged(*descriptor, "v", nullptr);
    EXPECT_EQ(second->events.back(), "value v");
    EXPECT_TRUE(late->events.empty());
    EXPECT_EQ(editor->delegates().size(), 2u);

    // Delegates that are objects are not kept alive by the editor.
    second->addWhileFiring = nullptr;
    // Dropping the last reference destroys the delegate, and its entry disappears from the list
    // without a call to removeDelegate(). The late one is left and gets the next tap.
    second = nullptr;
    EXPECT_EQ(editor->delegates().size(), 1u);
    editor->fireButtonTapped(nullptr, *descriptor, nullptr);
    EXPECT_EQ(late->events.back(), "button");

    // With no change delegate set the value is simply dropped, so the row set afterwards does not
    // receive it.
    editor->changePropertyValue(*descriptor, "nobody shows it");
    auto row = make<RecordingRow>();
    editor->setChangeDelegate(row.get());
    editor->changePropertyValue(*descriptor, "shown");
    EXPECT_EQ(row->values, (std::vector<Value> { "shown" }));
    row = nullptr;
    // The change delegate is not kept alive either: once the row is gone the editor answers null,
    // and a further change does nothing.
    EXPECT_FALSE(editor->changeDelegate());
    editor->changePropertyValue(*descriptor, "gone");
}
