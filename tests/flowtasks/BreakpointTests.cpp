/*
 * Drives breakpoint tasks to each of their endings: resume, mute, cancel, inspect, or passing
 * without a stop. The action runs through ThreadedRun while the test answers it, either with a tap
 * queued on the scripted presenter beforehand or through the delegate that RecordingInspector
 * caught. Marks in a FlowTrace show whether the tasks behind the breakpoint ran, and the count of
 * presented alerts or titles shows how often it stopped. Tests of the inspector's mute install a
 * VirtualClock before the run, so its delay passes only when they advance the clock.
 */
#include "FlowTaskProbes.h"
#include "engine/KPBuilders.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "engine/KPLocalActionContext.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "support/VirtualClock.h"
#include "tasks/flow/KPTask_Breakpoint.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"
#include "ui/ViewController.h"
#include "viewers/KPInspectViewController.h"
#include <mutex>

using namespace Orvex;
using namespace OrvexTest;
using namespace KPBuilders;

namespace {

// The run inspector as a test sees it: what it was asked to show, and its delegate to answer through.
class RecordingInspector final : public KPInspectViewController {
public:
    // Records the request and returns at once, leaving the answer to the test. The array is copied
    // because it belongs to the caller. All fields are set under one lock, so whoever sees shown()
    // turn true also finds the matching title and data.
    RefPtr<ViewController> present(const RefPtr<KPRuntimeActionContext>&, const Array& data, int64_t inspectType,
        const String& title, std::shared_ptr<KPInspectViewControllerDelegate> delegate) override
    {
        std::lock_guard lock(m_lock);
        m_titles.push_back(title);
        m_data = data.copy();
        m_inspectType = inspectType;
        m_delegate = std::move(delegate);
        return make<ViewController>();
    }
    // Moves the delegate out, which makes shown() false again. A later wait on shown() therefore
    // waits for a new presentation and cannot be satisfied by the old one. A second call without a
    // new presentation returns null.
    std::shared_ptr<KPInspectViewControllerDelegate> takeDelegate()
    {
        std::lock_guard lock(m_lock);
        return std::move(m_delegate);
    }
    // True from a presentation until its delegate is taken, so it means an answer is still open,
    // not that the inspector was ever used.
    bool shown() const
    {
        std::lock_guard lock(m_lock);
        return bool(m_delegate);
    }
    // Titles add up over all presentations, so their number tells how often the inspector was
    // opened. The copy is made under the lock and can be read freely afterwards.
    std::vector<String> titles() const
    {
        std::lock_guard lock(m_lock);
        return m_titles;
    }
    // Holds the data of the latest presentation only, and is null before the first one.
    RefPtr<Array> data() const
    {
        std::lock_guard lock(m_lock);
        return m_data;
    }

private:
    // Guards the fields below, which present writes while the test may be polling them. It is
    // mutable so that the const getters can lock it.
    mutable std::mutex m_lock;
    std::vector<String> m_titles;
    RefPtr<Array> m_data;
    int64_t m_inspectType { -1 };
    std::shared_ptr<KPInspectViewControllerDelegate> m_delegate;
};

// Keeps the order of the buttons, so the comparisons check their sequence as well as their titles.
std::vector<String> buttonTitles(const AlertController& alert)
{
    std::vector<String> titles;
    for (const auto& action : alert.actions())
        titles.push_back(action->title());
    return titles;
}

class BreakpointTasks : public FlowTest {
public:
    // Registers the inspector before the test body runs, so a breakpoint finds it from the first
    // run on.
    BreakpointTasks()
        : m_inspector(make<RecordingInspector>())
    {
        KPInspectViewController::setInspector(m_inspector);
    }
    // The registration is static, so it is withdrawn here; otherwise the next test would still
    // reach this fixture's inspector.
    ~BreakpointTasks() override { KPInspectViewController::setInspector(nullptr); }

    // Wraps a run for ThreadedRun. The action and arguments are captured by value as references
    // that keep them alive, so callers can pass temporaries.
    static std::function<std::unique_ptr<RunResult>()> runWith(RefPtr<KPAction> action, RefPtr<Dictionary> arguments)
    {
        return [action, arguments] { return FlowTest::run(action, arguments.get()); };
    }

protected:
    RefPtr<RecordingInspector> m_inspector;
};

} // namespace

