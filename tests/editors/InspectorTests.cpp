/*
 * Checks the inspector from its data up to its screen. A runtime context holding a few variables
 * is turned into a list of entries, which the screen then shows as an editable list, as text or as
 * JSON. Watches are kept apart from the context, in the process-wide system context under the
 * action's identity, so they have to be added before the entries are prepared if they are to
 * appear in them. The toolbar tests use a recording delegate whose answers decide which buttons
 * are offered.
 */
#include "EditorsTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "support/FlowTestSupport.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "ui/BarButtonItem.h"
#include "ui/PopoverPresentationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "viewers/KPListEditorCell.h"
#include "ui/TextView.h"
#include "ui/Toolbar.h"
#include "utilities/KPNamedValue.h"
#include "utilities/UIBarButtonItemExtended.h"
#include "viewers/KPInspectEntry.h"
#include "viewers/KPInspectListEditor.h"
#include "viewers/KPInspectScreen.h"
#include "viewers/KPInspectViewController.h"
#include "viewers/KPInspectViewController_Options.h"
#include "ui/SegmentedControl.h"
#include "viewers/KPTextViewController.h"
#include <gtest/gtest.h>

using namespace Orvex;
using namespace EditorsTest;

namespace {

// Writes each entry as key=value, so that a whole list can be compared with plain strings. An
// element that is not an entry becomes "?", which shows up as a mismatch instead of crashing the
// test.
std::vector<std::string> entryLines(const Array& entries)
{
    std::vector<std::string> lines;
    for (const Value& element : entries.items()) {
        auto* entry = element.as<KPInspectEntry>();
        lines.push_back(entry ? entry->key().description().utf8() + "=" + entry->value().description().utf8() : "?");
    }
    return lines;
}

// A delegate that answers only what it is made to, and records what it hears.
class InspectOwner final : public KPInspectViewControllerDelegate {
public:
    // The number is a mask of the delegate's Answers flags joined with |. It is what the toolbar
    // test varies; the methods below record a call whatever the mask says.
    explicit InspectOwner(int32_t answered) : m_answered(answered) { }
    int32_t answers() const override { return m_answered; }
    void inspectViewControllerResume() override { heard.push_back("resume"); }
    void inspectViewControllerCancel() override { heard.push_back("cancel"); }
    void inspectViewControllerMuteBreakpoint(bool mute) override { heard.push_back(mute ? "mute" : "unmute"); }
    bool inspectViewControllerCanMuteBreakpoint() override { return true; }
    std::vector<std::string> heard;

private:
    int32_t m_answered;
};

// Adds an action and a run of it to the navigation stack of the base fixture. The three variables
// set here, "input", "a" and "b", are the only ones with values, so names such as "missing" and
// "nothing" in the tests stand for variables without one.
class Inspector : public EditorTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it starts the framework and presents the navigation
        // controller from which showInspector presents its screen.
        EditorTest::SetUp();
        // Watch lists outlive runs in the process's system context: each test starts without any.
        KPSystemActionContext::reset();
        m_action = OrvexTest::FlowTest::makeAction({});
        m_context = make<KPRuntimeActionContext>(RefPtr<Object>(m_action));
        m_context->setValueForVariable("input", Value("in"));
        m_context->setValueForVariable("a", Value("A"));
        m_context->setValueForVariable("b", Value("B"));
    }
    // The inspector over the run's entries for the variables, in list mode.
    RefPtr<KPInspectScreen> showInspector(const char* variables)
    {
        auto screen = KPInspectScreen::newInstance();
        screen->setActionContext(m_context.get());
        // The entries are worked out here, before the screen is shown, so a watch has to be added
        // before showInspector is called for its entry to be in the list.
        screen->setData(Value(KPInspectViewController::inspector()->prepareInspectData(*m_context, variables, false)));
        EXPECT_TRUE(root().presentedViewController()->presentViewController(screen, false));
        drain();
        return screen;
    }
    // Watches are stored under the pair of the action's uid and its task list's uid. Reading them
    // back needs the same pair, as the list test does at its end.
    void watch(const char* expression)
    {
        KPSystemActionContext::instance()->addToInspectWatches(expression, m_action->uid(), m_action->runtimeTasks()->uid());
    }

    RefPtr<KPAction> m_action;
    RefPtr<KPRuntimeActionContext> m_context;
};

} // namespace

