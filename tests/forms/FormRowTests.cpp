/*
 * Works the rows of a form one by one, mostly through the controls a person would touch, and
 * checks both what a row shows and what gets recorded. A change goes from the control to its row,
 * from there into the editor's properties, and reaches the form itself when it is saved. Some
 * tests therefore read the properties straight after an edit, while others save, wait for the
 * delegate and read the form. A row must be presented before its cell can be asked for, and values
 * meant as starting values are set on the form before that.
 */
#include "FormTestSupport.h"

#include "forms/KPBasicChoiceModel.h"
#include "forms/KPDynamicFormEditor_ActionIcon.h"
#include "forms/KPDynamicFormEditor_Boolean.h"
#include "forms/KPDynamicFormEditor_Choice.h"
#include "forms/KPDynamicFormEditor_Color.h"
#include "forms/KPDynamicFormEditor_Color_ColorCell.h"
#include "forms/KPDynamicFormEditor_Date.h"
#include "forms/KPDynamicFormEditor_EmbeddedList.h"
#include "forms/KPDynamicFormEditor_List.h"
#include "forms/KPDynamicFormEditor_Note.h"
#include "forms/KPDynamicFormEditor_Segment.h"
#include "forms/KPDynamicFormEditor_Stepper.h"
#include "forms/KPDynamicFormEditor_Text.h"
#include "forms/KPDynamicFormEditor_Variable.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_Color.h"
#include "forms/KPPropertyEditor_Date.h"
#include "forms/KPPropertyEditor_EmbeddedList.h"
#include "forms/KPPropertyEditor_List.h"
#include "forms/KPPropertyEditor_Note.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "forms/KPPropertyEditor_Text.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "model/KPActionIcon.h"
#include "runtime/Dictionary.h"
#include "ui/Button.h"
#include "ui/DatePicker.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/SegmentedControl.h"
#include "ui/Stepper.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "utilities/KPChoice.h"

using namespace Orvex;
using namespace FormTest;

namespace {

// Pairs stored values with the names shown for them, so a row that shows "Green" records "g". In
// these tests type 0 gives a row with a picker and type 1 a row with segments.
RefPtr<KPPropertyEditor_Choice> colours(int64_t choiceType)
{
    return KPPropertyEditor_Choice::choiceEditorWithModel(
        KPBasicChoiceModel::modelWithValues(Array::create({ "r", "g", "b" }), Array::create({ "Red", "Green", "Blue" })), choiceType);
}

} // namespace

class FormRows : public FormEditorTest { };

