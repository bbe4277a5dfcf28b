#pragma once

#include "ui/SplitViewController.h"

class KPCalendarsViewController;
class KPReminderCounterService;
namespace Orvex {
class SegmentedControl;
}

// The entry screen of the reminders activity ("remindersHostViewController"): the lists screen in the
// first column and the chosen list's reminders (or a placeholder) in the second. It asks for access
// to the reminders, prepares the store, starts the counters and then tells the lists screen it is
// ready; the counters refresh periodically only while it is shown and ready. The presenter gives the
// lists screen its data source before the screen first appears. Too narrow for two columns, the split
// collapses onto the lists, with the chosen list's reminders pushed onto their stack; widened, they
// move back into the second column. Main thread.
class KPRemindersHostViewController final : public Orvex::SplitViewController
    , public Orvex::SplitViewControllerDelegate {
    ORVEX_OBJECT(KPRemindersHostViewController, Orvex::SplitViewController)
public:
    static constexpr const char* screenIdentifier = "remindersHostViewController";
    static Orvex::RefPtr<KPRemindersHostViewController> newInstance();
    // The delay of opening a list set by the presenter when the screen appears again.
    static constexpr double showCalendarDelay = 1.0;

    KPRemindersHostViewController();
    ~KPRemindersHostViewController() override;

    const Orvex::RefPtr<KPCalendarsViewController>& calendarsViewController() const { return m_calendarsViewController; }
    bool isReady() const { return m_ready; }
    const Orvex::RefPtr<KPReminderCounterService>& reminderCounterService() const;
    Orvex::RefPtr<Orvex::SegmentedControl> activitySwitcher() const;
    void setActivitySwitcher(Orvex::RefPtr<Orvex::SegmentedControl>);
    uint64_t activityIndex() const;
    void setActivityIndex(uint64_t);

    void ready();

    // The collapsed split shows the lists.
    Column topColumnForCollapsing(Orvex::SplitViewController&, Column proposed) override;
    // The chosen list's reminders go onto the lists screen's stack, their colour on its large titles;
    // the placeholder for no list is dropped.
    bool collapseSecondaryViewController(Orvex::SplitViewController&, Orvex::ViewController& secondary, Orvex::ViewController& primary) override;
    // The second column's screen when the split expands: the placeholder without a chosen list, else
    // the chosen list's reminders (taken back from the lists screen's stack when they were pushed
    // there) in a navigation controller of their own; null where the split's own behaviour applies.
    Orvex::RefPtr<Orvex::ViewController> separateSecondaryViewController(Orvex::SplitViewController&, Orvex::ViewController& primary) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void accessGranted();

    Orvex::RefPtr<KPCalendarsViewController> m_calendarsViewController;
    Orvex::RefPtr<KPReminderCounterService> m_reminderCounterService;
    bool m_ready { false };
};
