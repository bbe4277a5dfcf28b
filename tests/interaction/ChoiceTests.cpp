/*
 * Drives choice tasks and checks what they write to "pick" and to the names derived from it. Cases
 * that need no card use runWithVariables and read the outcome directly. Cases with a card call
 * startWithVariables, fetch the card with readyCard, tap or type, and must see finish() succeed
 * before they read the result. Other tests do not perform the task: they give it a runtime
 * context, or build a form from its descriptors and commit it. Alerts are answered by scripted(),
 * whose tap is queued before the step that raises the alert.
 */
#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPromptContent.h"
#include "engine/KPTasks.h"
#include "model/KPAction.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Choice.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "tasks/flow/KPTask_Case.h"
#include "tasks/flow/KPTask_Switch.h"
#include "tasks/interaction/KPFormChoiceModel.h"
#include "tasks/interaction/KPTask_ChoiceAlert.h"
#include "tasks/interaction/KPTask_ChoiceActionSheet.h"
#include "tasks/interaction/KPTask_ChoiceV2.h"
#include "ui/AlertController.h"
#include "ui/TableView.h"
#include "utilities/KPChoice.h"
#include "utilities/KPChoiceTimestamp.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

// Fixture with builders for a choice task and its items. Tasks from choice() write to "pick", so
// the tests look there and in companions such as "pick-name".
class ChoiceTask : public FlowTest {
public:
    // The list keeps the order of the entries. An entry with an empty Value makes an item without
    // a value, which later answers with its name.
    static RefPtr<Array> items(std::initializer_list<std::pair<const char*, Value>> entries)
    {
        auto list = Array::create();
        for (const auto& [name, value] : entries)
            list->append(Value(KPChoice::choiceWithName(name, value)));
        return list;
    }

    // Without static items the task builds its items from "$current". Always Prompt is switched
    // off so that a selection can decide; tests that need a card switch it on again.
    static RefPtr<KPTask_ChoiceV2> choice(RefPtr<Array> staticItems = nullptr)
    {
        auto task = KPTask::newTask<KPTask_ChoiceV2>(1);
        if (staticItems)
            task->setItems(staticItems);
        task->setAlwaysPrompt(false);
        task->setLocalOutVariable("pick");
        return task;
    }

    // Taps the rows of the open card's list, then OK (else Cancel).
    static void pickRows(KPTaskPrompt& card, const std::vector<size_t>& rows, bool ok = true)
    {
        // The table belongs to an open card, so call this after readyCard() has returned one. A
        // failed assertion here leaves this helper but not the calling test.
        auto* task = dynamic_cast<KPTask_ChoiceV2*>(card.task().get());
        ASSERT_TRUE(task && task->tableView());
        // Taps are applied in the given order and a row may occur twice, which is how the toggling
        // cases unpick an item.
        for (size_t row : rows)
            task->tableView()->tapRowAtIndexPath(IndexPath { 0, row });
        answerCard(card, {}, ok);
    }
};

} // namespace