TEST_F(FormRows, EveryRowKindRecordsItsValueThroughTheFormEditor)
{
    // Kept in a variable because the default icon is needed again at the end, to compare with what
    // the icon row saved.
    auto icons = KPPropertyEditor_ActionIcon::iconEditorWithDefaultActionIcon(KPActionIcon::iconWithFileName("star", KPActionIconType(1)));
    auto stepper = KPPropertyEditor_Stepper::stepperWithMinValue(0, 10, 0.5, "%0.2f");
    auto shown = form({ group("Rows", {
        text("text", "Text"),
        property("note", "Note", KPPropertyEditor_Note::editorWithPrompt("", 2), &Classes::NSString()),
        property("flag", "Flag", KPPropertyEditor_Boolean::booleanWithInvertValue(false), &Classes::NSNumber()),
        property("picked", "Picked", colours(0), nullptr),
        property("segment", "Segment", colours(1), nullptr),
        property("when", "When", KPPropertyEditor_Date::dateWithDatePickerMode(3), &Classes::NSNumber()),
        property("count", "Count", stepper, &Classes::NSNumber()),
        property("icon", "Icon", icons, nullptr),
        property("tint", "Tint", make<KPPropertyEditor_Color>(), nullptr),
        property("items", "Items", KPPropertyEditor_EmbeddedList::listEditorWithDataType(1), nullptr),
    }) });
    present(shown);

    auto& textRow = row<KPDynamicFormEditor_Text>("text");
    // Text is typed between gaining and losing focus, the way an edit runs on screen; the note row
    // goes through the same steps, with a line break in its text.
    textRow.textField().becomeFirstResponder();
    textRow.textField().insertText("typed");
    textRow.textField().resignFirstResponder();

    auto& noteRow = row<KPDynamicFormEditor_Note>("note");
    noteRow.textView().becomeFirstResponder();
    noteRow.textView().insertText("line one\nline two");
    noteRow.textView().resignFirstResponder();

    row<KPDynamicFormEditor_Boolean>("flag").changePropertyValue(*shown->propertyDescriptorByName("flag"), Value(true));

    auto& choiceRow = row<KPDynamicFormEditor_Choice>("picked");
    // Rows count from 0, so row 2 is the third choice: the label shows "Blue", and the form later
    // receives "b".
    choiceRow.picker().pickRow(2, 0);
    EXPECT_EQ(choiceRow.choiceLabel().text(), String("Blue"));

    auto& segmentRow = row<KPDynamicFormEditor_Segment>("segment");
    ASSERT_EQ(segmentRow.segments().numberOfSegments(), 3u);
    // Setting the index is followed by the change event so that the row records it. Index 1 stands
    // for "g".
    segmentRow.segments().setSelectedSegmentIndex(1);
    segmentRow.segments().sendActionsForControlEvents(ControlEvent::ValueChanged);

    auto& dateRow = row<KPDynamicFormEditor_Date>("when");
    // In mode 3 the row holds a length of time in seconds: 3720 is one hour (3600) and 120
    // seconds, shown as "01:02:00" and saved as the number 3720.
    dateRow.picker().setCountDownDuration(3720);
    dateRow.picker().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(dateRow.dateLabel().text(), String("01:02:00"));

    auto& stepperRow = row<KPDynamicFormEditor_Stepper>("count");
    // The label follows the editor's format, so 2.5 is shown with two decimals as "2.50", while
    // the recorded value remains the number 2.5.
    stepperRow.stepper().setValue(2.5);
    stepperRow.stepper().sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(stepperRow.valueLabel().text(), String("2.50"));

    // Taking the icon away does not leave the row empty: the form ends up with the editor's
    // default icon.
    row<KPDynamicFormEditor_ActionIcon>("icon").doRemoveIcon();

    auto& colorRow = row<KPDynamicFormEditor_Color>("tint");
    // Row 5 of the colour picker is pure red, as the saved value shows.
    colorRow.picker().pickRow(5, 0);

    // The list row is given a single text, not an array. It must treat that as a list of one, both
    // in the items it shows and in the value it saves.
    row<KPDynamicFormEditor_EmbeddedList>("items").changePropertyValue(*shown->propertyDescriptorByName("items"), "only");
    EXPECT_EQ(row<KPDynamicFormEditor_EmbeddedList>("items").shownItems(), (std::vector<String> { "only" }));

    editor->doSave();
    // The form's values are read only after the save has been reported; up to here the checks
    // looked at the rows.
    ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
    EXPECT_EQ(formValue("text"), Value("typed"));
    EXPECT_EQ(formValue("note"), Value("line one\nline two"));
    EXPECT_EQ(formValue("flag"), Value(true));
    EXPECT_EQ(formValue("picked"), Value("b"));
    EXPECT_EQ(formValue("segment"), Value("g"));
    EXPECT_EQ(formValue("when"), Value(3720.0));
    EXPECT_EQ(formValue("count"), Value(2.5));
    EXPECT_EQ(formValue("icon"), Value(icons->defaultActionIcon()));
    EXPECT_EQ(formValue("tint"), Value(Color::create(1, 0, 0)));
    EXPECT_EQ(formValue("items"), Value(Array::create({ "only" })));
}

TEST_F(FormRows, ATextRowClearedByThePersonRecordsNone)
{
    auto shown = form({ group("", { text("name", "Name") }) });
    Value(shown).setValueForKey("Ann", "name");
    present(shown);
    auto& field = row<KPDynamicFormEditor_Text>("name").textField();
    field.becomeFirstResponder();
    // The range covers the three letters of "Ann", so a single backward delete empties the field.
    field.setSelectedRange({ 0, 3 });
    field.deleteBackward();
    field.resignFirstResponder();
    // An emptied field must record null, not an empty text. This is read from the editor's
    // properties, without a save.
    EXPECT_TRUE(editor->properties()->get("name").isNull());
}

