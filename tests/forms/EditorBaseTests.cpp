/*
 * Tests the behaviour shared by screens that edit through a table of text components: moving
 * focus, marking changes, saving, and keeping a keyboard bar in step with the component being
 * edited. SampleEditor supplies tagged fields and records its save steps, and RecordingBar counts
 * what it is told. The fixture presents a new editor for each test, because its fields exist only
 * once its view has loaded. Time is virtual, so the delays of the caret poll and the bar are
 * stepped through exactly. Tests about appearing or navigating first dismiss that editor and then
 * present a screen of their own.
 */
#include "forms/KPSupplementalKeyboard.h"
#include "forms/KPTableViewEditor.h"
#include "model/KPVariableClass.h"
#include "runtime/Dictionary.h"
#include "support/TestSupport.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/NavigationController.h"
#include "ui/PopoverPresentationController.h"
#include "ui/Storyboard.h"
#include "ui/UITestSupport.h"
#include "ui/Window.h"
#include "utilities/UIViewControllerExtended.h"

using namespace Orvex;

namespace {

// A bar that counts what its screen tells it.
class RecordingBar final : public KPSupplementalKeyboard {
public:
    void textChanged() override { ++textChanges; }
    void caretPositionChanged() override { ++caretMoves; }
    int textChanges { 0 };
    int caretMoves { 0 };
};

// An editor whose table holds text fields tagged 1 to 4 (keyboard types 2, 0, 1, 1) and a text view
// tagged 5, and which records its edit cycle.
class SampleEditor final : public KPTableViewEditor {
public:
    // The order of the tags is the order in which Return walks through the components, ending with
    // the text view.
    std::vector<int64_t> prepareTextFieldTags() override { return { 1, 2, 3, 4, 5 }; }
    // Pairs of tag and keyboard type. Tag 2 is left out and so has type 0, which means no bar.
    KeyboardTypes prepareTextComponentKeyboardTypes() override { return { { 1, 2 }, { 3, 1 }, { 4, 1 } }; }
    bool canClose() override
    {
        // The step is noted before the answer is given, so a refused close is visible in the list
        // too.
        steps.push_back("canClose");
        return allowClose;
    }
    void fromForm() override { steps.push_back("fromForm"); }
    void close() override { steps.push_back("close"); }
    bool shouldManageTextChange() const override { return manageTextChange; }
    RefPtr<KPSupplementalKeyboard> createSupplementalKeyboard() override { return make<RecordingBar>(); }
    // Deliberately out of order: the bar is expected to offer "a" before "b".
    std::vector<String> listVariables(View&) override { return { "b", "a" }; }
    // The cast holds only because createSupplementalKeyboard above makes a RecordingBar.
    RecordingBar& bar() { return static_cast<RecordingBar&>(*supplementalKeyboard()); }

    void viewDidLoad() override
    {
        // The base class goes first, since the fields are added to the table it provides.
        KPTableViewEditor::viewDidLoad();
        for (int64_t tag = 1; tag <= 4; ++tag) {
            auto field = make<TextField>(Rect { { 16, 44.0 * static_cast<double>(tag) }, { 300, 44 } });
            // Tags start at 1 and the vector at 0, so tag 3 is fields[2]. The fixture's field()
            // does this conversion.
            field->setTag(tag);
            field->setDelegate(this);
            tableView().addSubview(field);
            fields.push_back(field);
        }
        note = make<TextView>(Rect { { 16, 230 }, { 300, 88 } });
        note->setTag(5);
        // The cast selects the text view side of the editor, as it serves as delegate for both
        // kinds of component.
        note->setDelegate(static_cast<TextViewDelegate*>(this));
        tableView().addSubview(note);
    }

    std::vector<RefPtr<TextField>> fields;
    RefPtr<TextView> note;
    std::vector<std::string> steps;
    bool allowClose { true };
    bool manageTextChange { true };
};

class EditorBase : public OrvexTest::VirtualTimeUITest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before anything is presented. Presenting loads the view and
        // creates the fields, and the layout pass afterwards gives them their place in the window.
        VirtualTimeUITest::SetUp();
        editor = make<SampleEditor>();
        ASSERT_TRUE(root().presentViewController(editor, false));
        drain();
        presenter->window()->update();
        presenter->window()->layoutIfNeeded();
    }
    TextField& field(size_t tag) { return *editor->fields[tag - 1]; }

    RefPtr<SampleEditor> editor;
};

} // namespace

