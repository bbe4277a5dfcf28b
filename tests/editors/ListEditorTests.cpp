/*
 * Exercises the list editor as a person would: items are added, deleted, moved and picked, and the
 * editor is then left by Done, Cancel or Back. The owner keeps what it was told about closing,
 * about the change to dirty and about the selection, along with a copy of the final list. The way
 * out decides the report: Done saves, Cancel asks first when the list was changed, and Back saves
 * a changed list without asking. The element type, a choice model and the read-only flag each
 * alter what a row or the add button does.
 */
#include "EditorsTestSupport.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "forms/KPBasicChoiceModel.h"
#include "runtime/Array.h"
#include "ui/BarButtonItem.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/KPDictionaryEntry.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "viewers/KPChooserView.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPTextViewController.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

// Elements of this type open in the text editor when tapped, and the add button is offered for
// them. Tests that pass 0 instead get a list without the add button.
constexpr int64_t textType = 1;

class ListOwner final : public Object, public KPListEditorDelegate {
    ORVEX_OBJECT(ListOwner, Object)
public:
    ListOwner() = default;
    void listEditorFinished(KPListEditor& editor, bool saved) override
    {
        finished.push_back(saved);
        // A copy is taken, so the saved list stays as it was at the report whatever the editor
        // does with its own array later.
        savedList = editor.list()->copy();
    }
    void listEditorDirtyChanged(KPListEditor&, bool dirty) override { dirtyChanges.push_back(dirty); }
    void listEditorSelectionChanged(KPListEditor&, Array& items) override { selections.push_back(items.count()); }

    std::vector<bool> finished;
    std::vector<bool> dirtyChanges;
    std::vector<size_t> selections;
    RefPtr<Array> savedList;
};

class ListEditor : public EditorTest {
protected:
    // Pushes the editor before returning it, so tests that set the mandatory flag do so on a
    // screen that is already up. Every editor opened this way reports to the same owner.
    RefPtr<KPListEditor> open(std::initializer_list<Value> items, int64_t type = textType, const char* title = "Items")
    {
        auto editor = KPListEditor::newInstance(Value(Array::create(items)), type, title, owner.get(), false, String());
        push(editor);
        return editor;
    }
    static std::vector<String> texts(const KPListEditor& editor)
    {
        std::vector<String> result;
        // The cast is there because list() cannot be called on a const editor; the elements are
        // only read.
        for (const Value& element : const_cast<KPListEditor&>(editor).list()->items())
            result.push_back(element.description());
        return result;
    }

    // Shared by all editors of one test, which is why a test with several cases clears the
    // finished reports between them. The fixture holds the reference, as the editors are handed a
    // plain pointer.
    RefPtr<ListOwner> owner { make<ListOwner>() };
};

} // namespace

ORVEX_DEFINE_CLASS(ListOwner)

TEST_F(ListEditor, AMandatoryEmptyListRefusesDoneAndCancelClosesWithNo)
{
    auto editor = open({});
    editor->setMandatory(true);
    editor->doDone();
    settle();
    EXPECT_EQ(lastAlertTitle(), String("Items"));
    EXPECT_EQ(lastAlertMessage(), String("List should not be empty"));
    EXPECT_EQ(top().get(), editor.get());
    EXPECT_TRUE(owner->finished.empty());
    ASSERT_TRUE(answerAlert("OK"));
    // The list is empty but unchanged, so Cancel asks nothing and reports false. Being mandatory
    // stops Done only, so a person can still get out.
    editor->doCancel();
    settle();
    EXPECT_EQ(owner->finished, (std::vector<bool> { false }));
}