TEST_F(FormRows, TheAccessoryButtonLeavesRoomAtTheTrailingEdgeAndReportsItsTaps)
{
    // Notes which property's button was tapped and which screen reported it. The second method
    // must be there because the interface asks for it, but value changes don't matter to this
    // test.
    struct Tapped final : Object, KPPropertyEditorDelegate {
        void propertyEditorButtonTapped(KPPropertyEditor&, Object*, KPPropertyDescriptor& descriptor, Object* screen) override
        {
            names.push_back(descriptor.name().utf8());
            // The parameter hides the member of the same name, so the member has to be named
            // through this.
            this->screen = screen;
        }
        void propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor&, const Value&, Object*) override { }
        std::vector<std::string> names;
        Object* screen { nullptr };
    };
    auto withButton = text("withButton", "With");
    // The button is switched on in the property editor before the form is presented, so the row is
    // built with it. The cast relies on the descriptor having been made by the text helper.
    static_cast<KPPropertyEditor_Text*>(withButton->propertyEditor().get())->setButtonHidden(false);
    auto tapped = make<Tapped>();
    withButton->propertyEditor()->addDelegate(tapped.get());
    present(form({ group("", { withButton, text("without", "Without") }) }));

    auto& shownRow = row<KPDynamicFormEditor_Text>("withButton");
    // With the button shown, the field ends 50 from the trailing edge; without it, the distance is
    // 16. The extra 34 is the room the button takes.
    EXPECT_EQ(shownRow.fieldTrailing(), 50);
    EXPECT_FALSE(shownRow.button().isHidden());
    EXPECT_EQ(row<KPDynamicFormEditor_Text>("without").fieldTrailing(), 16);
    shownRow.button().sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(tapped->names, (std::vector<std::string> { "withButton" }));
    // The delegate receives the form editor as the screen, not the row or its button.
    EXPECT_EQ(tapped->screen, editor.get());
}

TEST_F(FormRows, TheCopyButtonShowsOnlyWithItsPairAndCopiesIntoIt)
{
    auto input = property("localInVariable", "Input", KPPropertyEditor_Variable::editorWithPrompt("variable"), &Classes::NSString());
    auto output = property("localOutVariable", "Output", KPPropertyEditor_Variable::editorWithPrompt("variable"), &Classes::NSString());
    auto lonely = property("lonely", "Lonely", KPPropertyEditor_Variable::editorWithPrompt("variable"), &Classes::NSString());
    present(form({ group("", { input, output, lonely }) }));

    auto& inputRow = row<KPDynamicFormEditor_Variable>("localInVariable");
    EXPECT_FALSE(inputRow.button().isHidden());
    // "lonely" pairs with "localInVariable" by default, which this form holds.
    EXPECT_FALSE(row<KPDynamicFormEditor_Variable>("lonely").button().isHidden());
    // The test sends no editing event after setting the text, so it is the button's tap that must
    // carry the field's text into the paired property.
    inputRow.textField().setText("$name");
    inputRow.button().sendActionsForControlEvents(ControlEvent::TouchUpInside);
    EXPECT_EQ(editor->properties()->get("localOutVariable"), Value("$name"));

    // The first form is closed and the run loop drained before another one is presented on the
    // same fixture.
    editor->cancel();
    drain();
    // This form holds the input without "localOutVariable", so there is nothing to copy into and
    // the button must be hidden.
    present(form({ group("", { property("localInVariable", "Input", KPPropertyEditor_Variable::editorWithPrompt("variable"), &Classes::NSString()) }) }));
    EXPECT_TRUE(row<KPDynamicFormEditor_Variable>("localInVariable").button().isHidden());
}

