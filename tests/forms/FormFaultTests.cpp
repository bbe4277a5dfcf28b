/*
 * Puts the form editor under strain: sections with many rows, cells that scroll away in the middle
 * of an edit, focus requests for distant or absent rows, forms that cannot be presented, and a
 * thread that blocks until the form is saved. Much of the editor's work finishes in later turns of
 * the main run loop, so the tests turn that loop before they look at results. The last test builds
 * its editor without the fixture, because it has to drop its own references and see the editor
 * freed.
 */
#include "FormTestSupport.h"

#include "forms/KPBasicChoiceModel.h"
#include "forms/KPDynamicFormEditor_ChoiceList.h"
#include "forms/KPDynamicFormEditor_List.h"
#include "forms/KPDynamicFormEditor_Text.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_List.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPListEditor.h"
#include "loop/ConditionWait.h"
#include "support/TestSupport.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include <atomic>
#include <set>
#include <thread>

using namespace Orvex;
using namespace FormTest;

namespace {

// Makes one group of text rows whose names are the prefix and a running number from 0, also used
// as the label. With prefix "long" and count 150 the rows run from "long0" to "long149".
RefPtr<KPPropertyDescriptorGroup> manyRows(const char* title, const char* prefix, size_t count)
{
    auto descriptors = Array::create();
    for (size_t index = 0; index < count; ++index) {
        std::string name = std::string(prefix) + std::to_string(index);
        descriptors->append(text(name.c_str(), name.c_str()));
    }
    return KPPropertyDescriptorGroup::groupWithDisplayName(title, std::move(descriptors));
}

RefPtr<KPForm> formOf(std::initializer_list<RefPtr<KPPropertyDescriptorGroup>> groups)
{
    return form(groups);
}

} // namespace

class FormFaults : public FormEditorTest { };

TEST_F(FormFaults, RowTagsStayUniqueInSectionsOfMoreThanAHundredRows)
{
    present(formOf({ manyRows("Long", "long", 150), manyRows("Short", "short", 3) }));
    // A set drops duplicates, so its size reaches 150 + 3 = 153 only if no two rows share a tag. A
    // scheme such as section * 100 + row would fail here, because row 100 of section 0 and row 0
    // of section 1 would both get 100.
    std::set<int64_t> tags;
    for (size_t row = 0; row < 150; ++row)
        tags.insert(editor->tagForIndexPath({ 0, row }));
    for (size_t row = 0; row < 3; ++row)
        tags.insert(editor->tagForIndexPath({ 1, row }));
    EXPECT_EQ(tags.size(), 153u);
    // No row in either section may use the tag 0.
    EXPECT_EQ(tags.count(0), 0u);

    // Return in row 99 goes to row 100 of the same section, not to the first row of the next.
    auto& field = row<KPDynamicFormEditor_Text>("long99").textField();
    // The returned row is not needed; asking for it brings its cell into being before Return is
    // pressed in the row above.
    row<KPDynamicFormEditor_Text>("long100");
    field.becomeFirstResponder();
    field.pressReturn();
    EXPECT_TRUE(row<KPDynamicFormEditor_Text>("long100").textField().isFirstResponder());
}

// The row being edited scrolls away and its cell goes back to the table for other rows: what was typed
// in it is still what the form gets.
TEST_F(FormFaults, TextTypedInARowThatScrollsAwayIsSaved)
{
    present(formOf({ manyRows("Long", "long", 60) }));
    auto& field = row<KPDynamicFormEditor_Text>("long0").textField();
    ASSERT_TRUE(field.becomeFirstResponder());
    field.insertText("typed");
    // Asking for the last row and then for one in the middle scrolls "long0" out of view while its
    // field is still being edited. The field reference isn't used after this point, since its cell
    // may by then show another row.
    row<KPDynamicFormEditor_Text>("long59");
    row<KPDynamicFormEditor_Text>("long30");
    editor->doSave();
    ASSERT_TRUE(runUntil([&] { return delegate->success.has_value(); }));
    EXPECT_EQ(formValue("long0"), Value("typed"));
    // The typed text must stay with "long0" and not follow the cell into a row that takes it over.
    EXPECT_TRUE(formValue("long30").isNil());
}

TEST_F(FormFaults, FocusingARowFarBelowScrollsToItAndFocusesIt)
{
    present(formOf({ manyRows("Long", "long", 200) }));
    editor->becomeFirstResponder("long180");
    // Scrolling and focusing may take several turns of the run loop, so the queued work runs out
    // before the row is checked.
    drain();
    EXPECT_TRUE(row<KPDynamicFormEditor_Text>("long180").textField().isFirstResponder());
}

TEST_F(FormFaults, FocusingAPropertyWithoutARowGivesUpAfterAFewTurnsAndLogsOnce)
{
    present(formOf({ group("", { text("a", "A") }) }));
    // The capture must exist before the focus request, or a line logged during the call itself
    // would be missed.
    OrvexTest::LogCapture log;
    editor->becomeFirstResponder("missing");
    int turns = 0;
    // The loop ends when the run loop has nothing left to do. If the editor kept trying without
    // end, the count would stop it at 1000 turns and the check below would fail instead of the
    // test hanging.
    while (RunLoop::main().runOnce() && turns < 1000)
        ++turns;
    EXPECT_LT(turns, 1000);
    size_t lines = 0;
    for (const String& line : log.lines())
        lines += line.contains("missing") ? 1 : 0;
    EXPECT_EQ(lines, 1u);
}