TEST_F(Inspector, PreparedEntriesNameEachVariableOnceThenWatchesThenTheOutput)
{
    auto inspector = KPInspectViewController::inspector();
    struct Case {
        const char* variables;
        std::vector<std::string> lines;
    };
    // An empty list of names falls back to "input". In "a, b,a" the space is trimmed and the
    // repeated name dropped. In "a::Text,missing" the part after the colons does not belong to the
    // name, and a variable without a value gives no entry.
    for (const Case& c : {
             Case { "", { "input=in" } },
             Case { "a, b,a", { "a=A", "b=B" } },
             Case { "a::Text,missing", { "a=A" } },
         }) {
        EXPECT_EQ(entryLines(*inspector->prepareInspectData(*m_context, c.variables, false)), c.lines) << c.variables;
    }
    // A watched variable named in the list is shown once; a macro watch keeps the text between the first
    // two bars and is left out when it expands to nothing.
    watch("a");
    watch("b");
    watch("sum|$(a)$(b)|dropped");
    watch("empty|$(nothing)");
    // One named variable and four watches come to three entries. "a" is both named and watched,
    // "b" comes from its watch, "sum" expands $(a)$(b) to "AB", and "empty" expands to nothing.
    auto entries = inspector->prepareInspectData(*m_context, "a", false);
    EXPECT_EQ(entryLines(*entries), (std::vector<std::string> { "a=A", "b=B", "sum=AB" }));
    auto* macro = entries->at(2).as<KPInspectEntry>();
    ASSERT_TRUE(macro && macro->macro());
    EXPECT_EQ(macro->watchExpression(), String("sum|$(a)$(b)"));

    m_action->setOutputArgumentList(Array::create({ Value(KPNamedValue::valueWithName("out", "x&y $(a)")) }));
    // With true as the last argument the action's output follows the variables as one more entry.
    // Its value is a dictionary from argument name to expanded text, so "x&y $(a)" becomes "x&y A"
    // with the ampersand unchanged.
    auto withOutput = inspector->prepareInspectData(*m_context, "b", true);
    auto* output = withOutput->last().as<KPInspectEntry>();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->key(), Value("Action Output"));
    ASSERT_TRUE(output->value().asDictionary());
    EXPECT_EQ(output->value().asDictionary()->get("out"), Value("x&y A"));
}

// Entries as JSON are key -> value, not an empty list.
TEST_F(Inspector, TheJSONViewWritesEntriesByKey)
{
    auto entries = Array::create({ Value(KPInspectEntry::entryWithKey("a", "A")), Value(KPInspectEntry::entryWithKey("n", Value(int64_t(3)))) });
    String json = KPInspectScreen::jsonText(Value(entries));
    EXPECT_NE(json.find("\"a\" : \"A\""), -1) << json.utf8();
    // The number is written without quotes, so a value keeps its type in the JSON instead of
    // turning into text.
    EXPECT_NE(json.find("\"n\" : 3"), -1) << json.utf8();
    // A value that is not a list of entries gives a null string, which callers can tell from JSON
    // text.
    EXPECT_TRUE(KPInspectScreen::jsonText(Value("text alone")).isNull());

    auto screen = KPInspectScreen::newInstance();
    screen->setData(Value(entries));
    // The type set before presenting decides what the screen opens with: 3 is the JSON view, 0 the
    // list and 2 plain text.
    screen->setInspectType(3);
    screen->setTitle("Breakpoint");
    ASSERT_TRUE(root().presentedViewController()->presentViewController(screen, false));
    drain();
    auto* text = Value(screen->container().topViewController()).as<KPTextViewController>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), json);
    EXPECT_FALSE(screen->listEditor());
    // The list editor exists only while the list is shown, so listEditor() is null for the other
    // types. Code that switches the type has to ask for it again instead of keeping an earlier
    // pointer.
    screen->setInspectType(0);
    screen->updateContent(true);
    ASSERT_TRUE(screen->listEditor());
    EXPECT_EQ(screen->listEditor()->list()->count(), 2u);

    // The options popover offers the four types; picking "Text" shows the entries as text.
    screen->doOptions();
    drain();
    auto* options = Value(screen->presentedViewController()).as<KPInspectViewController_Options>();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->segInspectType().numberOfSegments(), 4u);
    EXPECT_EQ(options->segInspectType().selectedSegmentIndex(), 0);
    // The segment's index is the same number as the inspect type. The handler is called by hand,
    // because the index is set here in code and not by a tap.
    options->segInspectType().setSelectedSegmentIndex(2);
    options->inspectTypeChanged();
    EXPECT_FALSE(screen->listEditor());
    ASSERT_TRUE(Value(screen->container().topViewController()).as<KPTextViewController>());
}

