// The reply that an x-callback caller gets when the run it started ends.

#include "RouterTestSupport.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTasks.h"
#include "tasks/flow/KPTask_Stop.h"
#include "utilities/NSURLExtended.h"
#include <atomic>
#include <optional>

using namespace Orvex;
using LinksTest::RouterTest;

namespace {

constexpr const char* greeterUID = "7E1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";

// Ends with success, or as the STOP task of the kind says.
RefPtr<KPAction> greeter(std::optional<int64_t> stop = std::nullopt)
{
    // Without a stop kind the list stays empty, so the run has nothing to perform and ends with
    // success.
    std::vector<RefPtr<KPTask>> tasks;
    if (stop)
        tasks.push_back(KPTask_Stop::stopWithType(*stop));
    auto action = KPAction::actionWithUid(greeterUID, "Greeter", nullptr, 0, nullptr, KPTasks::tasksWithTaskArray(tasks), nullptr);
    // One output per line. $(who) is filled in from the run; $(missing) has no value, and the
    // replies expected below carry no "nothing" entry at all.
    action->setOutputArguments("greeting=Grüße, $(who)\nnothing=$(missing)");
    return action;
}

// Tells the waiting test that the run is over. The flag is atomic because the performer may report
// from another thread, and it is set before the wake, so the loop sees it when it checks its
// condition again.
class EndWatcher final : public Object, public KPActionPerformerDelegate {
public:
    void performEnded(KPRuntimeActionContext*, int64_t) override
    {
        ended = true;
        RunLoop::main().wake();
    }
    std::atomic<bool> ended { false };
};

class XCallbackReply : public RouterTest {
public:
    // Runs the greeter to its end on the performer with the arguments, then serves the main loop until
    // the reply has been handled.
    void run(RefPtr<Dictionary> arguments, std::optional<int64_t> stop = std::nullopt)
    {
        // The performer is switched on just for this run and off again at the end. Scripted
        // answers must be queued before the call, since the reply's alert is served inside it.
        auto watcher = make<EndWatcher>();
        m_performer->setActive(true);
        ASSERT_TRUE(m_performer->queueAction(greeter(stop), std::move(arguments), nullptr, watcher));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return watcher->ended.load(); }, std::chrono::seconds(20)));
        // The reply is posted, and the queue released, after the delegates have heard of the end.
        for (int i = 0; i < 2000 && m_performer->queue().performInProgress(); ++i)
            RunLoop::main().runFor(std::chrono::milliseconds(10));
        // Returns at once when no answer is scripted, as for replies of our own scheme. Otherwise
        // the alert has up to five seconds to use the answer.
        RunLoop::main().runUntil([&] { return !m_presenter->pendingAnswerCount(); }, std::chrono::seconds(5));
        // Work that the answered alert posted in turn is carried out here, before the tests look
        // at the recorded links.
        while (RunLoop::main().runOnce()) { }
        m_performer->setActive(false);
    }
};

} // namespace

TEST_F(XCallbackReply, EachResultRepliesToItsLinkWithOutputsPackedIntoSuccess)
{
    auto context = KPRuntimeActionContext::initWithAction(greeter());
    // An output replaces an entry of the same name in place: greeting=old gives way to the new
    // text while k=1 stays behind it.
    context->addVariables(*Dictionary::create({
        { "who", "Ann" },
        { "x-success", "caller://ok?greeting=old&k=1" },
        { "x-error", "caller://err" },
        { "x-cancel", "caller://cancel" },
    }));
    // The value is encoded twice, first as a value and then as part of a query, so the expected
    // text is built in the same order.
    String packed = NSURLExtended::encodeQueryComponent(NSURLExtended::encodeValue("Grüße, Ann"));
    // Outputs go into the success link; the error and cancel links come back as written, and a
    // suspended run, which has not ended, gets an empty reply.
    struct Case {
        KPTaskResult result;
        String reply;
    } cases[] = {
        { KPTaskResult::Success, "caller://ok?greeting=" + packed + "&k=1" },
        { KPTaskResult::StoppedAsSuccess, "caller://ok?greeting=" + packed + "&k=1" },
        { KPTaskResult::Failed, "caller://err" },
        { KPTaskResult::Cancelled, "caller://cancel" },
        { KPTaskResult::Suspended, String() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_performer->xCallbackURL(*context, c.result), c.reply) << resultCode(c.result);

    // A run that no x-callback caller started answers nobody.
    auto plain = KPRuntimeActionContext::initWithAction(greeter());
    EXPECT_TRUE(m_performer->xCallbackURL(*plain, KPTaskResult::Success).isEmpty());
}

TEST_F(XCallbackReply, TheCallerIsAskedAboutBeforeItsAppOpens)
{
    m_presenter->tapActionWithTitle("Yes");
    run(Dictionary::create({ { "who", "Ann" }, { "x-source", "Notes" }, { "x-success", "notes://ok" } }));
    EXPECT_EQ(lastAlertMessage(), "Are you sure you want to return to the \"Notes\" app?");
    ASSERT_EQ(m_support->opened.size(), 1u);
    auto entries = NSURLExtended::decodedQueryDictionary(*URL::create(m_support->opened[0]));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->get("greeting"), Value("Grüße, Ann"));

    // Answering No leaves the count at the one link from the first run. Without x-source the
    // caller is called "Unknown".
    m_presenter->tapActionWithTitle("No");
    run(Dictionary::create({ { "x-cancel", "notes://cancelled" } }), KPTask_Stop::Cancel);
    EXPECT_EQ(lastAlertMessage(), "Are you sure you want to return to the \"Unknown\" app?");
    EXPECT_EQ(m_support->opened.size(), 1u);

    // A link that can't be opened leads to a message with OK in place of the question.
    m_support->canOpen = false;
    m_presenter->tapActionWithTitle("OK");
    run(Dictionary::create({ { "x-source", "Notes" }, { "x-error", "notes://failed" } }), KPTask_Stop::Fail);
    EXPECT_EQ(lastAlertMessage(), "Unable to return to the \"Notes\" app; can't open URL: notes://failed");
    EXPECT_TRUE(m_presenter->failures().empty());
}

