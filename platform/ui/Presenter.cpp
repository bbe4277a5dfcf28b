#include "ui/Presenter.h"

#include "core/InstalledInstance.h"
#include "loop/ConditionWait.h"
#include "loop/RunLoop.h"
#include <atomic>
#include <memory>

namespace Orvex {

namespace {

constinit InstalledInstance<Presenter, Presenter> s_current;

// What the waiting thread and the screen share. `finished` is set once, by whichever comes first: the
// screen's answer (which then resumes the waiter) or the waiter giving up.
struct Waiting {
    std::atomic<bool> finished { false };
    std::atomic<bool> presentedNothing { false };
    ConditionWait* wait { nullptr };
    // Main thread only.
    RefPtr<ViewController> screen;
    bool answered { false };

    bool finish()
    {
        if (finished.exchange(true))
            return false;
        if (wait)
            wait->resume();
        return true;
    }
};

void dismissIfShown(const RefPtr<ViewController>& screen)
{
    if (screen && screen->presentingViewController())
        screen->dismissViewController(false);
}

void show(const std::shared_ptr<Waiting>& waiting, const Presenter::Show& show)
{
    if (waiting->finished)
        return;
    // The screen keeps its Done, so Done holds the waiting weakly and the screen is let go on the main
    // thread once answered: otherwise each of them would keep the other alive.
    RefPtr<ViewController> screen = show([weak = std::weak_ptr(waiting)] {
        if (auto waiting = weak.lock()) {
            waiting->finish();
            waiting->answered = true;
            waiting->screen = nullptr;
        }
    });
    if (!screen) {
        waiting->presentedNothing = true;
        waiting->finish();
        return;
    }
    if (!waiting->answered)
        waiting->screen = std::move(screen);
}

} // namespace

Presenter::~Presenter() = default;

RefPtr<Presenter> Presenter::current()
{
    return s_current.get();
}

void Presenter::setCurrent(RefPtr<Presenter> presenter)
{
    s_current.install(std::move(presenter));
}

void Presenter::makeRootViewController()
{
    m_rootViewController = make<ViewController>();
    m_rootViewController->beginAppearanceTransition(true, false);
    m_rootViewController->endAppearanceTransition(true, false);
}

Presenter::Outcome Presenter::presentAndWait(ConditionWait& wait, Show showScreen, std::optional<Seconds> timeout)
{
    if (!current()->canPresent())
        return Outcome::CannotPresent;
    auto waiting = std::make_shared<Waiting>();

    if (RunLoop::isMainThread()) {
        show(waiting, showScreen);
        RunLoop::main().runUntil([&] { return waiting->finished.load() || wait.isCancelled(); }, timeout);
        if (waiting->finish()) {
            dismissIfShown(waiting->screen);
            return wait.isCancelled() ? Outcome::Cancelled : Outcome::TimedOut;
        }
        return waiting->presentedNothing ? Outcome::CannotPresent : Outcome::Done;
    }

    waiting->wait = &wait;
    RunLoop::main().post([waiting, showScreen = std::move(showScreen)] { show(waiting, showScreen); });
    ConditionWait::Result result = wait.wait(timeout);
    if (result != ConditionWait::Result::Resumed) {
        if (waiting->finished.exchange(true)) {
            // The answer came at the same moment: take its resume so that it is not left for a later wait.
            if (result == ConditionWait::Result::TimedOut)
                wait.wait();
        } else {
            RunLoop::main().post([waiting] {
                dismissIfShown(waiting->screen);
                waiting->screen = nullptr;
            });
            return result == ConditionWait::Result::Cancelled ? Outcome::Cancelled : Outcome::TimedOut;
        }
    }
    return waiting->presentedNothing ? Outcome::CannotPresent : Outcome::Done;
}

} // namespace Orvex