TEST_F(Inspector, TheToolbarOffersWhatTheDelegateAnswers)
{
    // With only this flag the left button reads "Close" and the resume and mute buttons are
    // hidden; the second half of the test has all the flags set and shows the mute button.
    auto cancelOnly = std::make_shared<InspectOwner>(KPInspectViewControllerDelegate::AnswersCancel);
    auto screen = KPInspectScreen::newInstance();
    screen->setDelegate(cancelOnly);
    screen->setData(Value(Array::create()));
    ASSERT_TRUE(root().presentedViewController()->presentViewController(screen, false));
    drain();
    EXPECT_EQ(screen->btnCancel().title(), String("Close"));
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(screen->btnResume()));
    EXPECT_TRUE(UIBarButtonItemExtended::altHidden(screen->btnMute()));
    screen->doCancel();
    EXPECT_EQ(cancelOnly->heard, (std::vector<std::string> { "cancel" }));

    auto all = std::make_shared<InspectOwner>(KPInspectViewControllerDelegate::AnswersResume | KPInspectViewControllerDelegate::AnswersCancel
        | KPInspectViewControllerDelegate::AnswersMute | KPInspectViewControllerDelegate::AnswersCanMute);
    auto full = KPInspectScreen::newInstance();
    full->setDelegate(all);
    full->setActionContext(m_context.get());
    full->setData(Value(KPInspectViewController::inspector()->prepareInspectData(*m_context, "a", false)));
    ASSERT_TRUE(screen->presentViewController(full, false));
    drain();
    EXPECT_FALSE(UIBarButtonItemExtended::altHidden(full->btnMute()));
    // Each call flips the state and reports the new one, so two calls give "mute" and then
    // "unmute" and leave mute() false at the end.
    full->doMute();
    full->doMute();
    full->doResume();
    EXPECT_EQ(all->heard, (std::vector<std::string> { "mute", "unmute", "resume" }));
    EXPECT_FALSE(full->mute());
}

// Adding a variable or a macro in the list, and watching an entry that is then edited.
TEST_F(Inspector, TheListAddsLooksUpAndMovesWatchesWithEdits)
{
    auto screen = showInspector("a");
    auto* list = screen->listEditor();
    ASSERT_TRUE(list);
    auto namedValues = list->dataDescriptorForType(24);
    // Outside macro mode the new name is looked up as a variable. "b" has a value and is added as
    // "b=B"; "nothing" has none, so an alert is shown and the list stays as it was.
    list->setMacroMode(false);
    list->dataDescriptorDataCreated(*namedValues, Value(KPNamedValue::valueWithName("b", String())));
    list->dataDescriptorDataCreated(*namedValues, Value(KPNamedValue::valueWithName("nothing", String())));
    EXPECT_EQ(lastAlertMessage(), String("There is no value for 'nothing'"));
    ASSERT_TRUE(answerAlert("OK"));
    // In macro mode the value is a text to expand. An entry added by hand stays even when it
    // expands to nothing, giving "blank=", whereas a stored macro watch with an empty result is
    // left out of prepared entries.
    list->setMacroMode(true);
    list->dataDescriptorDataCreated(*namedValues, Value(KPNamedValue::valueWithName("blank", "$(nothing)")));
    EXPECT_EQ(entryLines(*list->list()), (std::vector<std::string> { "a=A", "b=B", "blank=" }));

    list->setFavorite({ 0, 0 }, true);
    EXPECT_TRUE(list->isFavorite({ 0, 0 }));
    list->setMacroMode(false);
    // The edit turns row 0 from "a" into "b". As the row was watched, its watch has to move along:
    // the stored list must lose "a" and gain "b", or the old name would come back at the next run.
    list->dataDescriptorEditFinished(*namedValues, Value(KPNamedValue::valueWithName("b", String())), 0, true);
    auto watches = KPSystemActionContext::instance()->listInspectWatchesForActionUID(m_action->uid(), m_action->runtimeTasks()->uid());
    ASSERT_TRUE(watches);
    EXPECT_FALSE(watches->contains(Value("a")));
    EXPECT_TRUE(watches->contains(Value("b")));
}