TEST_F(EditorBase, ReturnMovesToTheNextEnabledVisibleFieldAndEndsAfterTheLast)
{
    // With field 2 hidden, Return in field 1 goes straight to field 3.
    field(2).setHidden(true);
    field(1).becomeFirstResponder();
    field(1).pressReturn();
    EXPECT_TRUE(field(3).isFirstResponder());

    field(4).setEnabled(false);
    field(3).pressReturn();
    // Past the disabled field comes the text view, the last component.
    EXPECT_TRUE(editor->note->isFirstResponder());

    field(4).setEnabled(true);
    field(4).becomeFirstResponder();
    editor->nextFirstResponder(&field(4));
    EXPECT_TRUE(editor->note->isFirstResponder());
    editor->note->resignFirstResponder();
    // Nothing follows the text view, so moving on from it gives up focus instead of wrapping round
    // to field 1.
    editor->nextFirstResponder(editor->note.get());
    EXPECT_FALSE(presenter->window()->firstResponder());

    // Without a current component the search starts at the beginning.
    editor->nextFirstResponder(nullptr);
    EXPECT_TRUE(field(1).isFirstResponder());
}

TEST_F(EditorBase, AFieldIsLeftAlignedOnlyWhileItIsEdited)
{
    // A right or left aligned field is left aligned during the edit and right aligned afterwards,
    // even if it was left aligned before. Centred fields are not touched.
    struct Case {
        TextAlignment before;
        TextAlignment during;
        TextAlignment after;
    };
    const Case cases[] = {
        { TextAlignment::Right, TextAlignment::Left, TextAlignment::Right },
        { TextAlignment::Left, TextAlignment::Left, TextAlignment::Right },
        { TextAlignment::Center, TextAlignment::Center, TextAlignment::Center },
    };
    for (const Case& test : cases) {
        field(1).setTextAlignment(test.before);
        field(1).becomeFirstResponder();
        EXPECT_EQ(field(1).textAlignment(), test.during);
        // The background colour marks the field being edited and is taken away when the edit ends.
        EXPECT_TRUE(field(1).backgroundColor());
        field(1).resignFirstResponder();
        EXPECT_EQ(field(1).textAlignment(), test.after);
        EXPECT_FALSE(field(1).backgroundColor());
    }
}

TEST_F(EditorBase, AnEditThatChangedTheTextMarksTheScreenDirty)
{
    field(1).setText("same");
    // Focus alone is no change: the text is the same at the end as at the start.
    field(1).becomeFirstResponder();
    field(1).resignFirstResponder();
    EXPECT_FALSE(editor->dirty());

    field(1).becomeFirstResponder();
    field(1).insertText("!");
    field(1).resignFirstResponder();
    EXPECT_TRUE(editor->dirty());

    // The flag is reset first, as the previous edit left it set and would hide the result of this
    // one.
    editor->setDirty(false);
    // The text does change this time, but the editor has declined to manage changes, so the screen
    // must stay unmarked.
    editor->manageTextChange = false;
    field(1).becomeFirstResponder();
    field(1).insertText("?");
    field(1).resignFirstResponder();
    EXPECT_FALSE(editor->dirty());
}

TEST_F(EditorBase, TheCaretPollRunsOnlyForComponentsWithABarAndSeesMovesWithinHalfASecond)
{
    field(1).setText("hello");
    field(1).becomeFirstResponder();
    EXPECT_EQ(editor->boundTextComponent().get(), &field(1));
    EXPECT_TRUE(editor->isCaretPollRunning());
    // Ranges are location and length. Focus puts the caret behind the five letters of "hello".
    EXPECT_EQ(editor->selectedTextRange(), (TextRange { 5, 0 }));

    // Setting the selection from code tells the editor nothing at once. After 0.4 seconds it still
    // holds the old range, and by 0.6 the poll has picked up the new one.
    field(1).setSelectedRange({ 1, 2 });
    later(0.4);
    EXPECT_EQ(editor->selectedTextRange(), (TextRange { 5, 0 }));
    later(0.2);
    EXPECT_EQ(editor->selectedTextRange(), (TextRange { 1, 2 }));

    // A field of type 0 detaches the bar and stops the poll.
    field(2).becomeFirstResponder();
    EXPECT_FALSE(editor->boundTextComponent());
    EXPECT_FALSE(editor->isCaretPollRunning());
}

