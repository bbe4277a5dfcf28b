/*
 * Drives the group editor, the choice editor and the data viewer through their public calls, then
 * checks both what the screens show and what their delegates were told. The owner classes record
 * the finish reports, so a test pushes an editor, changes it, leaves by Back or by a save call and
 * reads the record afterwards. An empty record matters as much as a filled one: it shows that a
 * refused save or an unchanged item reported nothing. The viewer's test counts files on disk
 * instead, since its previews go through a temporary file.
 */
#include "EditorsTestSupport.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPActionDataSource.h"
#include "model/KPCustomActionIcon.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "services/KPFilePreviewController.h"
#include "ui/Button.h"
#include "ui/Switch.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TokenField.h"
#include "utilities/KPChoice.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPGroup.h"
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPChoiceEditor.h"
#include "viewers/KPDataViewController.h"
#include "viewers/KPGroupEditor.h"
#include "viewers/KPListEditor.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

class GroupOwner final : public Object, public KPGroupEditorDelegate {
    ORVEX_OBJECT(GroupOwner, Object)
public:
    GroupOwner() = default;
    void groupEditorFinished(KPGroupEditor&, bool saved) override { reports.push_back(saved); }
    std::vector<bool> reports;
};

// Records each report and, on success, the item delivered with it. The editor goes on to another
// item after a save-and-add, so a clone is kept: the editor's own choice object could change once
// the report has returned.
class ChoiceOwner final : public Object, public KPChoiceEditorDelegate {
    ORVEX_OBJECT(ChoiceOwner, Object)
public:
    ChoiceOwner() = default;
    void choiceEditorFinished(KPChoiceEditor& editor, bool success) override
    {
        reports.push_back(success);
        if (success)
            items.push_back(Value(editor.choice()->clone()).asRef<KPChoice>());
    }
    std::vector<bool> reports;
    std::vector<RefPtr<KPChoice>> items;
};

std::vector<String> tokenTitles(KPGroupEditor& editor)
{
    std::vector<String> titles;
    for (const Token& token : editor.edtItems().tokens())
        titles.push_back(token.title);
    return titles;
}

// The text is set between the begin and end notices, the order in which a person's typing reaches
// the editor. Setting the text alone would leave the editor without the notice that the field is
// finished.
void typeInto(KPTableViewEditor& editor, TextField& field, const String& text)
{
    editor.didBeginEditing(field);
    field.setText(text);
    editor.didEndEditing(field);
}

size_t temporaryFileCount()
{
    // The iterator throws when the folder does not exist, so this count relies on the path
    // returned here being an existing folder. Subfolders are skipped by the regular-file check
    // below.
    std::filesystem::path folder(KPActionDataSource::temporaryFolder(true).utf8());
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

using Editors = EditorTest;

} // namespace

ORVEX_DEFINE_CLASS(GroupOwner)
ORVEX_DEFINE_CLASS(ChoiceOwner)

TEST_F(Editors, GroupTokensComeFromItemsTypedTextAndContactNames)
{
    auto group = make<KPGroup>();
    group->setType(5);
    group->setUid("g1");
    group->setName("Team");
    group->setItems(Array::create({ Value("Ann<ann@example.com>"), Value("bob@example.com") }));
    auto owner = make<GroupOwner>();
    auto editor = KPGroupEditor::newInstance();
    editor->setGroup(group);
    editor->setGroupEditorDelegate(owner.get());
    push(editor);
    EXPECT_EQ(editor->title(), String("Edit Group"));
    EXPECT_EQ(tokenTitles(*editor), (std::vector<String> { "Ann", "bob@example.com" }));
    EXPECT_EQ(editor->titleForHeaderInSection(editor->tableView(), 1), String("Email Addresses"));

    // Two typed recipients become two tokens; one already there is dropped.
    editor->edtItems().textField().setText("Cy<cy@example.com>; bob@example.com ;<dee@example.com>");
    // The semicolons part the text into three recipients. The second matches an existing token
    // once its spaces are trimmed, and the third has no name, so its address becomes the title.
    // The call returns false even though two tokens were added and the field was emptied.
    EXPECT_FALSE(editor->addNewTokens(true));
    EXPECT_TRUE(editor->edtItems().typedText().isEmpty());
    EXPECT_EQ(tokenTitles(*editor), (std::vector<String> { "Ann", "bob@example.com", "Cy", "dee@example.com" }));

    // A contact's name never carries the characters that delimit items.
    String item = KPGroupEditor::recipientItem("Eve <Boss>; Ltd", "eve@example.com");
    EXPECT_EQ(item, String("Eve Boss Ltd<eve@example.com>"));
    // The same item is chosen twice, but only one is kept: four tokens plus this one make the five
    // items counted below.
    editor->contactPropertyChosen(item, KPGroupEditor::itemsTag);
    editor->contactPropertyChosen(item, KPGroupEditor::itemsTag);
    // No save call is needed here: Back on a changed group writes the tokens to the group's items
    // and reports true.
    back();
    EXPECT_EQ(owner->reports, (std::vector<bool> { true }));
    ASSERT_EQ(group->items()->count(), 5u);
    EXPECT_EQ(group->items()->at(4), Value(item));
}