// Without asking: the selection variable, a single item or the default item decides.
TEST_F(ChoiceTask, MatchesTheSelectionWithoutAsking)
{
    // A null staticItems means that the items come from input, which is put into "$current". The
    // selection goes into "chosen"; output is expected in "pick" and shownName in "pick-name".
    struct Case {
        const char* name;
        RefPtr<Array> staticItems;
        Value input;
        Value selection;
        Value output;
        const char* shownName;
    };
    // The second item carries the mark, so falling back to the first item would give "1" and fail
    // the case that expects "2".
    auto withDefault = items({ { "One", Value("1") }, { "Two", Value("2") } });
    withDefault->at(1).as<KPChoice>()->setIsDefault(true);
    auto dynamicDictionary = Dictionary::create();
    dynamicDictionary->set(Value("Zulu"), Value("z"));
    dynamicDictionary->set(Value("Alpha"), Value("a"));
    // A selection can match an item's value as text, its name, or the part of the name before '|'.
    // So the number 2 finds "2", and "  Work " finds "Work|at 9" despite the blanks and writes
    // "w". A text input becomes one item per line, split at '=': "second=2" is named "second" and
    // has the value "2".
    const Case cases[] = {
        { "static item named through a macro", items({ { "Hello $(who)", Value("h") }, { "Bye", Value("b") } }), Value(), Value("h"),
            Value("h"), "Hello World" },
        { "a number matches the text of a value", items({ { "One", Value("1") }, { "Two", Value("2") } }), Value(),
            Value(int64_t(2)), Value("2"), "Two" },
        { "the name before '|' with blanks", items({ { "Home|at 5", Value("h") }, { "Work|at 9", Value("w") } }), Value(),
            Value("  Work "), Value("w"), "Work|at 9" },
        { "the default item when nothing matches", withDefault, Value(), Value("nothing"), Value("2"), "Two" },
        { "an item without value writes its name", items({ { "Alpha", Value() }, { "Beta", Value() } }), Value(), Value("Beta"),
            Value("Beta"), "Beta" },
        { "one item is taken whatever is selected", items({ { "Only", Value("o") } }), Value(), Value("else"), Value("o"), "Only" },
        { "dynamic array element", nullptr, Value(Array::create({ Value("red"), Value("green") })), Value("green"),
            Value("green"), "green" },
        { "dynamic dictionary entry by key", nullptr, Value(dynamicDictionary), Value("Alpha"), Value("a"), "Alpha" },
        { "dynamic text lines", nullptr, Value("first=1\nsecond=2"), Value("2"), Value("2"), "second" },
        { "dynamic set element", nullptr, Value(Set::create({ Value("x"), Value("y") })), Value("y"), Value("y"), "y" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = choice(c.staticItems);
        // Takes the name of a variable, not the selection itself.
        task->setSelectionIn("chosen");
        auto run = runWithVariables(FlowTest::makeAction({ task }),
            { { "$current", c.input }, { "chosen", c.selection }, { "who", Value("World") } });
        // Results as these tests use them: 0 is a finished task, 1 a failed one and 2 a cancelled
        // one.
        EXPECT_EQ(int64_t(run->outcome.result), 0);
        EXPECT_EQ(run->variable("pick"), c.output);
        // The name is written with its macro expanded and with the part after '|' kept, as
        // "Work|at 9" shows.
        EXPECT_EQ(run->variable("pick-name"), Value(c.shownName));
        // A correct value could also come from an answered card, so the absence of any presented
        // controller is checked separately.
        EXPECT_TRUE(scripted().presentedControllers().empty());
    }
}

TEST_F(ChoiceTask, DynamicItemsKeepArrayOrderAndSortDictionariesByName)
{
    // The task is not performed here. It belongs to an action whose context is attached by hand,
    // which is enough to build the items and read their names.
    auto task = choice();
    auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
    // Puts the input into "$current", attaches the context, rebuilds the items and returns their
    // display names. Each call replaces the items of the call before, so one task serves all
    // inputs.
    auto names = [&](const Value& input) {
        context->setValueForVariable("$current", input);
        task->setRuntimeContext(context);
        task->prepareDynamicChoices(String::empty());
        std::vector<String> shown;
        for (const Value& item : task->displayChoices()->items())
            shown.push_back(item.as<KPChoice>()->displayName());
        // Detached only after the names have been read, so that macros in them can still use the
        // context.
        task->setRuntimeContext(nullptr);
        return shown;
    };
    EXPECT_EQ(names(Value(Array::create({ Value("b"), Value("a"), Value("c") }))), (std::vector<String> { "b", "a", "c" }));
    auto map = Dictionary::create();
    // "pear" goes in first, so getting "apple" first shows sorting by key rather than insertion
    // order. The values 1 and 2 would also put "pear" first.
    map->set(Value("pear"), Value(int64_t(1)));
    map->set(Value("apple"), Value(int64_t(2)));
    EXPECT_EQ(names(Value(map)), (std::vector<String> { "apple", "pear" }));
    // A dictionary inside an array is a single item, unlike a dictionary used as the whole input.
    // Its "name" entry gives the title and its "default" entry the default mark.
    auto record = Dictionary::create();
    record->set(Value("name"), Value("Shown"));
    record->set(Value("value"), Value("kept"));
    record->set(Value("default"), Value("yes"));
    EXPECT_EQ(names(Value(Array::create({ Value(record) }))), (std::vector<String> { "Shown" }));
    // The item is looked up by the whole record, not by its "value" entry, and the text "yes"
    // counts as true. The lookup uses the items left by the last names() call.
    EXPECT_TRUE(task->choiceForValue(Value(record))->isDefault());
    // The name template is expanded for each element with "self" standing for that element, so "q"
    // is shown as "<q>".
    task->setNameProperty("<$(self)>");
    EXPECT_EQ(names(Value(Array::create({ Value("q") }))), (std::vector<String> { "<q>" }));
}

TEST_F(ChoiceTask, SearchKeepsItemsWithEveryWordElseAnyWord)
{
    auto task = choice();
    auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
    // Set once for all searches below; the helper changes only the search text.
    context->setValueForVariable("$current",
        Value(Array::create({ Value("Red apple"), Value("Green apple"), Value("Red pepper"), Value("Plum") })));
    task->setRuntimeContext(context);
    // Each search starts again from "$current". If it narrowed the previous hits instead, "plum
    // pear" would find nothing after the first search had left just "Red apple".
    auto found = [&](const char* text) {
        task->prepareDynamicChoices(text);
        std::vector<String> shown;
        for (const Value& item : task->displayChoices()->items())
            shown.push_back(item.as<KPChoice>()->displayName());
        return shown;
    };
    // Case is ignored and the comma is no part of a word. Both words occur in "Red apple" alone,
    // so "Green apple" and "Red pepper" drop out.
    EXPECT_EQ(found("red, APPLE"), (std::vector<String> { "Red apple" }));
    // No item holds both words, so one matching word is enough and "Plum" remains.
    EXPECT_EQ(found("plum pear"), (std::vector<String> { "Plum" }));
    // Again no item holds both words. The three hits stand in input order, not in the order of the
    // words, which would put "Red pepper" first.
    EXPECT_EQ(found("pepper\napple"), (std::vector<String> { "Red apple", "Green apple", "Red pepper" }));
    EXPECT_EQ(found(""), (std::vector<String> { "Red apple", "Green apple", "Red pepper", "Plum" }));
    task->setRuntimeContext(nullptr);
}

// A loop performs the same task object again: its search text must still filter the second time.
TEST_F(ChoiceTask, TheSearchTextFiltersEveryPerform)
{
    auto task = choice();
    // A macro rather than plain text, so that the task has to expand it at each perform and could
    // lose it by storing the result.
    task->setSearchText("$(word)");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The action is new in each round but the task object is the same, so whatever the first
        // perform left in the task is still there in the second.
        auto run = runWithVariables(FlowTest::makeAction({ task }),
            { { "$current", Value(Array::create({ Value("tea"), Value("coffee"), Value("water") })) }, { "word", Value("coffee") } });
        EXPECT_EQ(int64_t(run->outcome.result), 0);
        // The filter leaves one item, and a single item is taken without a card. With the filter
        // lost there would be three items and nothing to choose between them.
        EXPECT_EQ(run->variable("pick"), Value("coffee"));
    }
    // The stored text still holds the macro: expansion must not be written back, or a later change
    // of "word" would have no effect.
    EXPECT_EQ(task->searchText(), String("$(word)"));
}