TEST_F(EditorBase, SavingWritesBackAndClosesOnlyWhenTheScreenMayClose)
{
    editor->allowClose = false;
    editor->save();
    // A refusal stops the save at its first step, so neither the form nor the screen is touched.
    EXPECT_EQ(editor->steps, (std::vector<std::string> { "canClose" }));
    editor->steps.clear();
    editor->allowClose = true;
    editor->save();
    // The order matters: the values are written back before the screen closes.
    EXPECT_EQ(editor->steps, (std::vector<std::string> { "canClose", "fromForm", "close" }));
}

TEST_F(EditorBase, AChosenTypeReplacesTheSelectionAndACancelledChooserChangesNothing)
{
    field(3).setText("a:x = 1");
    field(3).becomeFirstResponder();
    // Selects "a:x", the part the chosen type is to replace; " = 1" must survive.
    field(3).setSelectedRange({ 0, 3 });
    auto type = KPVariableClass::variableClass(&Classes::NSString());
    ASSERT_TRUE(type);
    editor->variableClassChooserFinished(*type, false);
    EXPECT_EQ(field(3).text(), String("a:x = 1"));
    editor->variableClassChooserFinished(*type, true);
    EXPECT_EQ(field(3).text(), type->typeString() + " = 1");
    // The caret ends right behind the inserted type with nothing selected, so typing continues
    // there.
    EXPECT_EQ(field(3).selectedRange(), (TextRange { type->typeString().length(), 0 }));
}

TEST_F(EditorBase, ANavigationQueryFocusesTheTaggedFieldWhenTheScreenAppears)
{
    // The query takes effect when the screen appears, so the editor is dismissed, given the query
    // and presented again.
    editor->dismissViewController(false);
    drain();
    // The tag is text here and a number further down; "3" has to find field 3 as well.
    editor->setNavigationQuery(Dictionary::create({ { Value("firstResponderTag"), Value("3") } }));
    ASSERT_TRUE(root().presentViewController(editor, false));
    drain();
    EXPECT_TRUE(field(3).isFirstResponder());

    field(3).resignFirstResponder();
    editor->dismissViewController(false);
    drain();
    // No component has the tag 99, so the screen must appear without any focus.
    editor->setNavigationQuery(Dictionary::create({ { Value("firstResponderTag"), Value(99) } }));
    ASSERT_TRUE(root().presentViewController(editor, false));
    drain();
    EXPECT_FALSE(presenter->window()->firstResponder());
}

TEST_F(EditorBase, ALocalNavigationPathGoesOnThroughTheEditorsSegues)
{
    // Three screens joined by two segues, each segue named after the part of the path that should
    // trigger it.
    auto storyboard = make<Storyboard>("EditorBaseNavigation");
    for (const char* name : { "list", "item", "detail" })
        storyboard->registerScreen(name, [] { return RefPtr<ViewController>(make<SampleEditor>()); });
    storyboard->registerSegue("list", "item", "item", StoryboardSegue::Kind::Show);
    storyboard->registerSegue("item", "detail", "detail", StoryboardSegue::Kind::Show);
    editor->dismissViewController(false);
    drain();
    auto navigation = NavigationController::create(storyboard->instantiateViewControllerWithIdentifier("list"));
    ASSERT_TRUE(root().presentViewController(navigation, false));
    drain();

    // The path starts from the list already on screen. The first editor takes "item" and leaves
    // "/detail" to the one it opens, while the query travels along to the end.
    UIViewControllerExtended::navigateToPath(*navigation->topViewController(), "/item/detail",
        Dictionary::create({ { Value("firstResponderTag"), Value(3) } }));
    // One round for each of the two pushes. A screen can go on only after it has appeared, so
    // time, pending work and the window are advanced in turn.
    for (int step = 0; step < 2; ++step) {
        later(0.7);
        drain();
        presenter->window()->update();
    }
    // The last push's animation ends, and the screen appears.
    later(1.0);
    drain();
    ASSERT_EQ(navigation->viewControllers().size(), 3u) << "each editor hands the rest of the path to the next";
    auto* detail = dynamic_cast<SampleEditor*>(navigation->topViewController().get());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->navigationPath().isEmpty());
    EXPECT_TRUE(detail->fields[2]->isFirstResponder()) << "the query reaches the last screen";
    // Each screen must have used up its path, or it would navigate again the next time it appears.
    for (auto& controller : navigation->viewControllers())
        EXPECT_TRUE(UIViewControllerExtended::navigationPath(*controller).isEmpty());
}

