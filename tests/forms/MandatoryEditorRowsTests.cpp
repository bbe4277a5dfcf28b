/*
 * Drives a whole form from refusal to success, working each row through the real screen that opens
 * for it. Each value takes the same path: a tap or row action opens an editor, the editor
 * finishes, and the value turns up in the form editor's properties. Only the last save carries the
 * values into the form object. Screens and results arrive through the run loop, so the steps drain
 * it or wait on a condition before they look.
 */
#include "FormTestSupport.h"
#include "forms/KPBasicChoiceModel.h"
#include "forms/KPDynamicFormEditor_ActionIcon.h"
#include "forms/KPDynamicFormEditor_ChoiceList.h"
#include "forms/KPDynamicFormEditor_List.h"
#include "forms/KPPropertyEditor_ActionIcon.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "forms/KPPropertyEditor_List.h"
#include "model/KPActionIcon.h"
#include "runtime/Array.h"
#include "loop/RunLoop.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "ui/TextView.h"
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPTextViewController.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace FormTest;

namespace {

// Adds access to the screen on top of the navigation stack, which shows whether an editor has
// opened or has returned to the form.
class MandatoryEditorRows : public FormEditorTest {
protected:
    RefPtr<ViewController> top() { return editor->navigationController()->topViewController(); }
};

} // namespace

// A form whose mandatory choice, list and icon rows start empty is refused, then filled through the
// chooser, the list editor and the icon editor, and saved.
TEST_F(MandatoryEditorRows, AreFilledThroughTheirEditorsAndTheFormSaves)
{
    auto colours = KPPropertyEditor_Choice::choiceEditorWithModel(
        KPBasicChoiceModel::modelWithValues(Array::create({ "r", "g", "b" }), Array::create({ "Red", "Green", "Blue" })), 2);
    present(form({ group("Rows", {
        property("picked", "Picked", colours, nullptr, true),
        property("items", "Items", KPPropertyEditor_List::listEditorWithDataType(1), nullptr, true),
        property("icon", "Icon", make<KPPropertyEditor_ActionIcon>(), nullptr, true),
    }) }));
    editor->doSave();
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return presenter->lastAlert() != nullptr; }));
    // The delegate must not have heard of a result yet: the refusal shows only as an alert, and
    // success stays unset until the second save.
    EXPECT_FALSE(delegate->success.has_value());
    // The alert has to be gone before the rows are tapped, since the later steps look at which
    // screen is on top or presented.
    presenter->lastAlert()->dismissViewController(false);
    drain();

    // The chooser: single selection, the current value ticked, a tap records and closes.
    editor->tableView().tapRowAtIndexPath(*pathOf("picked"));
    drain();
    // The cast gives null for a screen of another class, so the assertion stops the test before a
    // wrong pointer is used.
    auto* chooser = Value(top()).as<KPChooserView>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), String("Picked"));
    EXPECT_EQ(chooser->items()->count(), 3u);
    // Row 1 is the second entry, titled "Green" with the value "g"; the property below must hold
    // the value and not the title.
    chooser->tableView().tapRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return top().get() == editor.get(); }));
    EXPECT_EQ(editor->properties()->get("picked"), Value("g"));

    // The list editor: a text made by its presenter, then Done.
    editor->tableView().tapRowAtIndexPath(*pathOf("items"));
    drain();
    auto* list = Value(top()).as<KPListEditor>();
    ASSERT_TRUE(list);
    list->addNewElement();
    drain();
    auto* text = Value(top()).as<KPTextViewController>();
    ASSERT_TRUE(text);
    text->edtText()->setText("first");
    text->doSave();
    // Done is pressed only after the text has reached the list, because the expected array has to
    // contain that one element.
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return list->list()->count() == 1; }));
    list->doDone();
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return editor->properties()->get("items").asArray() != nullptr; }));
    EXPECT_EQ(top().get(), editor.get());
    Array* items = editor->properties()->get("items").asArray();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), 1u);

    // The icon editor, presented for the row: a glyph, saved.
    auto& iconRow = row<KPDynamicFormEditor_ActionIcon>("icon");
    EXPECT_FALSE(iconRow.supportsContactIcon());
    iconRow.doAddIcon();
    drain();
    // Either the form editor itself or its navigation controller may report the presented screen,
    // so the second is asked when the first has none.
    RefPtr<ViewController> presented = editor->presentedViewController() ? editor->presentedViewController()
                                                                         : editor->navigationController()->presentedViewController();
    auto* iconNavigation = Value(presented).as<NavigationController>();
    ASSERT_TRUE(iconNavigation);
    auto* iconEditor = Value(iconNavigation->topViewController()).as<KPActionIconEditor>();
    ASSERT_TRUE(iconEditor);
    iconEditor->segIconType().setSelectedSegmentIndex(1);
    // The index was set from code, so the test calls the change handler itself before saving.
    iconEditor->iconTypeChanged();
    iconEditor->doSave();
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return editor->properties()->get("icon").as<KPActionIcon>() != nullptr; }));

    editor->doSave();
    ASSERT_TRUE(OrvexTest::runLoopUntil(RunLoop::main(), [&] { return delegate->success.has_value(); }));
    EXPECT_TRUE(*delegate->success);
    // Up to here the values were read from the editor's properties; now the form object is asked,
    // which shows that saving passed them on.
    EXPECT_EQ(Value(editor->form()).valueForKey("picked"), Value("g"));
    EXPECT_EQ(formValue("icon").as<KPActionIcon>()->type(), KPActionIconTypeGlyph);
}