TEST_F(FormRows, ValuesOutsideTheChoicesSelectNothing)
{
    auto shown = form({ group("", { property("picked", "Picked", colours(0), nullptr), property("segment", "Segment", colours(1), nullptr),
                                      property("tint", "Tint", make<KPPropertyEditor_Color>(), nullptr) }) });
    // Neither "violet" nor the colour set below is among the choices of its row. The rows must
    // show that nothing is picked and must not fall back to the first choice.
    Value(shown).setValueForKey("violet", "picked");
    Value(shown).setValueForKey("violet", "segment");
    Value(shown).setValueForKey(Color::create(0.2, 0.3, 0.4), "tint");
    present(shown);
    EXPECT_EQ(row<KPDynamicFormEditor_Choice>("picked").choiceLabel().text(), String::empty());
    // An index of -1 means no selection; 0 would wrongly point to "Red".
    EXPECT_EQ(row<KPDynamicFormEditor_Segment>("segment").segments().selectedSegmentIndex(), -1);
    auto& tintRow = row<KPDynamicFormEditor_Color>("tint");
    EXPECT_EQ(tintRow.picker().selectedRowInComponent(0), -1);
    // The picker has no row for this colour, but the preview still shows it, and the recorded
    // value is the same as before. Showing a value must not change it.
    EXPECT_TRUE(static_cast<KPDynamicFormEditor_Color_ColorCell&>(tintRow.preview()).color()->isEqual(*Color::create(0.2, 0.3, 0.4)));
    EXPECT_TRUE(editor->properties()->get("tint").isEqual(Value(Color::create(0.2, 0.3, 0.4))));
    // The first row still stands just below the band: a person picks it with one turn.
    tintRow.picker().pickRow(0, 0);
    // Picking row 0 has to count as a change even though nothing was picked before, and it records
    // white.
    EXPECT_EQ(tintRow.picker().selectedRowInComponent(0), 0);
    EXPECT_TRUE(editor->properties()->get("tint").isEqual(Value(Color::create(1, 1, 1))));
}

TEST_F(FormRows, ClearingADateShowsNoneRecordsNoneAndCollapsesTheRow)
{
    // Pairs a date picker mode with the text its row shows once cleared: a date reads "None",
    // while a countdown reads as zero time.
    struct Case {
        int64_t mode;
        const char* cleared;
    };
    for (Case test : { Case { 1, "None" }, Case { 3, "00:00:00" } }) {
        SCOPED_TRACE(test.mode);
        auto shown = form({ group("", { property("when", "When", KPPropertyEditor_Date::dateWithDatePickerMode(test.mode), nullptr) }) });
        // The two modes hold different kinds of value: mode 3 a number of seconds, here one
        // minute, and mode 1 a date. A value is needed so that clearing has something to remove.
        Value(shown).setValueForKey(test.mode == 3 ? Value(60.0) : Value(Date(1000)), "when");
        present(shown);
        IndexPath path { 0, 0 };
        // The row is opened first; otherwise the check that clearing collapses it would pass
        // without anything having happened.
        editor->setCellExpanded(path, true);
        drain();
        auto& dateRow = row<KPDynamicFormEditor_Date>("when");
        dateRow.clear();
        drain();
        EXPECT_EQ(dateRow.dateLabel().text(), String(test.cleared));
        // Clearing records null in both modes, although the countdown still shows a time of zero.
        EXPECT_TRUE(editor->properties()->get("when").isNull());
        EXPECT_FALSE(editor->isCellExpanded(path));
        // Closes this form and lets the run loop finish, so the next mode starts with a form of
        // its own.
        editor->cancel();
        drain();
    }
}