TEST_F(EditorBase, RangesAreHeldWithinTheComponentsText)
{
    field(1).setText("hello");
    // The text has 5 characters. A range from 4 with length 10 is cut to length 1, and one
    // starting at 9 is moved to the end, 5, with length 0.
    struct Case {
        TextRange given;
        TextRange expected;
    } cases[] = {
        { { 1, 3 }, { 1, 3 } },
        { { 4, 10 }, { 4, 1 } },
        { { 9, 2 }, { 5, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPTableViewEditor::rangeFromTextRange(c.given, &field(1)), c.expected) << c.given.location;
    // Without a component there is no text to measure, and the result is an empty range.
    EXPECT_EQ(KPTableViewEditor::rangeFromTextRange({ 1, 1 }, nullptr), TextRange {});
    EXPECT_FALSE(editor->iconForVariable("a"));
}

TEST_F(EditorBase, APopoversDelegateIsAskedToPrepareItBeforeItShows)
{
    class AnchoringEditor final : public KPTableViewEditor {
    public:
        // Gives the popover a source rectangle of its own, so the test can see that the change was
        // made in time and on the right object.
        void prepareForPopoverPresentation(PopoverPresentationController& popover) override
        {
            popover.setSourceRect({ { 10, 20 }, { 30, 40 } });
            ++prepared;
        }
        int prepared { 0 };
    };
    auto anchoring = make<AnchoringEditor>();
    editor->dismissViewController(false);
    drain();
    ASSERT_TRUE(root().presentViewController(anchoring, false));
    drain();
    auto popup = make<ViewController>();
    popup->setModalPresentationStyle(ModalPresentationStyle::Popover);
    // The delegate is set before presenting, since that is when it is asked.
    popup->popoverPresentationController()->setDelegate(anchoring.get());
    popup->popoverPresentationController()->setSourceView(anchoring->view().get());
    ASSERT_TRUE(anchoring->presentViewController(popup, false));
    EXPECT_EQ(anchoring->prepared, 1);
    EXPECT_EQ(popup->popoverPresentationController()->sourceRect(), (Rect { { 10, 20 }, { 30, 40 } }));
}

TEST_F(EditorBase, TheBarFollowsTheEditedComponentAndRefiltersAfterEachKeystroke)
{
    field(1).becomeFirstResponder();
    EXPECT_EQ(field(1).inputAccessoryView().get(), editor->supplementalKeyboard().get());
    // The bar holds the editor through its KPVariableKeyboardEditor base, so the editor is cast to
    // that type before the pointers are compared.
    EXPECT_EQ(editor->bar().tableViewEditor(), static_cast<KPVariableKeyboardEditor*>(editor.get()));
    EXPECT_EQ(editor->bar().items(), (std::vector<Value> { "a", "b" }));

    // The first key comes at 0 seconds, the other two at 0.05. At 0.11 only the first has been
    // reported and at 0.21 all three, so every keystroke keeps its own delay and none are merged.
    field(1).insertText("x");
    later(0.05);
    field(1).insertText("y");
    field(1).insertText("z");
    EXPECT_EQ(editor->bar().textChanges, 0);
    later(0.06);
    EXPECT_EQ(editor->bar().textChanges, 1);
    later(0.1);
    EXPECT_EQ(editor->bar().textChanges, 3);

    // The poll sees the caret that typing moved once; an unchanged selection tells the bar nothing.
    later(0.5);
    EXPECT_EQ(editor->bar().caretMoves, 1);
    later(0.5);
    EXPECT_EQ(editor->bar().caretMoves, 1);
    // Typing left the caret at 3; moving it to 0 is a second change for the next poll to report.
    field(1).setSelectedRange({ 0, 0 });
    later(0.5);
    EXPECT_EQ(editor->bar().caretMoves, 2);

    field(2).becomeFirstResponder();
    // Leaving for a field without a bar must clear both links, so the bar no longer acts on the
    // earlier field or its editor.
    EXPECT_FALSE(editor->bar().textComponent());
    EXPECT_FALSE(editor->bar().tableViewEditor());
}
