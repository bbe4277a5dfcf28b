#pragma once

#include "runtime/Object.h"
#include "runtime/String.h"
#include "runtime/WeakPtr.h"

namespace Orvex {
class SegmentedControl;
class ViewController;
class WindowPresenter;
} // namespace Orvex
class KPActionDataSource;

// The activities of `orvex` in its window: the launcher grid ("Actions") and the reminders
// ("Reminders"), one screen at a time over the window's root. Each shows the activity switcher, a
// segmented control with one segment for each activity (the launcher in its bar, the reminders' lists
// screen in its toolbar), and choosing another segment puts that activity's screen in place of the one
// shown. Main thread.
class HostActivities final : public Orvex::Object {
    ORVEX_OBJECT(HostActivities, Orvex::Object)
public:
    enum Activity : uint64_t { Actions = 0, Reminders = 1 };

    HostActivities() = default;
    // The reminders open the list given the first time they show (a null identifier: the list the
    // screen opens by itself).
    HostActivities(Orvex::RefPtr<Orvex::ViewController> root, Orvex::RefPtr<KPActionDataSource>, Orvex::String listIdentifier);
    ~HostActivities() override;

    // Shows the activity in place of the one shown; NO when its screen could not be presented.
    bool show(Activity);
    Activity shownActivity() const { return m_shownActivity; }
    const Orvex::RefPtr<Orvex::ViewController>& shownScreen() const { return m_shown; }
    const Orvex::RefPtr<Orvex::SegmentedControl>& switcher() const { return m_switcher; }

    // Shows the first activity in the window and serves it until the person closes the window, with the
    // performer active meanwhile; a run still under way when the window goes is cancelled and ends
    // before this returns. Answers the command's exit status.
    static int run(const Orvex::RefPtr<Orvex::WindowPresenter>&, Activity first, const Orvex::String& listIdentifier);

private:
    Orvex::WeakPtr<Orvex::ViewController> m_root;
    Orvex::RefPtr<KPActionDataSource> m_store;
    Orvex::String m_listIdentifier;
    Orvex::RefPtr<Orvex::SegmentedControl> m_switcher;
    Orvex::RefPtr<Orvex::ViewController> m_shown;
    Activity m_shownActivity { Actions };
};