TEST_F(BreakpointTasks, MutedInOnePassOfALoopItStaysSilentForTheRestOfTheRunOnly)
{
    FlowTrace trace;
    // The mark stands behind the breakpoint in the loop body, so the size of the trace counts the
    // passes that got beyond it.
    auto action = FlowTest::makeAction({ _forEach("item", "list", { _breakpointMessage("at $(item)"), trace.mark("body") }) });
    auto arguments = Dictionary::create({ { "list", Array::create({ Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3)) }) } });
    // One tap is queued for three passes. Three marks and one alert then show that the answer in
    // pass 1 also silenced passes 2 and 3.
    scripted().tapActionWithTitle("Mute and Resume");
    ThreadedRun first(runWith(action, arguments));
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.result().outcome.result, 0);
    EXPECT_EQ((*trace).size(), 3u);
    auto alerts = scripted().presentedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), String("at 1"));
    EXPECT_EQ(buttonTitles(*alerts[0]), (std::vector<String> { "Cancel", "Inspect", "Resume", "Mute and Resume" }));

    // The next run stops again, at every pass.
    for (int pass = 0; pass < 3; ++pass)
        scripted().tapActionWithTitle("Resume");
    // Presented alerts add up across runs: 1 from the first run plus 3 from this one gives 4.
    // Muting in the first run has left nothing behind in the action.
    ThreadedRun second(runWith(action, arguments));
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(scripted().presentedAlerts().size(), 4u);
    EXPECT_TRUE(scripted().failures().empty());

    // An action that mutes its breakpoints runs through them.
    action->setMuteBreakpoints(true);
    // No taps are queued for this run, and the count has to stay at 4.
    ThreadedRun muted(runWith(action, arguments));
    ASSERT_TRUE(muted.finish());
    EXPECT_EQ(scripted().presentedAlerts().size(), 4u);
}

TEST_F(BreakpointTasks, TheFourAnswersOfTheMessage)
{
    // Each row gives the button to tap, the expected outcome, the marks left by the task behind
    // the breakpoint, and whether the inspector opens. An empty trace for Cancel means that task
    // never ran.
    struct Case {
        const char* answer;
        int64_t result;
        std::vector<String> trace;
        bool inspects;
    } cases[] = {
        { "Cancel", 2, {}, false },
        { "Resume", 0, { "after" }, false },
        { "Inspect", 0, { "after" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        FlowTrace trace;
        auto breakpoint = _breakpointMessage("stopped");
        // One text names two variables separated by a comma. The inspector then gets two items,
        // while its title keeps the text as written.
        breakpoint->setLocalInVariable("a,b");
        auto action = FlowTest::makeAction({ breakpoint, trace.mark("after") });
        auto arguments = Dictionary::create({ { "a", Value(String("first")) }, { "b", Value(int64_t(2)) } });
        // Queued before the run is started, since the breakpoint may ask at any time after that.
        scripted().tapActionWithTitle(c.answer);
        ThreadedRun run(runWith(action, arguments));
        if (c.inspects) {
            // Inspect does not end the stop; it hands over to the inspector, whose delegate must
            // answer before the run can finish.
            ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return m_inspector->shown(); }));
            EXPECT_EQ(m_inspector->titles().back(), String("Breakpoint|a,b"));
            EXPECT_EQ(m_inspector->data()->count(), 2u);
            auto delegate = m_inspector->takeDelegate();
            EXPECT_FALSE(delegate->inspectViewControllerCanMuteBreakpoint());
            // Posted so that the answer arrives from the main run loop. The lambda holds the
            // delegate until it has been called.
            RunLoop::main().post([delegate] { delegate->inspectViewControllerResume(); });
        }
        ASSERT_TRUE(run.finish());
        EXPECT_EQ(run.result().outcome.result, c.result);
        EXPECT_EQ(*trace, c.trace);
        // At the top of a workflow there is nothing to mute.
        EXPECT_EQ(buttonTitles(*scripted().presentedAlerts().back()), (std::vector<String> { "Cancel", "Inspect", "Resume" }));
    }
}

TEST_F(BreakpointTasks, TheInspectorsMuteWaitsOnTheClockAndItsCancelEndsTheRun)
{
    scripted();
    // Installed before the run starts, so the delay that begins with the mute is measured on this
    // clock.
    VirtualClock clock(Date(800000000));
    FlowTrace trace;
    auto breakpoint = _breakpointInspect("item");
    auto action = FlowTest::makeAction({ _forEach("item", "list", { breakpoint, trace.mark("body") }) });
    auto arguments = Dictionary::create({ { "list", Array::create({ Value(int64_t(1)), Value(int64_t(2)) }) } });
    ThreadedRun run(runWith(action, arguments));
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return m_inspector->shown(); }));
    auto delegate = m_inspector->takeDelegate();
    EXPECT_TRUE(delegate->inspectViewControllerCanMuteBreakpoint());
    delegate->inspectViewControllerMuteBreakpoint(true);
    // Muting resumes the run 1100 ms later, so at 1000 ms it must still be waiting.
    Clock::advance(std::chrono::milliseconds(1000));
    // Empties the loop first, so a resume that had come too early would have taken effect before
    // the trace is checked.
    while (RunLoop::main().runOnce()) { }
    EXPECT_TRUE((*trace).empty());
    // Brings the clock to 1150 ms, just past the 1100 ms at which the run resumes.
    Clock::advance(std::chrono::milliseconds(150));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.result().outcome.result, 0);
    EXPECT_EQ((*trace).size(), 2u);
    // Two marks but one title: the second pass ran without opening the inspector again.
    EXPECT_EQ(m_inspector->titles().size(), 1u);

    // Cancel in the inspector ends the task with 2.
    ThreadedRun cancelled(runWith(FlowTest::makeAction({ _breakpointInspect("item"), trace.mark("never") }),
        Dictionary::create({ { "item", Value(String("x")) } })));
    // The earlier delegate has been taken, so this waits for the inspector of the new run.
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return m_inspector->shown(); }));
    auto cancelling = m_inspector->takeDelegate();
    RunLoop::main().post([cancelling] { cancelling->inspectViewControllerCancel(); });
    ASSERT_TRUE(cancelled.finish());
    EXPECT_EQ(cancelled.result().outcome.result, 2);
}

