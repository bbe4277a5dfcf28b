/*
 * Drives the keyboard's two popups, the list of variable names and the chooser of a variable's
 * class, with a scripted presenter and a fake editor around them. The fixture ties one keyboard to
 * one text field, and the tests present a popup on the root controller with that keyboard. They
 * then act through row taps, control events, close or cancel, and look for the effect in the text
 * field, in the popup's own state or in a recording delegate. Insertions and chooser outcomes may
 * arrive after the action returns, so the tests run the main loop before checking them.
 */
#include "KeyboardTestSupport.h"
#include "forms/KPAccessoryButton.h"
#include "forms/KPVariableClassChooser.h"
#include "forms/KPVariableClassChooserDelegate.h"
#include "forms/KPVariableClassChooser_CollectionCell.h"
#include "forms/KPVariableKeyboard.h"
#include "forms/KPVariablesPopupViewController.h"
#include "loop/RunLoop.h"
#include "runtime/Dictionary.h"
#include "ui/NavigationController.h"
#include "ui/Presenter.h"
#include "ui/ScriptedPresenter.h"
#include "ui/SegmentedControl.h"
#include "ui/SystemColors.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Keeps the outcomes in order of arrival, so a test can check their number as well as their
// content. The type text is taken during the call, so a later change of the chooser's class does
// not alter a recorded entry. The chooser must have a class by then, since it is dereferenced
// unchecked.
class RecordingChooserDelegate final : public KPVariableClassChooserDelegate {
public:
    std::vector<std::pair<bool, std::string>> outcomes;
    void variableClassChooser(KPVariableClassChooser& chooser, bool finished) override
    {
        outcomes.emplace_back(finished, chooser.variableClass()->typeString().utf8());
    }
};

class VariablesPopupTest : public testing::Test {
protected:
    void SetUp() override
    {
        Presenter::setCurrent(presenter);
        root = presenter->rootViewController();
        keyboard->setFrame({ {}, { 375, KPSupplementalKeyboard::firstRowHeight } });
        keyboard->setTableViewEditor(&editor);
        keyboard->setTextComponent(field);
    }
    void TearDown() override
    {
        // The editor is a plain member handed over by address, while the keyboard is reference
        // counted and could have other holders. Detaching it here keeps the keyboard from pointing
        // at an editor that is destroyed with the fixture.
        keyboard->setTableViewEditor(nullptr);
        Presenter::setCurrent(nullptr);
    }
    // For checks that something does not happen. The condition is never true, so the loop runs for
    // the whole 0.05 seconds and late work gets its chance to show up.
    void settle()
    {
        RunLoop::main().runUntil([] { return false; }, std::chrono::duration<double>(0.05));
    }

    RefPtr<ScriptedPresenter> presenter = ScriptedPresenter::create();
    RefPtr<ViewController> root;
    OrvexTest::FakeKeyboardEditor editor;
    RefPtr<KPVariableKeyboard> keyboard = make<KPVariableKeyboard>();
    RefPtr<TextField> field = make<TextField>();
};

// Finds the class by address, not by name. A class that is not listed gives classes().size(), one
// past the last row, so callers must check the result before using it as a row.
size_t rowOfClass(const KPVariableClassChooser& chooser, const ClassInfo& info)
{
    auto& classes = chooser.classes();
    return static_cast<size_t>(std::find(classes.begin(), classes.end(), &info) - classes.begin());
}

} // namespace

