#pragma once

#include "core/RefCounted.h"
#include "ui/ViewController.h"
#include <chrono>
#include <optional>

namespace Orvex {

class ConditionWait;

// How screens reach a person in this process: the executable installs one at start (a window, the
// terminal, a script in tests). The plain presenter, in force until then, shows nothing: it has no
// root view controller and refuses every screen, as in background runs and the intents extension.
//
// `ViewController::presentViewController` asks `canPresent` for the controller and tells the
// presenter of every controller presented and dismissed; the presenter may answer a screen later on
// the main loop (an alert's action, text typed into its fields). Main thread only, except `current`,
// `setCurrent`, `canPresent()` and `presentAndWait`.
class Presenter : public RefCounted<Presenter> {
public:
    enum class Outcome : uint8_t { Done, CannotPresent, Cancelled, TimedOut };
    using Seconds = std::chrono::duration<double>;
    // Called on the main loop once the screen has its answer; again, or after a time-out, it does nothing.
    using Done = std::function<void()>;
    // Runs on the main loop: presents the screen and answers it, or null when it presented nothing.
    using Show = std::function<RefPtr<ViewController>(Done)>;

    Presenter() = default;
    virtual ~Presenter();

    static RefPtr<Presenter> current();
    // Null goes back to the plain presenter.
    static void setCurrent(RefPtr<Presenter>);

    // Whether anything can be shown to a person at all; tasks ask before they plan a question.
    virtual bool canPresent() const { return false; }
    // Whether this screen can be shown.
    virtual bool canPresent(const ViewController&) const { return canPresent(); }
    // The screen under everything presented; null where nothing can be shown.
    RefPtr<ViewController> rootViewController() const { return m_rootViewController; }

    virtual void didPresent(ViewController&) { }
    virtual void didDismiss(ViewController&) { }

    // Shows a screen for a thread that must wait for its answer, and blocks that thread until the
    // screen calls `Done` (on the main thread). From a run thread, `show` is posted to the main loop and the thread waits on
    // the given counter (its run context's); on the main thread, `show` runs at once and the main loop
    // runs nested meanwhile. CannotPresent comes at once when the current presenter cannot present, and
    // when `show` presented nothing. A wait that is cancelled or times out dismisses the screen.
    static Outcome presentAndWait(ConditionWait&, Show, std::optional<Seconds> timeout = std::nullopt);

protected:
    // Presenters that can show screens make a root that is on screen from the start.
    void makeRootViewController();

private:
    RefPtr<ViewController> m_rootViewController;
};

} // namespace Orvex
