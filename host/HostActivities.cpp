/*
 * Keeps one activity's screen over the window's root and swaps it when another segment is chosen.
 * The switcher's event posts to the main loop, and show then dismisses the old screen, builds the
 * next around the same switcher and records it once it is presented. run spans the whole session:
 * it activates the performer, pumps the window until it closes, then waits for the performer's
 * work to end.
 */
#include "HostActivities.h"

#include "HostCommands.h"
#include "HostRemindersActivity.h"
#include "engine/KPActionPerformer.h"
#include "loop/RunLoop.h"
#include "model/KPActionDataSource.h"
#include "reminders/KPRemindersHostViewController.h"
#include "runtime/ClassBuilder.h"
#include "ui/Control.h"
#include "ui/SegmentedControl.h"
#include "ui/ViewController.h"
#include "ui/WindowPresenter.h"
#include <chrono>

using namespace Orvex;

ORVEX_DEFINE_CLASS(HostActivities)

HostActivities::HostActivities(RefPtr<ViewController> root, RefPtr<KPActionDataSource> store, String listIdentifier)
    : m_root(root.get())
    , m_store(std::move(store))
    , m_listIdentifier(std::move(listIdentifier))
    , m_switcher(make<SegmentedControl>(std::vector<String> { "Actions", "Reminders" }))
{
    m_switcher->setAccessibilityIdentifier("activitySwitcher");
    // m_switcher keeps this handler, so a strong reference back would be a cycle that never frees
    // either object.
    WeakPtr<HostActivities> weakSelf(this);
    // The screen that holds the switcher goes: the change waits for the control's event to end.
    m_switcher->addTarget([weakSelf](Control& control) {
        int64_t chosen = static_cast<SegmentedControl&>(control).selectedSegmentIndex();
        RunLoop::main().post([weakSelf, chosen] {
            RefPtr<HostActivities> self = weakSelf.strongRef();
            // The sign is tested before the cast, as -1 would turn into a huge unsigned value.
            // Segment positions double as Activity values: index 1, "Reminders", is Reminders = 1,
            // so the titles and the enum must keep the same order.
            if (self && chosen >= 0 && uint64_t(chosen) != self->m_shownActivity)
                self->show(Activity(chosen));
        });
    }, ControlEvent::ValueChanged);
}

HostActivities::~HostActivities() = default;

bool HostActivities::show(Activity activity)
{
    RefPtr<ViewController> root = m_root.strongRef();
    if (!root)
        return false;
    // The old screen goes without animation, so that the root can present the next one within this
    // same call.
    if (m_shown && m_shown->presentingViewController())
        m_shown->dismissViewController(false);
    m_shown = nullptr;
    RefPtr<ViewController> screen;
    if (activity == Reminders) {
        screen = HostRemindersActivity::makeScreen(std::exchange(m_listIdentifier, String()), m_switcher, Reminders);
    } else {
        m_switcher->setSelectedSegmentIndex(int64_t(Actions));
        screen = makeLauncherScreen(m_store, m_switcher);
    }
    if (!root->presentViewController(screen, false))
        return false;
    // Recorded only after presenting succeeds; on failure m_shown stays null and m_shownActivity
    // keeps its earlier value.
    m_shown = std::move(screen);
    m_shownActivity = activity;
    return true;
}

int HostActivities::run(const RefPtr<WindowPresenter>& window, Activity first, const String& listIdentifier)
{
    auto performer = KPActionPerformer::actionPerformer();
    performer->setActive(true);
    auto activities = make<HostActivities>(window->rootViewController(), HostStore::open(), listIdentifier);
    int status = 0;
    if (activities->show(first)) {
        while (window->pumpEvents())
            RunLoop::main().runFor(std::chrono::milliseconds(16));
    } else {
        status = HostStore::fail(1, first == Reminders ? "the reminders could not be shown" : "the launcher could not be shown");
    }
    // A run under way ends before the process does: its thread still uses what the exit tears down. Runs
    // that had not started yet go with the window, and one still under way is cancelled, since nothing
    // can answer its questions any more.
    performer->setActive(false);
    if (performer->performInProgress())
        performer->cancelPerformingAction();
    // The loop keeps turning in steps of 16 ms instead of blocking, so work that the ending run
    // posts to the main thread is still served. Both conditions count, because the run thread can
    // be busy after the performer reports no run in progress.
    while (performer->performInProgress() || performer->isRunThreadBusy())
        RunLoop::main().runFor(std::chrono::milliseconds(16));
    return status;
}