TEST_F(ChoiceTask, NoItemsGiveNothingOrFailWhenMandatory)
{
    // An empty array is valid input here: the task finishes with 0 and leaves "pick" empty.
    auto optional = choice();
    auto run = runWithVariables(FlowTest::makeAction({ optional }), { { "$current", Value(Array::create()) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    EXPECT_FALSE(run->variable("pick"));

    auto mandatory = choice();
    mandatory->setMandatory(true);
    // The failure shows an alert during the run, so its answer has to be queued first.
    scripted().tapActionWithTitle("OK");
    auto failed = runWithVariables(FlowTest::makeAction({ mandatory }), { { "$current", Value(Array::create()) } });
    EXPECT_EQ(int64_t(failed->outcome.result), 1);
    ASSERT_TRUE(scripted().lastAlert());
    EXPECT_EQ(scripted().lastAlert()->message(), String("Mandatory task produced no result"));
}

TEST_F(ChoiceTask, OutputsSingleOrListAndCountsUse)
{
    // No card is involved: the selection variable decides, and the cases vary how many items may
    // be picked and how the result is wrapped.
    struct Case {
        const char* name;
        bool single;
        Value selection;
        Value output;
    };
    // With several allowed, the result is a list even for one item, so readers of "pick" get the
    // same shape either way. In the last case the list follows the selection, "c" then "a", while
    // the items stand as A, B, C.
    const Case cases[] = {
        { "single", true, Value("b"), Value("b") },
        { "several, one picked: a list of one", false, Value("b"), Value(Array::create({ Value("b") })) },
        { "several in display order", false, Value(Array::create({ Value("c"), Value("a") })), Value(Array::create({ Value("c"), Value("a") })) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = choice(items({ { "A", Value("a") }, { "B", Value("b") }, { "C", Value("c") } }));
        task->setSingeSelection(c.single);
        task->setSelectionIn("chosen");
        auto run = runWithVariables(FlowTest::makeAction({ task }), { { "chosen", c.selection } });
        EXPECT_EQ(run->variable("pick"), c.output);
    }

    auto task = choice(items({ { "A", Value("a") }, { "B", Value("b") } }));
    task->setTrackUsage(true);
    task->setSingeSelection(false);
    task->setSelectionIn("chosen");
    // The same task object stands in the action twice, so one run uses both items two times.
    auto action = FlowTest::makeAction({ task, task });
    auto run = runWithVariables(action, { { "chosen", Value(Array::create({ Value("a"), Value("b") })) } });
    // With several items picked, the companion name is that of the first one.
    EXPECT_EQ(run->variable("pick-name"), Value("A"));
    // The history is a dictionary stored beside the output, under its name plus "-usageHistory".
    // It is keyed by item value, so "a" leads to the timestamp entry of item A.
    auto* history = run->variable("pick-usageHistory").asDictionary();
    ASSERT_TRUE(history);
    auto* used = history->get(Value("a")).as<KPChoiceTimestamp>();
    ASSERT_TRUE(used);
    // Two performs in one run must add up to 2; a history rebuilt by the second perform would stop
    // at 1.
    EXPECT_EQ(used->useCount(), 2);
    EXPECT_TRUE(used->timestamp());

    // Without an output variable there is nowhere to keep a history.
    auto unnamed = choice(items({ { "A", Value("a") }, { "B", Value("b") } }));
    // Clears the "pick" set by choice(). The two names checked below are the ones that would arise
    // from an empty prefix and from "$out".
    unnamed->setLocalOutVariable(String());
    unnamed->setTrackUsage(true);
    unnamed->setSelectionIn("chosen");
    auto plain = runWithVariables(FlowTest::makeAction({ unnamed }), { { "chosen", Value("a") } });
    EXPECT_FALSE(plain->variable("-usageHistory"));
    EXPECT_FALSE(plain->variable("$out-usageHistory"));
}

TEST_F(ChoiceTask, TheListCardTogglesAndWritesInDisplayOrder)
{
    scripted();
    // The taps are zero-based rows. result separates an accepted empty answer, 0 with no value,
    // from Cancel, which gives 2.
    struct Case {
        const char* name;
        bool single;
        bool mandatory;
        std::vector<size_t> taps;
        bool ok;
        int64_t result;
        Value output;
    };
    // Taps 2, 0 pick C and then A but write "a", "c", because a card answers in display order.
    // Taps 2, 0, 2 pick C, pick A and drop C again, leaving a list with "a". With a single
    // selection, mandatory decides whether a second tap on row 1 clears it or keeps "b".
    const Case cases[] = {
        { "one tap", true, true, { 1 }, true, 0, Value("b") },
        { "several, written in display order", false, true, { 2, 0 }, true, 0, Value(Array::create({ Value("a"), Value("c") })) },
        { "a second tap unpicks", false, true, { 2, 0, 2 }, true, 0, Value(Array::create({ Value("a") })) },
        { "optional: the selected row tapped again leaves nothing", true, false, { 1, 1 }, true, 0, Value() },
        { "mandatory: the selected row stays", true, true, { 1, 1 }, true, 0, Value("b") },
        { "Cancel writes nothing", true, true, { 1 }, false, 2, Value() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = choice(items({ { "A", Value("a") }, { "B", Value("b") }, { "C", Value("c") } }));
        task->setSingeSelection(c.single);
        task->setMandatory(c.mandatory);
        task->setAlwaysPrompt(true);
        // Started rather than run to its end, because the action waits for the card to be
        // answered.
        auto run = startWithVariables(FlowTest::makeAction({ task }), {});
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        ASSERT_TRUE(card);
        // A list card needs OK to finish, unlike the button presentation, where the tap itself
        // answers.
        EXPECT_FALSE(card->btnOK()->isHidden());
        pickRows(*card, c.taps, c.ok);
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), c.result);
        EXPECT_EQ(run->result().variable("pick"), c.output);
    }
}

TEST_F(ChoiceTask, AMandatoryCardStaysOpenUntilSomethingIsPicked)
{
    scripted();
    auto task = choice(items({ { "A", Value("a") }, { "B", Value("b") } }));
    // Neither item is a default, so the card opens with nothing selected and OK disabled.
    task->setMandatory(true);
    task->setAlwaysPrompt(true);
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->btnOK()->isEnabled());
    // Queued for the alert that canClose() raises on the next line.
    scripted().tapActionWithTitle("OK");
    // Asking whether the card may close does more than return false: it also tells the user why,
    // in an alert.
    EXPECT_FALSE(task->canClose(*card));
    // The alert appears and is answered through the run loop. Waiting for both keeps the row tap
    // below from happening while the alert is still open.
    ASSERT_TRUE(waitUntil([&] { return scripted().lastAlert() && scripted().pendingAnswerCount() == 0; }));
    EXPECT_EQ(scripted().lastAlert()->message(), String("Nothing is selected"));
    // One picked row is enough for OK to be accepted, and the run can end.
    pickRows(*card, { 0 });
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(run->result().variable("pick"), Value("a"));
}

// The default item is preselected, and the terminal reads the rows as numbered lines and taps by number.
TEST_F(ChoiceTask, TheCardReadsAsNumberedLines)
{
    scripted();
    auto list = items({ { "Tea|hot", Value("t") }, { "Water", Value("w") }, { "Juice", Value("j") } });
    // Juice is marked so that it is already selected when the card opens; the typed numbers below
    // do not mention it.
    list->at(2).as<KPChoice>()->setIsDefault(true);
    auto task = choice(list);
    task->setAlwaysPrompt(true);
    task->setSingeSelection(false);
    // With this style the part after '|' is shown as well, which the text form joins to the name
    // with a dash: "Tea|hot" reads "Tea — hot".
    task->setStyle(KPTask_ChoiceV2::SubTitle);
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    auto content = KPTaskPromptContent::describe(*card->contentView());
    EXPECT_EQ(content.lines, (std::vector<String> { "1. Tea — hot", "2. Water", "3. Juice" }));
    ASSERT_EQ(content.fields.size(), 1u);
    // The numbers count from 1 and act as taps on the rows. Tapping Tea and Water adds them to the
    // preselected Juice, giving "t", "w", "j"; typing 3 as well would have unpicked Juice.
    content.fields[0].setValue("1, 2");
    answerCard(*card, {});
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(run->result().variable("pick"), Value(Array::create({ Value("t"), Value("w"), Value("j") })));
}

TEST_F(ChoiceTask, ButtonsAnswerWithOneTap)
{
    scripted();
    auto task = choice(items({ { "A", Value("a") }, { "B", Value("b") } }));
    // Each row acts as a button here, so a tap both picks and accepts.
    task->setPresentation(KPTask_ChoiceV2::Buttons);
    task->setAlwaysPrompt(true);
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->btnOK()->isHidden());
    // No answerCard follows: this tap has to end the run by itself, or finish() below fails.
    task->tableView()->tapRowAtIndexPath(IndexPath { 0, 1 });
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
    EXPECT_EQ(run->result().variable("pick"), Value("b"));
}

TEST_F(ChoiceTask, AlertsAndSheetsOfferAButtonPerItem)
{
    // Several cases may share a task object, as two share alert, so the loop sets the items anew
    // each time. A null title leaves the title unchecked.
    struct Case {
        const char* name;
        RefPtr<KPTask_ChoiceV2> task;
        RefPtr<Array> staticItems;
        const char* tap;
        int64_t result;
        Value output;
        std::vector<String> buttons;
        const char* title;
    };
    auto sheet = KPTask::newTask<KPTask_ChoiceActionSheet>(1);
    auto alert = KPTask::newTask<KPTask_ChoiceAlert>(1);
    // The title is shown with its macro as written, while the message is expanded to "For you".
    // Both hold the same macro to make the difference visible.
    alert->setTitle("Pick $(who)");
    alert->setMessage("For $(who)");
    // It gets no title, so the alert falls back to "Choice - Alert".
    auto bare = KPTask::newTask<KPTask_ChoiceAlert>(1);
    bare->setHideCancelButton(true);
    // The button shows the part before '|', but an item without a value writes its full name:
    // tapping "Only" gives "Only|x". A single item is still asked about here, whereas a plain
    // choice task would take it.
    const Case cases[] = {
        { "sheet with one item still asks", sheet, items({ { "Only|x", Value() } }), "Only", 0, Value("Only|x"), { "Cancel", "Only" }, nullptr },
        { "alert title stays as written", alert, items({ { "A", Value("a") }, { "B", Value("b") } }), "B", 0, Value("b"),
            { "Cancel", "A", "B" }, "Pick $(who)" },
        { "Cancel", alert, items({ { "A", Value("a") } }), "Cancel", 2, Value(), { "Cancel", "A" }, nullptr },
        { "no Cancel when hidden; untitled", bare, items({ { "A", Value("a") } }), "A", 0, Value("a"), { "A" }, "Choice - Alert" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.task->setItems(c.staticItems);
        c.task->setLocalOutVariable("pick");
        // The run cannot end before a button is tapped, so the tap is queued first.
        scripted().tapActionWithTitle(c.tap);
        auto run = runWithVariables(FlowTest::makeAction({ c.task }), { { "who", Value("you") } });
        EXPECT_EQ(int64_t(run->outcome.result), c.result);
        EXPECT_EQ(run->variable("pick"), c.output);
        auto shown = scripted().lastAlert();
        ASSERT_TRUE(shown);
        std::vector<String> titles;
        for (const auto& action : shown->actions())
            titles.push_back(action->title());
        EXPECT_EQ(titles, c.buttons);
        if (c.title)
            EXPECT_EQ(shown->title(), String(c.title));
        // The Cancel case uses the same task but is left out by its result of 2.
        if (c.task == alert && c.result == 0)
            EXPECT_EQ(shown->message(), String("For you"));
    }

    // The task is not set to mandatory, yet an empty list fails with 1, because there is no button
    // to show. The queued OK answers the alert that reports it.
    auto empty = KPTask::newTask<KPTask_ChoiceActionSheet>(1);
    scripted().tapActionWithTitle("OK");
    auto run = runWithVariables(FlowTest::makeAction({ empty }), { { "$current", Value(Array::create()) } });
    EXPECT_EQ(int64_t(run->outcome.result), 1);
    EXPECT_EQ(scripted().lastAlert()->message(), String("No buttons to present"));
}

TEST_F(ChoiceTask, InAFormItIsAChoiceFieldOverItsItems)
{
    auto task = choice(items({ { "Small|S", Value("s") }, { "Large", Value("") } }));
    task->setAlwaysPrompt(true);
    task->setPresentation(KPTask_ChoiceV2::SegmentedControl);
    auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
    // Returns the field that stands for the task in a form, or null when the task can answer
    // without one, as happens further down.
    RefPtr<Array> groups = task->formPropertyDescriptorGroupsForContext(*context);
    ASSERT_TRUE(groups && groups->count() == 1);
    auto* field = groups->at(0).as<KPPropertyDescriptorGroup>()->propertyDescriptors()->at(0).as<KPPropertyDescriptor>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->name().startsWith("choice-"));
    auto* editor = dynamic_cast<KPPropertyEditor_Choice*>(field->propertyEditor().get());
    ASSERT_TRUE(editor);
    // Follows from the segmented presentation set above.
    EXPECT_EQ(editor->choiceType(), 1);
    auto* model = dynamic_cast<KPFormChoiceModel*>(editor->choiceModel().get());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->choiceCount(), 2u);
    EXPECT_EQ(model->choiceNameAtIndex(0), String("Small"));
    // An index outside 0 to 1 gives a null name instead of failing.
    EXPECT_TRUE(model->choiceNameAtIndex(-1).isNull());
    EXPECT_TRUE(model->choiceNameAtIndex(2).isNull());
    EXPECT_EQ(model->choiceValueAtIndex(1), Value("Large"));
    // The lookup also accepts the shown name: "Small" finds item 0 although its value is "s".
    EXPECT_EQ(model->choiceIndexForValue(Value("Small")), 0);

    auto form = KPForm::formWithPropertyDescriptors(*groups);
    // This fills in the starting value, so the test's own value is set after it. Committing then
    // copies the field's value to "pick".
    task->setupForm(*form, *context);
    Value(form).setValueForKey(Value("s"), task->fieldKey());
    task->formCommitted(*form, *context);
    EXPECT_EQ(context->valueForVariable("pick"), Value("s"));

    // A selection that names an item answers without a field, and only a committed form writes it.
    task->setAlwaysPrompt(false);
    task->setSelectionIn("chosen");
    context->setValueForVariable("chosen", Value("Large"));
    // A marker: it shows whether building, setting up or cancelling the form touches "$current".
    context->setValueForVariable("$current", Value("before"));
    // Cancelled comes first on purpose. The second round starts by checking that "pick" is still
    // "s" and "$current" still "before", which fails if the cancelled round wrote anything.
    for (bool committed : { false, true }) {
        SCOPED_TRACE(committed ? "committed" : "cancelled");
        // The selection "Large" decides without a field, so there are no groups. The answer is
        // held back until the form is committed.
        EXPECT_FALSE(task->formPropertyDescriptorGroupsForContext(*context));
        EXPECT_EQ(context->valueForVariable("pick"), Value("s")) << "written while the form was built";
        EXPECT_EQ(context->valueForVariable("$current"), Value("before"));
        task->setupForm(*form, *context);
        if (committed)
            task->formCommitted(*form, *context);
        else
            task->formCancelled(*form);
    }
    EXPECT_EQ(context->valueForVariable("pick"), Value("Large"));
    // A commit writes the result to "$current" as well as to the output variable.
    EXPECT_EQ(context->valueForVariable("$current"), Value("Large"));

    // Static items with a default item: the form starts on it and commits it.
    auto withDefault = choice(items({ { "One", Value("1") }, { "Two", Value("2") } }));
    withDefault->items()->at(1).as<KPChoice>()->setIsDefault(true);
    withDefault->setAlwaysPrompt(true);
    auto defaultContext = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ withDefault }));
    RefPtr<Array> defaultGroups = withDefault->formPropertyDescriptorGroupsForContext(*defaultContext);
    ASSERT_TRUE(defaultGroups);
    auto defaultForm = KPForm::formWithPropertyDescriptors(*defaultGroups);
    withDefault->setupForm(*defaultForm, *defaultContext);
    // Read before anything is entered, so "2" can come only from the item marked as default.
    EXPECT_EQ(Value(defaultForm).valueForKey(withDefault->fieldKey()), Value("2"));
    withDefault->formCommitted(*defaultForm, *defaultContext);
    EXPECT_EQ(defaultContext->valueForVariable("pick"), Value("2"));
}