// Each close reports once, with the person's answer: a discarded list is never reported as saved.
TEST_F(ListEditor, EveryCloseReportsOnceWithTheAnswer)
{
    struct Case {
        const char* answer;
        std::vector<bool> reports;
    };
    for (const Case& c : { Case { "No", { false } }, Case { "Yes", { true } } }) {
        owner->finished.clear();
        auto editor = open({ "a", "b" });
        // The deletion makes the list dirty. Without it Cancel would close at once, with no
        // question for the cases to answer.
        editor->deleteData({ 0, 0 });
        editor->doCancel();
        EXPECT_EQ(lastAlertMessage(), String("List was changed. Would you like to save changes?"));
        ASSERT_TRUE(answerAlert(c.answer));
        settle();
        EXPECT_EQ(owner->finished, c.reports) << c.answer;
        EXPECT_NE(top().get(), editor.get()) << c.answer;
    }
    owner->finished.clear();
    auto done = open({ "a" });
    // Removes by value and not by row, which leaves the list empty. With the mandatory flag off,
    // Done accepts that and reports a save.
    done->removeElement("a");
    done->setMandatory(false);
    done->doDone();
    settle();
    EXPECT_EQ(owner->finished, (std::vector<bool> { true }));

    // Cancel on the question keeps the editor and reports nothing.
    owner->finished.clear();
    auto staying = open({ "a" });
    staying->deleteData({ 0, 0 });
    staying->doCancel();
    ASSERT_TRUE(answerAlert("Cancel"));
    settle();
    EXPECT_EQ(top().get(), staying.get());
    EXPECT_TRUE(owner->finished.empty());
}

TEST_F(ListEditor, ASubEditorPushedOverAChangedListReportsNothingUntilTheListIsLeft)
{
    auto editor = open({ "a", "b" });
    editor->deleteData({ 0, 1 });
    // Row 0 still holds "a" after the deletion. The tap pushes its text editor over the changed
    // list, which covers the list's screen without leaving it, so no report may come yet.
    editor->tableView().tapRowAtIndexPath({ 0, 0 });
    drain();
    ASSERT_TRUE(Value(top()).as<KPTextViewController>());
    EXPECT_TRUE(owner->finished.empty());
    back();
    EXPECT_EQ(top().get(), editor.get());
    EXPECT_TRUE(owner->finished.empty());
    // Unlike Cancel, Back on a changed list puts no question: it reports true, and the saved list
    // holds the one item left.
    back();
    EXPECT_EQ(owner->finished, (std::vector<bool> { true }));
    EXPECT_EQ(owner->savedList->count(), 1u);

    // Left unchanged with Back: nothing to report.
    owner->finished.clear();
    open({ "a" });
    back();
    EXPECT_TRUE(owner->finished.empty());
}

TEST_F(ListEditor, AddDeleteMoveAndDuplicates)
{
    auto editor = open({ "a", "b", "a" });
    auto presenter = editor->dataDescriptorForType(textType);
    ASSERT_TRUE(presenter);
    EXPECT_FALSE(UIBarButtonItemExtended::altHidden(*editor->btnAdd()));
    // The check for duplicates applies to a new item only. The list was opened with "a" twice and
    // keeps both, while adding a second "b" is refused with an alert.
    editor->dataDescriptorDataCreated(*presenter, Value("b"));
    EXPECT_EQ(lastAlertMessage(), String("Such entity already exists in the list: 'b'"));
    ASSERT_TRUE(answerAlert("OK"));
    EXPECT_EQ(texts(*editor), (std::vector<String> { "a", "b", "a" }));
    editor->dataDescriptorDataCreated(*presenter, Value("c"));
    EXPECT_EQ(texts(*editor), (std::vector<String> { "a", "b", "a", "c" }));
    // Deleting the second "a" removes that row only.
    editor->deleteData({ 0, 2 });
    EXPECT_EQ(texts(*editor), (std::vector<String> { "a", "b", "c" }));
    // The target row counts positions after the item has been taken out: moving row 0 of a, b, c
    // to row 2 gives b, c, a.
    editor->moveRowAtIndexPath(editor->tableView(), { 0, 0 }, { 0, 2 });
    EXPECT_EQ(texts(*editor), (std::vector<String> { "b", "c", "a" }));
    // A target beyond the list snaps back.
    EXPECT_EQ(editor->targetIndexPathForMove(editor->tableView(), { 0, 1 }, { 0, 9 }), (IndexPath { 0, 1 }));
    // An addition, a deletion and a move bring a single notice, as the owner is told when the
    // state changes and not at each edit.
    EXPECT_EQ(owner->dirtyChanges, (std::vector<bool> { true }));
    editor->doDone();
    settle();
    ASSERT_TRUE(owner->savedList);
    EXPECT_EQ(owner->savedList->count(), 3u);
    EXPECT_EQ(owner->savedList->at(2), Value("a"));
}