TEST_F(VariablesPopupTest, APopupListsOneScopeAndInsertsTheChosenName)
{
    // With scope "a", both the "a:" and the "a__" prefix count as belonging to it. "x" has no
    // scope and "s:date" has another, so three names remain, in their given order.
    std::vector<String> names { "x", "a:one", "a:two", "s:date", "a__three" };
    auto popup = KPVariablesPopupViewController::present(*root, "a", names, nullptr, "Action", *keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->variables(), (std::vector<String> { "a:one", "a:two", "a__three" }));
    EXPECT_EQ(popup->preferredContentSize(), (Size { 400, 131 }));
    EXPECT_EQ(popup->title(), "Action");
    auto navigation = popup->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), ModalPresentationStyle::Popover);
    EXPECT_EQ(navigation->popoverPresentationController()->permittedArrowDirections(), PopoverPresentationController::Down);

    // With the Macro type the chosen name goes in as $(name), scope prefix included, after the
    // text already in the field.
    editor.type = KPVariableKeyboardType::Macro;
    field->setText("Hi ");
    popup->tableView().layoutIfNeeded();
    // Rows count within the filtered list, so row 1 is "a:two" and not the second entry of names.
    popup->tableView().tapRowAtIndexPath({ 0, 1 });
    // The wait ends at the first text that is neither empty nor the starting "Hi ", so a field
    // that is briefly cleared does not end it early.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !field->text().isEmpty() && field->text() != "Hi "; }, std::chrono::seconds(2)));
    EXPECT_EQ(field->text(), "Hi $(a:two)");
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(VariablesPopupTest, ClosingInsertsNothing)
{
    auto popup = KPVariablesPopupViewController::present(*root, String(), { "x", "y" }, nullptr, "Runtime", *keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(popup);
    popup->close();
    // There is no change to wait for, so the loop runs for a fixed time before the field is found
    // still empty.
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(VariablesPopupTest, SourceRectanglesEndAtTheScreensRightEdge)
{
    Rect bounds { { 0, 0 }, { 375, 667 } };
    // 340 + 60 = 400 passes the right edge at 375, so x moves back to 375 - 60 = 315 while y and
    // the size stay. The next rectangle ends at 160 and is left alone; the last ends exactly at
    // 375, which still counts as inside.
    EXPECT_EQ(KPVariablesPopupViewController::popoverSourceRect({ { 340, 600 }, { 60, 48 } }, bounds), (Rect { { 315, 600 }, { 60, 48 } }));
    EXPECT_EQ(KPVariablesPopupViewController::popoverSourceRect({ { 100, 600 }, { 60, 48 } }, bounds), (Rect { { 100, 600 }, { 60, 48 } }));
    EXPECT_EQ(KPVariablesPopupViewController::popoverSourceRect({ { 315, 600 }, { 60, 48 } }, bounds), (Rect { { 315, 600 }, { 60, 48 } }));
}

TEST_F(VariablesPopupTest, TheHelpButtonReachesTheTablesDelegate)
{
    auto popup = KPVariablesPopupViewController::present(*root, String(), { "x", "y" }, nullptr, "Runtime", *keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(popup);
    // The view gets its size and the table its layout first, so that a cell exists for row 1 when
    // it is asked for.
    popup->view()->setFrame({ {}, popup->preferredContentSize() });
    popup->tableView().layoutIfNeeded();
    auto cell = popup->tableView().cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(cell);
    auto help = dynamic_cast<KPAccessoryButton*>(cell->accessoryView().get());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->frame().size, (Size { 43, 43 }));
    help->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    // The popup now holds the path of the row whose button was pressed, which shows that the press
    // was matched to its row.
    EXPECT_EQ(popup->indexPath(), (IndexPath { 0, 1 }));
}

TEST_F(VariablesPopupTest, TheChooserOpensOnTheKindAndTintsTheDefault)
{
    RecordingChooserDelegate delegate;
    auto chooser = KPVariableClassChooser::present(*root, &delegate,
        KPVariableClass::variableClass(&Dictionary::staticClass(), &Classes::NSString()), String(), keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(chooser);
    // One height of 44 for each listed class, and 44 more on top of them.
    EXPECT_EQ(chooser->preferredContentSize(),
        (Size { 400, 44.0 * static_cast<double>(KPVariableClass::listVariableClasses().size()) + 44 }));
    // The returned view is not used; asking for it comes first so that the view is there before
    // the segments are read.
    chooser->view();
    auto& segments = chooser->collectionCell().segCollectionClass();
    // Segment 0 stands for no collection, 1 for Array and 2 for Dictionary, as the steps below
    // confirm.
    EXPECT_EQ(segments.selectedSegmentIndex(), 2);
    EXPECT_FALSE(segments.tintColor() == SystemColors::gray());
    EXPECT_TRUE(chooser->collectionCell().btnHelp().isEnabled());

    segments.setSelectedSegmentIndex(1);
    // The event is sent by hand after the index is set, since the chooser takes up the new
    // collection class in response to it.
    segments.sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_EQ(chooser->variableClass()->collectionClass(), &Array::staticClass());
    EXPECT_DOUBLE_EQ(segments.tintColor()->red(), SystemColors::gray()->red());

    segments.setSelectedSegmentIndex(0);
    segments.sendActionsForControlEvents(ControlEvent::ValueChanged);
    EXPECT_FALSE(chooser->variableClass()->collectionClass());
    EXPECT_FALSE(chooser->collectionCell().btnHelp().isEnabled());
}

TEST_F(VariablesPopupTest, ChoosingARowFinishesWithThatClass)
{
    RecordingChooserDelegate delegate;
    auto chooser = KPVariableClassChooser::present(*root, &delegate,
        KPVariableClass::variableClass(&Dictionary::staticClass(), &Classes::NSString()), String(), keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(chooser);
    chooser->view();
    auto& segments = chooser->collectionCell().segCollectionClass();
    // Moves from Dictionary to Array first, so that the final "Array of Number" has to combine the
    // segment's choice with the row's.
    segments.setSelectedSegmentIndex(1);
    segments.sendActionsForControlEvents(ControlEvent::ValueChanged);

    size_t numberRow = rowOfClass(*chooser, Classes::NSNumber());
    ASSERT_LT(numberRow, chooser->classes().size());
    // A help button changes the chosen class without finishing.
    chooser->accessoryButtonTappedForRowWithIndexPath(chooser->tableView(), { 0, numberRow });
    EXPECT_EQ(chooser->variableClass()->elementClass(), &Classes::NSNumber());
    EXPECT_TRUE(delegate.outcomes.empty());

    chooser->tableView().tapRowAtIndexPath({ 0, numberRow });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !delegate.outcomes.empty(); }, std::chrono::seconds(2)));
    ASSERT_EQ(delegate.outcomes.size(), 1u);
    EXPECT_TRUE(delegate.outcomes[0].first);
    EXPECT_EQ(delegate.outcomes[0].second, "Array of Number");
    // The tapped row must not stay selected once the choice is reported.
    EXPECT_FALSE(chooser->tableView().indexPathForSelectedRow());
}

TEST_F(VariablesPopupTest, CancellingTheChooserReportsNo)
{
    RecordingChooserDelegate delegate;
    auto chooser = KPVariableClassChooser::present(*root, &delegate, nullptr, "Type", keyboard, *keyboard, {}, nullptr);
    ASSERT_TRUE(chooser);
    // Without a starting class the chooser falls back to a plain Object with no collection.
    EXPECT_EQ(chooser->variableClass()->elementClass(), &Object::staticClass());
    EXPECT_FALSE(chooser->variableClass()->collectionClass());
    chooser->cancel();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return !delegate.outcomes.empty(); }, std::chrono::seconds(2)));
    ASSERT_EQ(delegate.outcomes.size(), 1u);
    EXPECT_FALSE(delegate.outcomes[0].first);
}
