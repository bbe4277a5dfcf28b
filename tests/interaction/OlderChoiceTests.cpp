/*
 * Tests the Choice task with fixed items and with items made from a variable at run time. A test
 * builds the task, starts the run on its own thread, waits for the card, picks a row and taps OK,
 * then reads the picked value from the variable "pick". Where the task can decide by itself, the
 * run goes through without a card. The sorting, filtering and usage history of the dynamic items
 * are checked through the order and number of the names shown.
 */
#include "InteractionTestSupport.h"
#include "runtime/Array.h"
#include "runtime/Date.h"
#include "runtime/Dictionary.h"
#include "tasks/interaction/KPTask_Choice.h"
#include "ui/AlertController.h"
#include "ui/TableView.h"
#include "utilities/KPChoice.h"
#include "utilities/KPChoiceTimestamp.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class OlderChoice : public FlowTest {
public:
    // The names are what the card shows, the values "1" and "2" are what ends up in "pick".
    static RefPtr<KPTask_Choice> staticChoice()
    {
        auto task = make<KPTask_Choice>();
        task->addChoiceWithName("First", Value("1"));
        task->addChoiceWithName("Second", Value("2"));
        task->setLocalOutVariable("pick");
        return task;
    }

    // The source is the name of a variable, not a list. The test has to hand the items to the run
    // under that name.
    static RefPtr<KPTask_Choice> dynamicChoice(const char* source)
    {
        auto task = make<KPTask_Choice>();
        task->setDynamic(true);
        task->setDynamicSource(source);
        task->setLocalOutVariable("pick");
        return task;
    }

    // An item for the dynamic choices; the expressions "self.name" and "self.size" in the tests
    // read these two keys.
    static RefPtr<Dictionary> record(const char* name, int64_t size)
    {
        auto entry = Dictionary::create();
        entry->set(Value("name"), Value(name));
        entry->set(Value("size"), Value(size));
        return entry;
    }

    // One entry of a usage history: how often an item was picked and when it was last picked.
    static RefPtr<KPChoiceTimestamp> used(int32_t count, double at)
    {
        auto stamp = make<KPChoiceTimestamp>();
        stamp->setUseCount(count);
        stamp->setTimestamp(Value(Date(at)));
        return stamp;
    }

    // The display names the card lists, then OK, with the first row picked when nothing is.
    std::vector<String> cardNames(KPTask_Choice& task, ThreadedRun& run)
    {
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        std::vector<String> names;
        // Without a card the run is left unanswered, and the empty list makes the caller's
        // comparison fail.
        if (!card)
            return names;
        // The names are read once the card is ready and before it is answered, so they show the
        // order the person would see.
        for (const Value& item : task.displayChoices()->items())
            names.push_back(item.as<KPChoice>()->displayName());
        if (!task.selection()->count())
            task.tableView()->tapRowAtIndexPath(IndexPath { 0, 0 });
        answerCard(*card, {});
        EXPECT_TRUE(run.finish());
        return names;
    }
};

} // namespace