TEST_F(ListEditor, TitlesPromptsAndTheTypeDecideWhatIsOffered)
{
    auto editor = open({ "a" }, 0, "Title|Prompt");
    EXPECT_EQ(editor->title(), String("Title"));
    EXPECT_EQ(editor->navigationItem().prompt(), String("Prompt"));
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(*editor->btnAdd()));
    // Type 0 has nothing to create, so even a direct call past the hidden button opens no screen
    // and adds no element.
    editor->addNewElement();
    drain();
    EXPECT_EQ(top().get(), editor.get());
    EXPECT_EQ(editor->list()->count(), 1u);

    auto plain = open({}, textType, "Plain");
    EXPECT_TRUE(plain->navigationItem().prompt().isEmpty());
}

TEST_F(ListEditor, AnEntryWhoseKeyDiffersFromItsTitleShowsTheKeyFirst)
{
    auto editor = open({ Value(KPDictionaryEntry::entryWithKey("k", "t")) }, 0);
    auto shown = editor->rowText({ 0, 0 });
    EXPECT_EQ(shown.title, String("k"));
    EXPECT_EQ(shown.detail, String("t"));
}

TEST_F(ListEditor, AChoiceModelNamesRowsAndAddsThroughTheChooser)
{
    // Values and titles are paired by position, so "g" goes with "Green". The list stores the
    // value and the row shows the title.
    auto model = KPBasicChoiceModel::modelWithValues(Array::create({ Value("r"), Value("g") }), Array::create({ Value("Red"), Value("Green") }));
    auto editor = KPListEditor::newInstance(Value(Array::create({ Value("g") })), textType, "Colours", owner.get(), false, String());
    editor->setChoiceModel(model);
    push(editor);
    EXPECT_EQ(editor->rowText({ 0, 0 }).title, String("Green"));
    // The type is still the text type, but with a choice model a row can be neither edited nor
    // previewed; items are picked from the model instead.
    EXPECT_FALSE(editor->canEditData({ 0, 0 }));
    EXPECT_FALSE(editor->canPreviewData({ 0, 0 }));
    editor->addNewElement();
    drain();
    auto* chooser = Value(top()).as<KPChooserView>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->title(), String("Choose"));
    // Row 0 of the chooser is "Red", whose value "r" goes to the end of the list, behind "g".
    chooser->tableView().tapRowAtIndexPath({ 0, 0 });
    settle();
    EXPECT_EQ(texts(*editor), (std::vector<String> { "g", "r" }));
    // Picking one already there is ignored without a message.
    size_t alerts = alertCount();
    editor->addNewElement();
    drain();
    // Row 1 is "Green", whose value is already in the list. A duplicate picked here is dropped
    // silently, unlike one made through a data descriptor, which brings up an alert.
    Value(top()).as<KPChooserView>()->tableView().tapRowAtIndexPath({ 0, 1 });
    settle();
    EXPECT_EQ(texts(*editor), (std::vector<String> { "g", "r" }));
    EXPECT_EQ(alertCount(), alerts);
}

TEST_F(ListEditor, ReadOnlySingleSelectionMovesTheCheckAndTappingItAgainChangesNothing)
{
    auto editor = KPListEditor::newInstance(Value(Array::create({ Value(int64_t(1)), Value(int64_t(2)) })), 0, "Pick", owner.get(), false, String());
    editor->setReadOnly(true);
    push(editor);
    editor->tableView().tapRowAtIndexPath({ 0, 0 });
    // The second tap takes the check away from the first row instead of adding to it, so the owner
    // hears a count of 1 both times.
    editor->tableView().tapRowAtIndexPath({ 0, 1 });
    drain();
    ASSERT_EQ(editor->selectedItems()->count(), 1u);
    EXPECT_EQ(editor->selectedItems()->at(0), Value(int64_t(2)));
    // The third tap neither clears the selection nor reports it again: three taps leave two
    // reports.
    editor->tableView().tapRowAtIndexPath({ 0, 1 });
    EXPECT_EQ(owner->selections, (std::vector<size_t> { 1, 1 }));
}
