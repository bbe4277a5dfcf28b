/*
 * Drives the name and value editor as a user would, by typing, saving, cancelling or going back,
 * and checks what its delegate hears. PairOwner is that delegate: it refuses an empty name,
 * decides whether help is offered and records the reports. The fixture pushes an editor wired to
 * it and imitates typing through the editing callbacks. After doSave() the tests call settle()
 * before they read the stack or the reports.
 */
#include "EditorsTestSupport.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "runtime/Array.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "utilities/KPNamedValue.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "viewers/KPDataDescriptor.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPNamedValueEditor.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

// UTF-8 bytes of the left and right double quotation marks around "hi". A hex escape takes in all
// hex digits that follow, so a word starting with a digit or a to f would need the literal split
// after \x9C.
const char* const curly = "say \xE2\x80\x9Chi\xE2\x80\x9D";

class PairOwner final : public Object, public KPNamedValueEditorDelegate {
    ORVEX_OBJECT(PairOwner, Object)
public:
    PairOwner() = default;
    void namedValueEditorFinished(KPNamedValueEditor& editor, bool saved) override
    {
        // Appended rather than overwritten, so that a test can compare the whole vector and notice
        // a second report.
        reports.push_back(saved);
        result = editor.namedValue();
    }
    String namedValueEditorCheckName(KPNamedValueEditor&, const String& name) override
    {
        // A null String accepts the name. The %@ is filled in by the editor: with the title "Name"
        // the alert reads "Name should be specified".
        return name.isEmpty() ? String("%@ should be specified") : String();
    }
    bool namedValueEditorCanShowHelp(KPNamedValueEditor&) override { return help; }

    std::vector<bool> reports;
    RefPtr<KPNamedValue> result;
    bool help { false };
};

class NamedValueEditor : public EditorTest {
protected:
    // A null pair opens the editor for a new entry, any other pair for editing. The wiring is done
    // before the push, so the editor appears with its pair, mode and delegate in place.
    RefPtr<KPNamedValueEditor> open(RefPtr<KPNamedValue> pair)
    {
        auto editor = KPNamedValueEditor::newInstance();
        editor->setNamedValue(pair);
        editor->setIsNew(!pair);
        editor->setTitle(pair ? "Edit" : "New");
        editor->setDelegate(owner.get());
        push(editor);
        return editor;
    }
    // Wraps each setText in the begin and end callbacks, name before value, because the editor is
    // told about typing through them. The value is a text view and has its own pair of callbacks.
    static void type(KPNamedValueEditor& editor, const String& name, const String& value)
    {
        editor.didBeginEditing(editor.edtName());
        editor.edtName().setText(name);
        editor.didEndEditing(editor.edtName());
        editor.textViewDidBeginEditing(editor.edtValue());
        editor.edtValue().setText(value);
        editor.textViewDidEndEditing(editor.edtValue());
    }

    RefPtr<PairOwner> owner { make<PairOwner>() };
};

} // namespace

ORVEX_DEFINE_CLASS(PairOwner)

// A refused entry stays open, says "Error" with the message filled in, and is not reported.
TEST_F(NamedValueEditor, AFailedCheckKeepsTheEditorAndReportsNothing)
{
    auto editor = open(nullptr);
    type(*editor, "", "v");
    editor->doSave();
    settle();
    EXPECT_EQ(top().get(), editor.get());
    EXPECT_TRUE(owner->reports.empty());
    EXPECT_EQ(lastAlertTitle(), String("Error"));
    EXPECT_EQ(lastAlertMessage(), String("Name should be specified"));
    ASSERT_TRUE(answerAlert("OK"));

    // The refused editor is used again. The single true below proves that the first attempt left
    // no report behind.
    type(*editor, "n", "v");
    editor->doSave();
    settle();
    EXPECT_EQ(owner->reports, (std::vector<bool> { true }));
    ASSERT_TRUE(owner->result);
    EXPECT_EQ(owner->result->name(), String("n"));
}

