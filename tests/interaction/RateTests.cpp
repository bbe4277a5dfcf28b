/*
 * Puts a rating task through whole runs and checks what its card shows, when OK can be pressed and
 * what lands in the output variable. One test answers a card for each row of a table of inputs;
 * the other turns prompting off and expects the given value to pass through with no screen.
 */
#include "InteractionTestSupport.h"
#include "tasks/interaction/KPTask_Rate.h"
#include "viewers/KPRateView.h"

using namespace Orvex;
using namespace OrvexTest;

namespace {

class RateTask : public FlowTest { };

} // namespace

TEST_F(RateTask, CardStartsFromTheInputAndOKNeedsAStarWhenMandatory)
{
    scripted();
    struct Case {
        const char* name;
        Value input;
        bool mandatory;
        int32_t shown;
        bool okEnabled;
        // Zero leaves the stars alone, so the output then comes from the card's starting state.
        int32_t touched;
        int64_t output;
    };
    // The text "03" shows 0 stars and a disabled OK until the touch sets 2, which is also the
    // output. The number 7 shows 0 stars as well, yet OK starts enabled and the output is 0, not
    // 7.
    const Case cases[] = {
        { "three stars", Value(int64_t(3)), true, 3, true, 0, 3 },
        { "'03' is no exact integer", Value("03"), true, 0, false, 2, 2 },
        { "seven is ignored by the stars, not by OK", Value(int64_t(7)), true, 0, true, 0, 0 },
        { "not mandatory: no star is fine", Value(), false, 0, true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = make<KPTask_Rate>();
        task->setMandatory(c.mandatory);
        task->setLocalOutVariable("stars");
        auto run = startWithVariables(FlowTest::makeAction({ task }), { { "$current", c.input } });
        RefPtr<KPTaskPrompt> card = readyCard(scripted());
        ASSERT_TRUE(card);
        auto* stars = dynamic_cast<KPRateView*>(card->contentView().get());
        ASSERT_TRUE(stars);
        EXPECT_EQ(stars->rate(), c.shown);
        EXPECT_EQ(card->btnOK()->isEnabled(), c.okEnabled);
        if (c.touched) {
            stars->setRate(c.touched);
            task->rateViewRateChanged(*stars, c.touched);
            EXPECT_TRUE(card->btnOK()->isEnabled());
        }
        answerCard(*card, {});
        ASSERT_TRUE(run->finish());
        EXPECT_EQ(int64_t(run->result().outcome.result), 0);
        EXPECT_EQ(run->result().variable("stars"), Value(c.output));
    }
}

TEST_F(RateTask, AGivenRatingPassesUnchangedWithoutPrompting)
{
    auto task = make<KPTask_Rate>();
    task->setAlwaysPrompt(false);
    task->setLocalOutVariable("stars");
    auto run = runWithVariables(FlowTest::makeAction({ task }), { { "$current", Value("3") } });
    EXPECT_EQ(int64_t(run->outcome.result), 0);
    // The value must still be text: a task that rebuilt it from a star count would give the number
    // 3.
    EXPECT_EQ(run->variable("stars"), Value("3"));
    EXPECT_TRUE(scripted().presentedControllers().empty());
    EXPECT_EQ(task->description(), String("Prompt/edit input rate and assign it to stars"));
}