// Toggling mute twice resumes once, 1.1 s after the last toggle; a Cancel inside that time stands.
TEST_F(BreakpointTasks, MuteTogglesResumeOnceAndACancelInTheirWindowStands)
{
    scripted();
    VirtualClock clock(Date(800000000));
    FlowTrace trace;
    ThreadedRun run(runWith(FlowTest::makeAction({ _breakpointInspect("item"), trace.mark("after") }),
        Dictionary::create({ { "item", Value(String("x")) } })));
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return m_inspector->shown(); }));
    auto delegate = m_inspector->takeDelegate();
    delegate->inspectViewControllerMuteBreakpoint(true);
    Clock::advance(std::chrono::milliseconds(600));
    while (RunLoop::main().runOnce()) { }
    // Sent at 600 ms, which moves the resume from 1100 ms to 600 + 1100 = 1700 ms.
    delegate->inspectViewControllerMuteBreakpoint(false);
    // 1.2 s after the first toggle, 0.6 s after the second: still waiting.
    Clock::advance(std::chrono::milliseconds(600));
    while (RunLoop::main().runOnce()) { }
    EXPECT_TRUE((*trace).empty());
    // The clock now stands at 1800 ms, beyond 1700 ms. One mark in the trace shows that the two
    // toggles led to a single resume.
    Clock::advance(std::chrono::milliseconds(600));
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(run.result().outcome.result, 0);
    EXPECT_EQ((*trace).size(), 1u);

    ThreadedRun cancelled(runWith(FlowTest::makeAction({ _breakpointInspect("item"), trace.mark("never") }),
        Dictionary::create({ { "item", Value(String("x")) } })));
    ASSERT_TRUE(runLoopUntil(RunLoop::main(), [&] { return m_inspector->shown(); }));
    auto cancelling = m_inspector->takeDelegate();
    cancelling->inspectViewControllerMuteBreakpoint(true);
    // Comes while the resume of the mute is still pending, and ends the run without any advance of
    // the clock.
    cancelling->inspectViewControllerCancel();
    ASSERT_TRUE(cancelled.finish());
    // Goes past the 1100 ms of the pending resume after the run has ended. The outcome must still
    // be 2, and the trace keeps only the mark of the first run.
    Clock::advance(std::chrono::milliseconds(1500));
    while (RunLoop::main().runOnce()) { }
    EXPECT_EQ(cancelled.result().outcome.result, 2);
    EXPECT_EQ((*trace).size(), 1u);
}

// Covers the stops that do not need a decision about the run: missing data, a false condition, and
// a run with nobody to answer. All of them end with 0.
TEST_F(BreakpointTasks, NothingToInspectAConditionAndARunThatCannotShowAnything)
{
    // Nothing to inspect: the no-data question, unless the breakpoint is told to stay silent.
    scripted().tapActionWithTitle("OK");
    ThreadedRun empty(runWith(FlowTest::makeAction({ _breakpointInspect("missing") }), Dictionary::create()));
    ASSERT_TRUE(empty.finish());
    EXPECT_EQ(empty.result().outcome.result, 0);
    EXPECT_EQ(scripted().presentedAlerts().back()->message(), String("'missing' contains no data to inspect."));

    auto silent = _breakpointInspect("missing");
    static_cast<KPTask_Breakpoint&>(*silent).setMuteIfNoData(true);
    auto falseCondition = _breakpointMessage("never shown");
    static_cast<KPTask_Breakpoint&>(*falseCondition).setExpression("1 == 2");
    // Alerts add up over the test, so later checks compare with this count instead of expecting
    // zero.
    size_t before = scripted().presentedAlerts().size();
    // Puts both silent breakpoints in one run: the first has no data and is told not to ask, the
    // second has a condition that is false. An unchanged count covers both.
    ThreadedRun quiet(runWith(FlowTest::makeAction({ silent, falseCondition }), Dictionary::create()));
    ASSERT_TRUE(quiet.finish());
    EXPECT_EQ(quiet.result().outcome.result, 0);
    EXPECT_EQ(scripted().presentedAlerts().size(), before);

    // A background run has nobody to answer: the breakpoint lets it pass.
    auto background = Dictionary::create({ { "$actionPerformType", Value(int64_t(4)) } });
    // The breakpoint has a message and no condition, so in an ordinary run it would stop. Here
    // only the perform type in the arguments lets it pass, with no tap queued.
    ThreadedRun unattended(runWith(FlowTest::makeAction({ _breakpointMessage("stop") }), background));
    ASSERT_TRUE(unattended.finish());
    EXPECT_EQ(unattended.result().outcome.result, 0);
    EXPECT_EQ(scripted().presentedAlerts().size(), before);
}