TEST_F(NamedValueEditor, CurlyQuotesAreStraightenedInEditedPairsAndKeptInNewOnes)
{
    auto created = open(nullptr);
    type(*created, "n", String(curly));
    created->doSave();
    settle();
    ASSERT_TRUE(owner->result);
    EXPECT_EQ(owner->result->value(), String(curly));

    owner->reports.clear();
    auto pair = KPNamedValue::valueWithName("a", "1");
    auto edited = open(pair);
    type(*edited, "a", String(curly));
    // Leaving an existing pair by going back saves a valid change without doSave(). The check
    // reads the pair that was passed in, so the edit must land in that same object.
    back();
    EXPECT_EQ(owner->reports, (std::vector<bool> { true }));
    EXPECT_EQ(pair->value(), String("say \"hi\""));
}

TEST_F(NamedValueEditor, CancelAndBackReportOnceAndOnlyAcceptedChangesAsSaved)
{
    auto unchanged = open(nullptr);
    unchanged->doCancel();
    settle();
    EXPECT_EQ(owner->reports, (std::vector<bool> { false }));

    // An existing pair changed to a name the check refuses is not saved by going back.
    owner->reports.clear();
    auto pair = KPNamedValue::valueWithName("a", "1");
    auto editor = open(pair);
    // The empty name is refused, and the acceptable value "2" must be dropped with it: the pair is
    // saved whole or left as "a" and "1".
    type(*editor, "", "2");
    back();
    EXPECT_EQ(owner->reports, (std::vector<bool> { false }));
    EXPECT_EQ(pair->name(), String("a"));
    EXPECT_EQ(pair->value(), String("1"));

    // Add on a valid new pair reports YES once, not a second time as it disappears.
    owner->reports.clear();
    auto added = open(nullptr);
    type(*added, "x", "y");
    added->doSave();
    settle();
    EXPECT_EQ(owner->reports, (std::vector<bool> { true }));
}

TEST_F(NamedValueEditor, HiddenValueHelpAndTitles)
{
    auto editor = KPNamedValueEditor::newInstance();
    // Set up by hand instead of through open(), since the hidden value and the name title have to
    // be in place before the push.
    editor->setHideValue(true);
    editor->setIsNew(true);
    editor->setDelegate(owner.get());
    editor->setNameTitle("Variable");
    push(editor);
    EXPECT_EQ(editor->numberOfRowsInSection(editor->tableView(), 0), 1u);
    EXPECT_EQ(editor->lblName().text(), String("Variable"));
    ASSERT_TRUE(editor->helpButton());
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(*editor->helpButton()));
    owner->help = true;
    // Setting the delegate again makes the editor ask about help once more, now with the answer
    // true.
    editor->setDelegate(owner.get());
    EXPECT_FALSE(UIBarButtonItemExtended::altHidden(*editor->helpButton()));
    // Hiding the value removes its row, not the value itself: what is typed into the text view is
    // still saved.
    type(*editor, "v", "hidden");
    editor->doSave();
    settle();
    ASSERT_TRUE(owner->result);
    EXPECT_EQ(owner->result->value(), String("hidden"));
}

// The named-value presenter opens the editor for a list and hears its report.
TEST_F(NamedValueEditor, AListOfPairsAddsThroughTheEditor)
{
    auto list = KPListEditor::newInstance(Value(Array::create()), 24, "Arguments", nullptr, false, String());
    push(list);
    list->addNewElement();
    drain();
    auto* editor = Value(top()).as<KPNamedValueEditor>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), String("New"));
    type(*editor, "k", "v");
    editor->doSave();
    settle();
    EXPECT_EQ(top().get(), list.get());
    ASSERT_EQ(list->list()->count(), 1u);
    auto* pair = list->list()->at(0).as<KPNamedValue>();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->name(), String("k"));
}