TEST_F(FormRows, AStepperShowsTheNameOfItsStepElseTheFormattedNumber)
{
    // A step of 0 is passed on purpose. The control must still end up with a step greater than 0,
    // which is checked below, since otherwise its buttons would not move the value.
    auto editorWithNames = KPPropertyEditor_Stepper::stepperWithMinValue(0, 10, 0, "%0.1f");
    editorWithNames->setStepValueNamesMap(Dictionary::create({ { Value(0.0), Value("Off") } }));
    auto shown = form({ group("", { property("level", "Level", editorWithNames, &Classes::NSNumber()) }) });
    // The value is given as the whole number 0 while the name is stored under 0.0, so the lookup
    // must match by number and not by the way it was written.
    Value(shown).setValueForKey(Value(0), "level");
    present(shown);
    auto& stepperRow = row<KPDynamicFormEditor_Stepper>("level");
    EXPECT_EQ(stepperRow.valueLabel().text(), String("Off"));
    double ownStep = stepperRow.stepper().stepValue();
    EXPECT_GT(ownStep, 0);
    // The map has no name for 3, so the label falls back to the format "%0.1f" and reads "3.0".
    stepperRow.changePropertyValue(*shown->propertyDescriptorByName("level"), Value(3));
    EXPECT_EQ(stepperRow.valueLabel().text(), String("3.0"));
    EXPECT_EQ(editor->properties()->get("level"), Value(3.0));
}

TEST_F(FormRows, AnEmbeddedListOfAChoiceEditorIsReadOnlyAndListsTheChoices)
{
    // Type 3 puts a choice editor's choices into a list row. They are fixed by the editor, so the
    // row offers no add button, and the list shows the names "One" and "Two" and not the values 1
    // and 2.
    auto fixed = KPPropertyEditor_Choice::choiceEditorWithChoices(
        Array::create({ Value(KPChoice::choiceWithName("One", 1)), Value(KPChoice::choiceWithName("Two", 2)) }), 3);
    present(form({ group("", { property("choices", "Choices", fixed, nullptr) }) }));
    auto& listRow = row<KPDynamicFormEditor_EmbeddedList>("choices");
    EXPECT_TRUE(listRow.addButton().isHidden());
    EXPECT_TRUE(listRow.listEditor().readOnly());
    EXPECT_EQ(listRow.shownItems(), (std::vector<String> { "One", "Two" }));
    // Marks the second item as picked, so there is a selection that could leak into the next use
    // of this cell.
    listRow.listEditor().selectedItems()->append(listRow.listEditor().list()->at(1));

    // The same row, reused for an editable list, edits again and has nothing picked.
    RefPtr<KPDynamicFormEditor_EmbeddedList> reused(&listRow);
    auto names = KPPropertyEditor_EmbeddedList::listEditorWithDataType(1);
    auto edited = form({ group("", { property("names", "Names", names, &Array::staticClass()) }) });
    Value(edited).setValueForKey(Value(Array::create({ "a" })), "names");
    // The new form goes into the same editor without being presented again, so the table can give
    // the existing cell to the new row.
    editor->setForm(edited);
    layout();
    auto& namesRow = row<KPDynamicFormEditor_EmbeddedList>("names");
    // The checks after this mean something only if the cell really was reused. The reference held
    // in the test keeps the old cell alive, so a new cell cannot turn up at its address and pass
    // for it.
    ASSERT_EQ(&namesRow, reused.get());
    EXPECT_FALSE(namesRow.addButton().isHidden());
    EXPECT_FALSE(namesRow.listEditor().readOnly());
    // The read-only state, the hidden button and the picked item all belong to the earlier use,
    // and each must have been reset for the editable list.
    EXPECT_TRUE(namesRow.listEditor().tableView().isEditing());
    EXPECT_EQ(namesRow.listEditor().selectedItems()->count(), 0u);
    EXPECT_EQ(namesRow.shownItems(), (std::vector<String> { "a" }));
}