TEST_F(FormFaults, AFormThatCannotBeShownDoesNotWait)
{
    // Nothing in this test signals the condition, so a call that began to wait would not be
    // released by it.
    ConditionWait condition;
    auto shown = formOf({ group("", { text("a", "A") }) });
    EXPECT_EQ(KPDynamicFormEditor::presentAndWait(shown, nullptr, condition, true), Presenter::Outcome::CannotPresent);
    EXPECT_TRUE(presenter->presentedControllers().empty());

    // The current presenter is shared state, so it is put back before the test ends. The check in
    // between is an EXPECT, which lets the test go on to that step even when it fails.
    Presenter::setCurrent(nullptr);
    EXPECT_EQ(KPDynamicFormEditor::presentAndWait(shown, nullptr, condition, false), Presenter::Outcome::CannotPresent);
    Presenter::setCurrent(presenter);
}

TEST_F(FormFaults, ARunWaitsForTheFormAndGoesOnOnceItIsSaved)
{
    ConditionWait condition;
    auto shown = formOf({ group("", { text("a", "A") }) });
    auto recorder = make<RecordingFormDelegate>();
    // The flag is atomic because both threads use it. The outcome is a plain variable: the thread
    // writes it, and this test reads it only after the join.
    std::atomic<bool> finished { false };
    Presenter::Outcome outcome = Presenter::Outcome::TimedOut;
    // presentAndWait holds its thread until the form is done, so it runs on a thread of its own
    // while this one keeps turning the main run loop that shows the form.
    std::thread run([&] {
        outcome = KPDynamicFormEditor::presentAndWait(shown, recorder, condition, false);
        finished = true;
    });
    RefPtr<KPDynamicFormEditor> screen;
    // The editor is not handed back by the call, so it is found through the screens: the root
    // presents a navigation controller, and the editor is on top of it. Each step may still be
    // empty in early turns.
    ASSERT_TRUE(runUntil([&] {
        RefPtr<ViewController> top = root().presentedViewController();
        auto* navigation = top ? dynamic_cast<NavigationController*>(top.get()) : nullptr;
        screen = navigation ? RefPtr<KPDynamicFormEditor>(dynamic_cast<KPDynamicFormEditor*>(navigation->topViewController().get())) : nullptr;
        return screen != nullptr;
    }));
    EXPECT_FALSE(finished);
    screen->setPropertyValue(*shown->propertyDescriptorByName("a"), "typed");
    screen->doSave();
    // The main run loop is drained on each pass, so work that the waiting thread needs done there
    // can still run.
    ASSERT_TRUE(OrvexTest::waitUntil([&] {
        drain();
        return finished.load();
    }));
    run.join();
    EXPECT_EQ(outcome, Presenter::Outcome::Done);
    EXPECT_TRUE(recorder->success.value_or(false));
    EXPECT_EQ(Value(shown).valueForKey("a"), Value("typed"));
}

// The chooser and list rows remember where to record what their screen reports, without keeping the
// form screen alive: once it is let go, it is gone.
TEST(FormRowHolds, AFormLetGoIsFreedAfterItsChooserAndListRowsWereUsed)
{
    // The last argument picks the kind of row; 2 gives the one that opens a chooser, as the cast
    // further down requires.
    auto choices = KPPropertyEditor_Choice::choiceEditorWithModel(
        KPBasicChoiceModel::modelWithValues(Array::create({ "r", "g" }), Array::create({ "Red", "Green" })), 2);
    auto shown = formOf({ group("", { property("colour", "Colour", choices, &Classes::NSString()),
        property("names", "Names", KPPropertyEditor_List::listEditorWithDataType(1), &Array::staticClass()) }) });
    auto editor = KPDynamicFormEditor::newInstance();
    WeakPtr<KPDynamicFormEditor> watched(editor.get());
    editor->setForm(shown);
    auto navigation = NavigationController::create(editor);
    // The table needs a size and a layout pass before it has cells to return.
    navigation->view()->setFrame({ {}, { 375, 667 } });
    navigation->view()->layoutIfNeeded();
    editor->tableView().layoutIfNeeded();
    auto rowAt = [&](const char* name) { return editor->tableView().cellForRowAtIndexPath(*editor->indexPathForPropertyName(name)); };

    // The strong reference keeps the cell alive while the chooser is on screen. It must be dropped
    // again before the final check, as the cell might otherwise hold on to more than itself.
    RefPtr<TableViewCell> colour = rowAt("colour");
    auto* choiceRow = dynamic_cast<KPDynamicFormEditor_ChoiceList*>(colour.get());
    ASSERT_TRUE(choiceRow);
    choiceRow->handleSelection(*editor, *editor->indexPathForPropertyName("colour"));
    RefPtr<KPChooserView> chooser = choiceRow->chooser();
    ASSERT_TRUE(chooser);
    // The choice is reported by calling the row directly, as the chooser would, and the editor
    // must have recorded it at once.
    choiceRow->itemSelected(Value("g"), *chooser);
    EXPECT_EQ(editor->properties()->get("colour"), Value("g"));
    navigation->popViewController(false);
    chooser = nullptr;

    RefPtr<TableViewCell> names = rowAt("names");
    auto* listRow = dynamic_cast<KPDynamicFormEditor_List*>(names.get());
    ASSERT_TRUE(listRow);
    listRow->handleSelection(*editor, *editor->indexPathForPropertyName("names"));
    RefPtr<KPListEditor> list = listRow->listEditor();
    ASSERT_TRUE(list);
    list->doDone();
    list = nullptr;

    // Cells, editor and navigation controller are all let go here, and the chooser and list editor
    // were let go above. A reference left in this body could keep the editor alive and spoil the
    // check.
    colour = nullptr;
    names = nullptr;
    editor = nullptr;
    navigation = nullptr;
    // Work still queued on the run loop may hold references of its own, so it is run to the end
    // before the weak pointer is read.
    while (RunLoop::main().runOnce()) { }
    EXPECT_FALSE(watched.strongRef());
}
