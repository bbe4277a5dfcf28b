/*
 * Tests the Message task from its text layout up to a full run. The column layout is checked as a
 * plain function, without running an action. The run tests build a task, put it into an action and
 * answer what it shows through the scripted presenter: a plain message comes as an alert, a
 * message with a column delimiter as a task prompt. The last test checks how the message text
 * decides whether the task reads its input, and how the text is described and stored.
 */
#include "InteractionTestSupport.h"
#include "engine/KPTaskPrompt.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "runtime/Array.h"
#include "tasks/interaction/KPTask_Message.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class MessageTask : public FlowTest { };

// A null text leaves the default value unset, which is the state in which the task shows its input
// instead. A null title leaves the choice of title to the task.
RefPtr<KPTask_Message> messageTask(const char* text, const char* title = nullptr)
{
    auto task = make<KPTask_Message>();
    if (text)
        task->setDefaultValue(Value(text));
    if (title)
        task->setTitle(title);
    return task;
}

} // namespace

// Alignment 0 is left, 1 centred and 2 right. In "a|bb\nccc|d" the columns are 3 and 2 wide, so
// with both left "a" becomes "a  " and "d" becomes "d ". Cells are joined without a gap, trailing
// padding is kept and each line ends with a line break.
TEST(MessageColumns, LayoutPadsEachColumnToItsWidestCell)
{
    struct Case {
        const char* name;
        const char* text;
        int64_t left;
        int64_t right;
        const char* laid;
    };
    // A line without the delimiter is a single cell of column 0: "abcd" makes that column 4 wide,
    // so "a" on the next line gets three spaces before "b". After a final line break there is one
    // more line with an empty cell, which is padded to the width of column 0 and gives " \n".
    const Case cases[] = {
        { "both left", "a|bb\nccc|d", 0, 0, "a  bb\ncccd \n" },
        { "second right", "a|bb\nccc|d", 0, 2, "a  bb\nccc d\n" },
        { "first centred", "a|x\nccc|y", 1, 0, " a x\ncccy\n" },
        { "a line without the delimiter widens column 0", "abcd\na|b", 0, 0, "abcd\na   b\n" },
        { "a third column is left whatever the settings", "a|b|c\n|||dd", 2, 2, "abc\n   dd\n" },
        { "a final line break is an empty last line", "a|b\n", 0, 0, "ab\n \n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alignments = Array::create({ Value(c.left), Value(c.right) });
        EXPECT_EQ(KPTask_Message::formatInColumns(c.text, "|", *alignments).utf8(), std::string(c.laid));
    }
    // Three spaces are spare here; when centring, the odd one goes to the right, so one stands
    // before "ab" and two after it.
    EXPECT_EQ(KPTask_Message::expand("ab", 5, 1), String(" ab  "));
    EXPECT_EQ(KPTask_Message::expand("", 3, 1), String("   "));
    // An alignment other than 0, 1 or 2 returns the text unpadded, and a text wider than the
    // column is returned whole, not cut.
    EXPECT_EQ(KPTask_Message::expand("ab", 5, 3), String("ab"));
    EXPECT_EQ(KPTask_Message::expand("abcdef", 5, 2), String("abcdef"));
}

TEST_F(MessageTask, AlertShowsTheExpandedMessageTitledWithTheTaskOrTheAction)
{
    struct Case {
        const char* name;
        RefPtr<KPTask_Message> task;
        Value input;
        const char* title;
        const char* message;
    };
    // Only the task's own text and title are templates. Without a title the alert takes the
    // action's name, "Flow Test", and a number as input is shown as its text, "42".
    const Case cases[] = {
        { "own text expanded, own title", messageTask("Hello, $(who)!", "Greeting for $(who)"), Value(), "Greeting for Ann", "Hello, Ann!" },
        { "no text: the input's", messageTask(nullptr), Value(int64_t(42)), "Flow Test", "42" },
        // Outside text is shown as it stands, never read as a template.
        { "an input is not expanded", messageTask(nullptr), Value("$(who) wrote"), "Flow Test", "$(who) wrote" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tap has to be arranged beforehand, because runWithVariables returns only after the
        // run has ended and the alert must be answered during it.
        scripted().tapActionWithTitle("OK");
        // The presenter keeps the alerts of earlier cases, so each case checks that exactly one
        // was added.
        size_t before = scripted().presentedAlerts().size();
        auto run = runWithVariables(FlowTest::makeAction({ c.task }), { { "$current", c.input }, { "who", Value("Ann") } });
        EXPECT_EQ(int64_t(run->outcome.result), 0);
        auto alerts = scripted().presentedAlerts();
        ASSERT_EQ(alerts.size(), before + 1);
        EXPECT_EQ(alerts.back()->title(), String(c.title));
        EXPECT_EQ(alerts.back()->message(), String(c.message));
        // Void: "$current" stays as it was.
        EXPECT_EQ(run->variable("$current"), c.input);
    }
    EXPECT_TRUE(scripted().failures().empty());
}

TEST_F(MessageTask, ColumnsShowInACardWithOnlyOK)
{
    scripted();
    auto task = messageTask("a|bb\nccc|d", "Table");
    task->setColumnDelimiter("|");
    auto run = startWithVariables(FlowTest::makeAction({ task }), {});
    RefPtr<KPTaskPrompt> card = readyCard(scripted());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->promptTitle(), String("Table"));
    // The whole table is one prompt line with the line breaks inside it, not one entry for each
    // row.
    EXPECT_EQ(card->promptLines(), (std::vector<String> { "a  bb\ncccd \n" }));
    auto buttons = card->promptButtons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].title, String("OK"));
    // The card has no fields to fill, so the list of values is empty and only the OK button is
    // tapped.
    answerCard(*card, {});
    ASSERT_TRUE(run->finish());
    EXPECT_EQ(int64_t(run->result().outcome.result), 0);
}

// Whether the task takes input follows from its text: "$(name)" does not need the input,
// "$(input)" does, and with no text at all the input is the message. Storing writes the template
// as it is, unexpanded, under "message".
TEST_F(MessageTask, StoredFormKeepsTheMessageText)
{
    auto task = messageTask("Hi $(name)");
    EXPECT_EQ(task->description(), String("message(Hi $(name))"));
    EXPECT_EQ(task->dslStatementWithIndentLevel(0), String("message(\"Hi $(name)\")"));
    EXPECT_TRUE(task->takesInput() == false);
    task->setDefaultValue(Value("$(input) here"));
    EXPECT_TRUE(task->takesInput());
    auto stored = task->store(Value());
    EXPECT_EQ(stored->get("message"), Value("$(input) here"));
    auto empty = messageTask(nullptr);
    EXPECT_EQ(empty->description(), String("message()"));
    EXPECT_TRUE(empty->takesInput());
}