// Static items are copied for each look: the description holds each item's title (it was read from a list
// already released, which the address sanitizer pass of this suite catches).
TEST_F(ChoiceTask, StaticItemsDescribeTheirTitles)
{
    std::vector<RefPtr<KPTask_ChoiceV2>> tasks = { KPTask::newTask<KPTask_ChoiceV2>(1), KPTask::newTask<KPTask_ChoiceAlert>(1),
        KPTask::newTask<KPTask_ChoiceActionSheet>(1) };
    for (const auto& task : tasks) {
        SCOPED_TRACE(task->className().utf8());
        // The list is a temporary, so after this statement the test holds no reference to it and
        // the task must keep what it needs.
        task->setItems(items({ { "Small|S", Value("s") }, { "Large", Value("l") } }));
        String markup = task->descriptionMarkup();
        EXPECT_TRUE(markup.contains("Small")) << markup.utf8();
        EXPECT_TRUE(markup.contains("Large")) << markup.utf8();
    }
}

TEST_F(ChoiceTask, StaticItemsKeepAnAutomaticSwitch)
{
    // "No" has no value, so its case in the switch must use the name, the same text the task would
    // write to "pick".
    auto task = choice(items({ { "Yes", Value("y") }, { "No", Value() } }));
    auto action = FlowTest::makeAction({ task });
    EXPECT_TRUE(task->updateOrCreateRelatedTasks());
    // The switch is placed directly after the choice task, which is at index 0, and reads the
    // variable that the choice writes.
    auto made = action->runtimeTasks()->tasks()->at(1).asRef<KPTask_Switch>();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->localInVariable(), String("pick"));
    std::vector<String> cases;
    for (const auto& member : made->cases())
        cases.push_back(member->expression());
    EXPECT_EQ(cases, (std::vector<String> { "y", "No" }));

    // Items that come from the input are not known before the run, so there are no cases to list
    // and no switch is made.
    auto dynamic = choice();
    FlowTest::makeAction({ dynamic });
    EXPECT_EQ(dynamic->listCases()->count(), 0u);
    EXPECT_FALSE(dynamic->updateOrCreateRelatedTasks());
}