TEST_F(XCallbackReply, ARepliedLinkOfOurOwnSchemeAsksBeforeItRuns)
{
    // The reply goes to the router unchanged: no "orvex-ask=NO" lets the caller chain an action past
    // its launch question.
    run(Dictionary::create({ { "x-success", "orvex://other?x=1" } }), KPTask_Stop::Finish);
    ASSERT_EQ(m_support->handled.size(), 1u);
    // The link already has a query, so the outputs are joined with & rather than ?.
    EXPECT_TRUE(m_support->handled[0].startsWith("orvex://other?x=1&greeting=")) << m_support->handled[0].utf8();
    EXPECT_FALSE(m_support->handled[0].contains("orvex-ask"));
    EXPECT_TRUE(m_support->opened.empty());
}

TEST_F(XCallbackReply, OnlyAbsoluteLinksThatAreNoOptionReachTheOpener)
{
    // A leading dash is refused even before a proper scheme, since an opener could take it for an
    // option, and the script scheme is refused in either case of letters.
    struct Case {
        const char* reply;
        bool opens;
    } cases[] = {
        { "notes://ok", true },
        { "--version", false },
        { "-notes://ok", false },
        { "relative/path", false },
        { "javascript:alert(1)", false },
        { "JavaScript:alert(1)", false },
        { "data:text/html,<script>x</script>", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        m_support->opened.clear();
        m_presenter->tapActionWithTitle(c.opens ? "Yes" : "OK");
        run(Dictionary::create({ { "x-source", "Notes" }, { "x-error", c.reply } }), KPTask_Stop::Fail);
        EXPECT_EQ(m_support->opened.size(), c.opens ? 1u : 0u);
        if (!c.opens) {
            EXPECT_EQ(lastAlertMessage(), String("Unable to return to the \"Notes\" app; can't open URL: ") + c.reply);
        }
    }
    EXPECT_TRUE(m_presenter->failures().empty());
}

TEST_F(XCallbackReply, RepliesOfOurOwnSchemeCountTheirHops)
{
    // The run's own count goes on, whatever the reply link or the caller wrote into it.
    struct Case {
        const char* reply;
        const char* runHops;
        const char* sent;
    } cases[] = {
        { "orvex://other", nullptr, "1" },
        { "orvex://other?orvex-hops=0", "2", "3" },
        { "orvex://other?orvex-hops=0", "-5", "1" },
        { "ORVEX://other", "x", "1" },
        { "notes://other", "2", nullptr },
    };
    // With a run count of 2 the link leaves with 3, although it said 0 itself. A negative,
    // unreadable or absent count is taken as 0 and gives 1. A link of another scheme gets no
    // count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        m_support->handled.clear();
        m_support->opened.clear();
        auto arguments = Dictionary::create({ { "x-success", c.reply } });
        if (c.runHops)
            arguments->set("orvex-hops", c.runHops);
        // The link to another app raises the question, so that case needs an answer. Scripting one
        // for the others would leave it unused and keep run() waiting for its five seconds.
        if (!c.sent)
            m_presenter->tapActionWithTitle("Yes");
        run(arguments, KPTask_Stop::Finish);
        const auto& sent = c.sent ? m_support->handled : m_support->opened;
        ASSERT_EQ(sent.size(), 1u);
        auto entries = NSURLExtended::queryDictionary(*URL::create(sent[0]));
        Value hops = entries ? entries->get("orvex-hops") : Value();
        EXPECT_EQ(hops, c.sent ? Value(c.sent) : Value()) << sent[0].utf8();
    }
}