TEST_F(Editors, GroupNeedsANameAndAnUnchangedGroupReportsNothing)
{
    auto owner = make<GroupOwner>();
    auto fresh = make<KPGroup>();
    fresh->setType(4);
    auto editor = KPGroupEditor::newInstance();
    editor->setGroup(fresh);
    editor->setGroupEditorDelegate(owner.get());
    push(editor);
    EXPECT_EQ(editor->title(), String("New Group"));
    // The refused save leaves the editor open and reports nothing, so the same editor can be given
    // a name and saved once the alert is answered.
    editor->doSave();
    settle();
    EXPECT_EQ(lastAlertMessage(), String("Group name should be specified"));
    EXPECT_TRUE(owner->reports.empty());
    ASSERT_TRUE(answerAlert("OK"));
    typeInto(*editor, editor->edtName(), "Family");
    editor->doSave();
    settle();
    EXPECT_EQ(owner->reports, (std::vector<bool> { true }));
    EXPECT_EQ(fresh->name(), String("Family"));

    owner->reports.clear();
    auto existing = make<KPGroup>();
    existing->setUid("g2");
    existing->setName("Old");
    auto viewer = KPGroupEditor::newInstance();
    viewer->setReadOnly(true);
    viewer->setGroup(existing);
    viewer->setGroupEditorDelegate(owner.get());
    push(viewer);
    EXPECT_EQ(viewer->title(), String("View Group"));
    EXPECT_FALSE(viewer->edtName().isEnabled());
    EXPECT_FALSE(viewer->btnAdd().isEnabled());
    back();
    EXPECT_TRUE(owner->reports.empty());
}

TEST_F(Editors, ChoiceSaveAndAddDeliversEachItemAndRefusesAnEmptyOne)
{
    auto owner = make<ChoiceOwner>();
    auto first = make<KPChoice>();
    first->setIsNew(true);
    auto editor = KPChoiceEditor::editChoice(first, owner.get(), top().get(), -1);
    drain();
    ASSERT_EQ(top().get(), editor.get());
    editor->doSaveAndAdd();
    EXPECT_EQ(lastAlertTitle(), String("Error"));
    EXPECT_EQ(lastAlertMessage(), String("Name or value should be specified"));
    ASSERT_TRUE(answerAlert("OK"));
    EXPECT_TRUE(owner->reports.empty());
    // Each round delivers one item and leaves the editor open for the next. One editor thus
    // reports three times: "One", "Two" and the nameless item with the value "3".
    for (const char* name : { "One", "Two" }) {
        typeInto(*editor, editor->edtName(), name);
        editor->doSaveAndAdd();
    }
    // Only a value is enough.
    typeInto(*editor, editor->edtValue(), "3");
    editor->doSave();
    settle();
    EXPECT_EQ(owner->reports, (std::vector<bool> { true, true, true }));
    ASSERT_EQ(owner->items.size(), 3u);
    EXPECT_EQ(owner->items[0]->name(), String("One"));
    EXPECT_EQ(owner->items[2]->value(), Value("3"));
    for (auto& item : owner->items)
        EXPECT_TRUE(item->isNew());
}