// Watched entries carry the filled star in place of the detail button's ring, unwatched ones the plain
// star; a toggle redraws the row with the other.
TEST_F(Inspector, WatchedEntriesAreMarkedWithTheFilledStar)
{
    // "b" is not among the names given to showInspector, so its row is there only because of this
    // watch, which therefore has to come first.
    watch("b");
    auto screen = showInspector("a");
    auto* list = screen->listEditor();
    ASSERT_TRUE(list);
    ASSERT_EQ(entryLines(*list->list()), (std::vector<std::string> { "a=A", "b=B" }));

    // The middle of the button's square: painted under a filled star, clear under an outline or a ring.
    auto middleIsPainted = [&](size_t row) {
        // A cell is asked for anew on every call, so the picture reflects the watch state of that
        // moment and not that of an earlier cell.
        auto cell = list->cellForRowAtIndexPath(list->tableView(), { 0, row });
        EXPECT_EQ(cell->accessoryType(), TableViewCell::AccessoryType::DetailDisclosureButton);
        // This cell is not laid out by the table, so it gets its size and layout here before its
        // picture is taken.
        cell->setFrame({ { 0, 0 }, { 320, 44 } });
        cell->layoutIfNeeded();
        auto image = cell->snapshot(1);
        // The sum gives x = 271, and y = 22 is half of the row's height of 44. These numbers
        // follow the cell's layout, so moving the button means changing them too. An alpha above
        // 128 is asked for so that a faint edge does not count as painted.
        auto pixel = image->bitmap().pixel(320 - 16 - 22 - 11, 22);
        return pixel.alpha > 128;
    };
    auto starOf = [&](size_t row) {
        auto cell = list->cellForRowAtIndexPath(list->tableView(), { 0, row });
        return Value(cell).as<KPListEditorCell>()->disclosureButtonImage();
    };
    ASSERT_TRUE(starOf(0));
    ASSERT_TRUE(starOf(1));
    EXPECT_NE(starOf(0), starOf(1));
    EXPECT_FALSE(middleIsPainted(0));
    EXPECT_TRUE(middleIsPainted(1));

    // Both rows are flipped, so the marks have to change places. A mark that belonged to the row
    // and not to its watch would fail here.
    list->setFavorite({ 0, 0 }, true);
    list->setFavorite({ 0, 1 }, false);
    EXPECT_TRUE(middleIsPainted(0));
    EXPECT_FALSE(middleIsPainted(1));
}

// The toolbar's buttons are disabled for as long as the options popover is up, on a phone too.
TEST_F(Inspector, ButtonsStayDisabledUnderTheOptionsPopover)
{
    auto all = std::make_shared<InspectOwner>(KPInspectViewControllerDelegate::AnswersResume | KPInspectViewControllerDelegate::AnswersCancel
        | KPInspectViewControllerDelegate::AnswersMute | KPInspectViewControllerDelegate::AnswersCanMute);
    auto screen = KPInspectScreen::newInstance();
    screen->setDelegate(all);
    screen->setData(Value(Array::create()));
    ASSERT_TRUE(root().presentedViewController()->presentViewController(screen, false));
    drain();
    // Reads the buttons afresh on each call, in the order cancel, options, mute, resume, so one
    // comparison covers the whole toolbar.
    auto enabled = [&] {
        std::vector<bool> states;
        for (auto* button : { &screen->btnCancel(), &screen->btnOptions(), &screen->btnMute(), &screen->btnResume() })
            states.push_back(button->isEnabled());
        return states;
    };
    ASSERT_EQ(enabled(), std::vector<bool>(4, true));
    screen->doOptions();
    drain();
    auto options = Value(screen->presentedViewController()).asRef<KPInspectViewController_Options>();
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->popoverPresentationController());
    EXPECT_TRUE(options->popoverPresentationController()->showsAsPopover());
    EXPECT_EQ(enabled(), std::vector<bool>(4, false));
    // Picking a type replaces the content under the popover, and that update must not enable the
    // buttons again while the popover is still up.
    options->segInspectType().setSelectedSegmentIndex(2);
    options->inspectTypeChanged();
    drain();
    EXPECT_EQ(enabled(), std::vector<bool>(4, false));

    // The popover stays open after a type is picked; here it is the tap outside that closes it and
    // gives the buttons back.
    options->popoverPresentationController()->dismissFromOutsideTap();
    drain();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(enabled(), std::vector<bool>(4, true));
}