TEST_F(OlderChoice, TheFirstStaticChoiceIsTheDefaultAndNoIndexAsks)
{
    scripted();
    auto task = staticChoice();
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    EXPECT_EQ(cardNames(*task, *run), (std::vector<String> { "First", "Second" }));
    EXPECT_EQ(run->result().variable("pick"), Value("1"));

    auto undecided = staticChoice();
    // Index -1 means that no item is chosen beforehand. The task then has to ask even though
    // always prompting is off, whereas an untouched index selects the first item.
    undecided->setDefaultChoiceIndex(-1);
    undecided->setAlwaysPrompt(false);
    // With single selection off the result could hold several items, which is why the form of the
    // result matters in the check below.
    undecided->setSingeSelection(false);
    auto asked = startWithVariables(FlowTest::makeAction({ undecided }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    undecided->tableView()->tapRowAtIndexPath(IndexPath { 0, 1 });
    answerCard(*card, {});
    ASSERT_TRUE(asked->finish());
    // One item picked of several gives the value, not a list.
    EXPECT_EQ(asked->result().variable("pick"), Value("2"));
}

TEST_F(OlderChoice, OneDynamicItemIsTakenUnlessItMustAsk)
{
    auto task = dynamicChoice("things");
    // The name is a template with "$(...)", the value a bare expression. The value keeps its type
    // that way: "pick" becomes the number 3, not the text "3".
    task->setDynamicNameProp("$(self.name)");
    task->setDynamicValueProp("self.size");
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "things", Value(Array::create({ Value(record("only", 3)) })) } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    EXPECT_EQ(run->variable("pick"), Value(int64_t(3)));
    // This call also puts the scripted presenter in place for the second run, which does ask. It
    // has to stay ahead of that run.
    EXPECT_TRUE(scripted().presentedControllers().empty());

    // The same task with the same single item now shows its card, so this setting alone makes the
    // difference.
    task->setDynamicAlwaysPrompt(true);
    auto asked = startWithVariables(FlowTest::makeAction({ task }), { { "things", Value(Array::create({ Value(record("only", 3)) })) } });
    EXPECT_EQ(cardNames(*task, *asked), (std::vector<String> { "only" }));
}

TEST_F(OlderChoice, SortsByKeysAndByUse)
{
    scripted();
    auto things = Array::create({ Value(record("b", 1)), Value(record("a", 2)), Value(record("c", 2)), Value(record("d", 1)) });
    struct Case {
        const char* name;
        int64_t sort;
        const char* sortBy;
        std::vector<String> order;
    };
    // By size descending, "a" and "c" (2) come before "b" and "d" (1), and names settle the ties
    // in ascending order. By use, "c" leads with 3 uses; "b" and "d" have one each, but "d" was
    // used later (20 against 10); "a" has no history and comes last.
    const Case cases[] = {
        { "size descending, then name ascending", KPTask_Choice::Descending, "self.size,self.name", { "a", "c", "b", "d" } },
        { "name ascending", KPTask_Choice::Ascending, "self.name", { "a", "b", "c", "d" } },
        { "used more first, then used later, then by name", KPTask_Choice::ByUsage, "self.name", { "c", "d", "b", "a" } },
    };
    // The history is keyed by item, and here an item's name and value are the same text. It
    // reaches the run in a variable whose name begins with that of the out variable, "pick".
    auto history = Dictionary::create();
    history->set(Value("c"), Value(used(3, 10)));
    history->set(Value("b"), Value(used(1, 10)));
    history->set(Value("d"), Value(used(1, 20)));
    scripted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = dynamicChoice("things");
        task->setDynamicNameProp("$(self.name)");
        task->setDynamicValueProp("self.name");
        task->setDynamicSort(c.sort);
        task->setDynamicSortBy(c.sortBy);
        // All three cases get the history, so the first two also show that it has no influence on
        // sorting by keys.
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "things", Value(things) }, { "pick-usageHistory", Value(history) } });
        EXPECT_EQ(cardNames(*task, *run), c.order);
    }
}

TEST_F(OlderChoice, AFilterThatKeepsNothingShowsTheNoChoicesMessage)
{
    auto task = dynamicChoice("things");
    // The sizes are 1 and 2, so nothing passes. The run then ends with 1 after an alert whose text
    // is expanded: "$(who)" becomes "you".
    task->setDynamicFilter("self.size > 5");
    task->setNoChoicesMessage("Nothing for $(who)");
    scripted().tapActionWithTitle("OK");
    auto run = runWithVariables(FlowTest::makeAction({ task }),
        { { "things", Value(Array::create({ Value(record("a", 1)), Value(record("b", 2)) })) }, { "who", Value("you") } });
    EXPECT_EQ(int64_t(run->outcome.result), 1);
    ASSERT_TRUE(scripted().lastAlert());
    EXPECT_EQ(scripted().lastAlert()->message(), String("Nothing for you"));

    auto kept = dynamicChoice("things");
    // Only "b" with size 2 passes. A single remaining item is taken without asking, so this run
    // needs no answer.
    kept->setDynamicFilter("self.size > 1");
    kept->setDynamicValueProp("self.size");
    auto one = runWithVariables(FlowTest::makeAction({ kept }),
        { { "things", Value(Array::create({ Value(record("a", 1)), Value(record("b", 2)) })) } });
    EXPECT_EQ(one->variable("pick"), Value(int64_t(2)));
}