TEST_F(Editors, ChoiceIconIsAddedAsACheckmarkGlyphAndRemovedAtOnce)
{
    auto owner = make<ChoiceOwner>();
    auto existing = KPChoice::choiceWithName("Pick", Value("p"));
    auto editor = KPChoiceEditor::editChoice(existing, owner.get(), top().get(), 0);
    drain();
    // The first section has three rows without an icon and four with one, so the row count tells
    // below whether the icon is there.
    EXPECT_EQ(editor->numberOfRowsInSection(editor->tableView(), 0), 3u);
    EXPECT_EQ(editor->btnAddAndRemoveIcon().currentTitle(), String("Add Icon"));
    editor->doAddAndRemoveIcon();
    drain();
    auto* iconEditor = Value(top()).as<KPActionIconEditor>();
    ASSERT_TRUE(iconEditor);
    // The icon editor is dirty before anything is touched in it, because the choice has just been
    // given the default glyph.
    EXPECT_TRUE(iconEditor->dirty());
    auto icon = editor->choice()->actionIcon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->fileName(), String("888-checkmark-selected.png"));
    iconEditor->doSave();
    settle();
    EXPECT_EQ(top().get(), editor.get());
    EXPECT_EQ(editor->numberOfRowsInSection(editor->tableView(), 0), 4u);
    // Saving the icon only returns to the choice editor; the owner hears nothing until that editor
    // is left.
    EXPECT_TRUE(owner->reports.empty());
    // Removal opens no screen and asks no question, so the rows can be checked without draining
    // the loop.
    editor->doAddAndRemoveIcon();
    EXPECT_EQ(editor->numberOfRowsInSection(editor->tableView(), 0), 3u);
    EXPECT_EQ(editor->btnAddAndRemoveIcon().currentTitle(), String("Add Icon"));
    back();
    // The choice ends without an icon, just as it began, yet adding and removing one still counts
    // as a change and Back reports true.
    EXPECT_EQ(owner->reports, (std::vector<bool> { true }));

    // An existing item left unchanged reports nothing.
    owner->reports.clear();
    KPChoiceEditor::editChoice(existing, owner.get(), top().get(), 0);
    drain();
    back();
    EXPECT_TRUE(owner->reports.empty());
}

TEST_F(Editors, DataViewerRowsAndItsTemporaryFileNeverStaysBehind)
{
    auto viewer = KPDataViewController::newInstance();
    viewer->setData(Value(Data::create(std::string_view("abc"))));
    EXPECT_EQ(viewer->rows(), (std::vector<int64_t> { 1, 2, 4 }));
    // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
    // of "binary" is one. The length is given because the bytes include a zero, at which a plain C
    // string would end: 4 + 6 = 10.
    auto holder = KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("\xff\xfe\x00\x81" "binary", 10))), "public.data");
    viewer->setData(Value(holder));
    EXPECT_EQ(viewer->rows(), (std::vector<int64_t> { 3 }));
    push(viewer);
    // Counted just before the tap, so files left in the folder by anything earlier do not affect
    // the comparison.
    size_t before = temporaryFileCount();
    viewer->tableView().tapRowAtIndexPath({ 0, 0 });
    drain();
    // Nothing can preview the bytes: no screen, and the file is gone.
    EXPECT_EQ(temporaryFileCount(), before);
    EXPECT_FALSE(viewer->presentedViewController());

    viewer->setData(Value(KPDataValueHolder::holderWithData(Value(Data::create(std::string_view("plain words"))), "public.plain-text")));
    viewer->quickLook();
    drain();
    auto* preview = Value(viewer->presentedViewController()).as<KPFilePreviewController>();
    ASSERT_TRUE(preview);
    ASSERT_TRUE(viewer->previewItemURL());
    // The path is copied while the preview is open, because the last check needs it after the
    // preview has closed. The file has to exist until done() is called, as the preview reads from
    // it.
    String path = viewer->previewItemURL()->path();
    EXPECT_TRUE(FileSystem::fileExists(path));
    preview->done();
    drain();
    EXPECT_FALSE(FileSystem::fileExists(path));
}