// A task that switches a text editor's variable keyboard mode (HTTP Request's body) reaches the row on
// screen: its component is registered under the new mode, and the one being edited takes the bar of the
// new mode at once.
TEST_F(FormRows, TextAndNoteRowsFollowTheirEditorsKeyboardMode)
{
    // Both editors start in mode 2. Only the note row gets the focus, so the two rows show the
    // difference between a component that is being edited and one that is not.
    auto line = KPPropertyEditor_Text::editorWithPrompt("text", 2);
    auto body = KPPropertyEditor_Note::editorWithPrompt("text", 2);
    present(form({ group("", { property("line", "Line", line, &Classes::NSString()), property("body", "Body", body, &Classes::NSString()) }) }));
    auto& lineRow = row<KPDynamicFormEditor_Text>("line");
    auto& bodyRow = row<KPDynamicFormEditor_Note>("body");
    ASSERT_TRUE(bodyRow.textView().becomeFirstResponder());
    auto bar = editor->supplementalKeyboard();
    EXPECT_EQ(editor->keyboardType(bodyRow.textView()), 2);
    EXPECT_EQ(bar->textComponent().get(), &bodyRow.textView());

    // In mode 0 the bar lets go of the text view, but the view keeps the focus: a change of mode
    // must not end the person's edit.
    body->setVariableKeyboardType(0);
    EXPECT_EQ(editor->keyboardType(bodyRow.textView()), 0);
    EXPECT_TRUE(bodyRow.textView().isFirstResponder());
    EXPECT_FALSE(bar->textComponent());
    // Going from 0 to 1 must attach the bar again, though the text view did not gain focus anew.
    body->setVariableKeyboardType(1);
    EXPECT_EQ(editor->keyboardType(bodyRow.textView()), 1);
    EXPECT_TRUE(bodyRow.textView().isFirstResponder());
    EXPECT_EQ(bar->textComponent().get(), &bodyRow.textView());

    // The line row is not being edited, so only its registered mode changes, and the focus stays
    // in the note.
    line->setVariableKeyboardType(1);
    EXPECT_EQ(editor->keyboardType(lineRow.textField()), 1);
    EXPECT_TRUE(bodyRow.textView().isFirstResponder());
}

// A stored value of another kind than the row shows (a record from an older version, a value a task put
// there): the row shows it without harm, and saving without touching it gives the value back as it was.
TEST_F(FormRows, AStoredValueOfAnotherKindIsShownAndGoesBackUntouched)
{
    // Includes texts, lists and dictionaries as well as numbers and a date far beyond what the
    // rows are made for. 1e300, for example, does not fit into a 64-bit integer and lies far
    // outside the stepper's range of 0 to 10, yet it must not come back cut down to 10.
    const Value odd[] = { Value("not a number"), Value(1e300), Value(-1e300), Value(Array::create({ "a", "b" })),
        Value(Dictionary::create({ { "k", "v" } })), Value(Date(1e18)) };
    for (const Value& stored : odd) {
        SCOPED_TRACE(stored.description().utf8());
        auto shown = form({ group("", {
                                          text("text", "Text"),
                                          property("count", "Count", KPPropertyEditor_Stepper::stepperWithMinValue(0, 10, 0.5, "%0.2f"),
                                              &Classes::NSNumber()),
                                          property("flag", "Flag", KPPropertyEditor_Boolean::booleanWithInvertValue(false), &Classes::NSNumber()),
                                          property("when", "When", KPPropertyEditor_Date::dateWithDatePickerMode(1), nullptr),
                                          property("timer", "Timer", KPPropertyEditor_Date::dateWithDatePickerMode(3), nullptr),
                                          property("colour", "Colour", colours(1), &Classes::NSString()),
                                      }) });
        // The same value goes into all six rows, so each kind of row meets kinds it was not made
        // for.
        for (const char* key : { "text", "count", "flag", "when", "timer", "colour" })
            Value(shown).setValueForKey(stored, key);
        present(shown);
        // Opening the two date rows brings their pickers into play too, so the odd value also has
        // to pass through them and not just through the labels.
        for (const char* key : { "when", "timer" }) {
            auto path = pathOf(key);
            ASSERT_TRUE(path);
            editor->setCellExpanded(*path, true);
        }
        drain();
        // The rows are laid out before saving, so a row that altered its value while showing it
        // would be found out below.
        layout();
        editor->doSave();
        ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
        // A text row holds text: it gives the value back as its text.
        EXPECT_EQ(formValue("text"), Value(stored.description()));
        for (const char* key : { "count", "flag", "when", "timer", "colour" })
            EXPECT_TRUE(formValue(key).isEqual(stored)) << key;
    }
}
