/*
 * Checks the date task in its three roles: passing on input it accepts, asking with a card, and
 * acting as a field in a form. The mode set on the task decides in all three what counts as valid
 * input and what kind of value comes out. Runs with a card go from startWithVariables through
 * readyCard and an answer to finish(), after which "when" is read. The form test uses a context
 * instead and commits without performing the action.
 */
#include "InteractionTestSupport.h"
#include "engine/KPRuntimeActionContext.h"
#include "forms/KPForm.h"
#include "runtime/Array.h"
#include "tasks/interaction/KPTask_EnterDate.h"
#include "time/DateFormatter.h"
#include "utilities/KPDate.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class EnterDateTask : public FlowTest {
public:
    // Builds a task that asks by default; pass false for alwaysPrompt to let acceptable input go
    // through without a card.
    static RefPtr<KPTask_EnterDate> asking(int64_t mode, bool alwaysPrompt = true)
    {
        auto task = make<KPTask_EnterDate>();
        task->setDatePickerMode(mode);
        task->setAlwaysPrompt(alwaysPrompt);
        task->setLocalOutVariable("when");
        return task;
    }
    static String shortText(Date date)
    {
        // The text is made by the formatter instead of being written out, so it follows whatever
        // the short style yields where the test runs.
        DateFormatter formatter;
        formatter.setDateStyle(DateFormatter::Style::Short);
        return formatter.string(date);
    }
};

// Noon in UTC is still 14 March in time zones less than twelve hours away, and it gives the date a
// time part that a date-only result could lose.
const Date someDay = utc(2026, 3, 14, 12, 0, 0);

} // namespace

TEST_F(EnterDateTask, AcceptedInputPassesUnchangedWithoutPrompting)
{
    scripted();
    // asks tells whether the input is refused and a card must appear.
    struct Case {
        const char* name;
        int64_t mode;
        Value input;
        bool asks;
    };
    // The interval mode takes the text "90" but not a date; the date mode takes a date or a
    // short-style text but not "someday".
    const Case cases[] = {
        { "a date in date mode", KPTask_EnterDate::DateOnly, Value(someDay), false },
        { "a short-style text stays a text", KPTask_EnterDate::DateOnly, Value(shortText(someDay)), false },
        { "any text is an interval", KPTask_EnterDate::TimeInterval, Value("90"), false },
        { "a date is no interval", KPTask_EnterDate::TimeInterval, Value(someDay), true },
        { "an unparseable text asks", KPTask_EnterDate::DateOnly, Value("someday"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = asking(c.mode, false);
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", c.input } });
        if (c.asks) {
            RefPtr<KPTaskPrompt> card = readyCard(scripted());
            ASSERT_TRUE(card);
            // The card is cancelled, so an asking case ends with 2 and a passing one with 0.
            answerCard(*card, {}, false);
        }
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), c.asks ? 2 : 0);
        // Compared with the input itself: a text that reads as a date must come out as the same
        // text, not converted to a date.
        if (!c.asks)
            EXPECT_EQ(run->result().variable("when"), c.input);
    }
}

TEST_F(EnterDateTask, PromptGivesADateOfItsModeOrNoneOrSeconds)
{
    scripted();
    // typed holds the texts for the card's fields; when it is empty the card is accepted as it
    // opened. none means that the None button is used instead of OK.
    struct Case {
        const char* name;
        int64_t mode;
        bool mandatory;
        Value input;
        std::vector<String> typed;
        bool none;
    };
    const Case cases[] = {
        { "date mode keeps the input's moment", KPTask_EnterDate::DateOnly, true, Value(someDay), {}, false },
        { "not mandatory offers None", KPTask_EnterDate::DateOnly, false, Value(someDay), {}, true },
        { "typed seconds in interval mode", KPTask_EnterDate::TimeInterval, true, Value(), { "120" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = asking(c.mode);
        task->setMandatory(c.mandatory);
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", c.input } });
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        ASSERT_TRUE(card);
        std::vector<String> titles;
        for (const auto& button : card->promptButtons())
            titles.push_back(button.title);
        // None is offered exactly once for an optional task and not at all for a mandatory one,
        // which must end with a value.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), String("None")), c.mandatory ? 0 : 1);
        // Buttons are chosen by position, so the title is first turned into its index.
        if (c.none)
            card->choosePromptButton(size_t(std::find(titles.begin(), titles.end(), String("None")) - titles.begin()));
        else
            answerCard(*card, c.typed);
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), 0);
        Value output = run->result().variable("when");
        // None counts as an answer: the result is 0, as checked above, but no value is written.
        // Cancel would give 2.
        if (c.none) {
            EXPECT_FALSE(output);
        } else if (c.mode == KPTask_EnterDate::TimeInterval) {
            EXPECT_EQ(output.doubleValue(), 120);
        } else {
            // The prompt gives a KPDate that carries the task's mode. Its moment equals the input
            // down to noon, so date mode does not cut off the time.
            auto* date = output.as<KPDate>();
            ASSERT_TRUE(date);
            EXPECT_EQ(date->datePickerMode(), c.mode);
            EXPECT_EQ(date->toDate(), someDay);
        }
    }
}

TEST_F(EnterDateTask, FormStartsFromTheInputAsTheModeReadsIt)
{
    struct Case {
        const char* name;
        int64_t mode;
        Value input;
        Value start;
    };
    // The input is converted by mode before the form shows it: "12" becomes the number 12,
    // "someday" becomes no value, and a KPDate is reduced to the date inside it.
    const Case cases[] = {
        { "a text's seconds", KPTask_EnterDate::TimeInterval, Value("12"), Value(12.0) },
        { "an unparseable date text is no value", KPTask_EnterDate::DateOnly, Value("someday"), Value() },
        { "a date value gives its plain date", KPTask_EnterDate::DateAndTime, Value(KPDate::dateWithDate(someDay, 1)), Value(someDay) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = asking(c.mode);
        auto context = KPRuntimeActionContext::initWithAction(FlowTest::makeAction({ task }));
        // Set before the groups and the form are built, because the starting value is taken from
        // it.
        context->setValueForVariable("$current", c.input);
        RefPtr<Array> groups = task->formPropertyDescriptorGroupsForContext(*context);
        ASSERT_TRUE(groups);
        auto form = KPForm::formWithPropertyDescriptors(*groups);
        task->setupForm(*form, *context);
        EXPECT_EQ(Value(form).valueForKey(task->fieldKey()), c.start);
        task->formCommitted(*form, *context);
        // Nothing was edited, so committing writes the starting value: "when" gets the converted
        // value rather than the raw input, and stays empty for "someday".
        EXPECT_EQ(context->valueForVariable("when"), c.start);
    }
}

TEST_F(EnterDateTask, DescriptionAndModes)
{
    auto task = asking(KPTask_EnterDate::TimeInterval);
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, hence "01:02:05" in the
    // description.
    task->setDefaultValue(Value(int64_t(3725)));
    EXPECT_EQ(task->description(), String("Prompt to enter/edit input Time Interval and assign it to when. Default is 01:02:05"));
    // This shortcut makes a task that asks each time but may be left without a date.
    auto due = KPTask_EnterDate::dateWithTitle("Due Date", 1);
    EXPECT_FALSE(due->mandatory());
    EXPECT_TRUE(due->alwaysPrompt());
    EXPECT_EQ(KPTask_EnterDate::datePickerModeName(Value(int64_t(2))), String("Date and Time"));
}
