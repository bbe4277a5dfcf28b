/*
 * Drives the split screen of lists and reminders on a simulated tablet and checks what its two
 * columns hold as it opens, narrows, widens, closes and reopens, and when the open list is
 * deleted. Tests that need a particular list make it and store its identifier in the settings
 * before open(), since the screen picks its list from that setting. They then run the loop until
 * isReady() and settle for the opening delay, after which the secondary column holds the list's
 * screen. Access status, device profile and settings are shared by the whole process, so what one
 * test sets can reach the next.
 */
#include "ScreenTestSupport.h"

#include "model/KPSettings.h"
#include "privacy/PrivacyAccess.h"
#include "reminders/KPCalendarGroup.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminderCounterService.h"
#include "reminders/KPReminderCounts.h"
#include "reminders/KPRemindersHostViewController.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "reminders/KPRemindersConstants.h"
#include "reminders/KPCalendar.h"
#include "ui/AlertController.h"
#include "ui/DeviceProfile.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using namespace Orvex;
using namespace RemindersTest;

namespace {

// The host screen on a tablet, where both columns show.
class HostScreenTest : public ScreenTest {
protected:
    // The initializer list runs before the body, so m_device gets the name of the profile in force
    // before the switch to the tablet, and the destructor can put that one back.
    HostScreenTest() : m_device(DeviceProfile::current().name) { DeviceProfile::setCurrent("tablet-1024"); }
    ~HostScreenTest() override
    {
        // Without this reset, the Denied status that one test sets would still hold when the next
        // test opens the screen.
        PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::NotDetermined);
        DeviceProfile::setCurrent(m_device);
    }
    // Returns as soon as the host is shown, which may be before it is ready, so callers wait for
    // isReady() themselves. The data source goes in before presenting, so the lists screen has the
    // test's store when it appears. The check is EXPECT_TRUE because ASSERT_TRUE cannot be used in
    // a function that returns a value.
    RefPtr<KPRemindersHostViewController> open()
    {
        auto host = KPRemindersHostViewController::newInstance();
        host->calendarsViewController()->setRemindersDataSource(dataSource());
        EXPECT_TRUE(root().presentViewController(host, false));
        // Gives the window the tablet's size before the host is laid out in it, as the width
        // decides whether one or two columns show.
        m_presenter->window()->setFrame(DeviceProfile::current().screenBounds());
        showPresented();
        return host;
    }

private:
    String m_device;
};

} // namespace

// The stored list is the second one made, so a screen that just opened the first list would fail
// here.
TEST_F(HostScreenTest, AccessPreparesTheStoreStartsTheCountersAndOpensTheStoredList)
{
    makeList("Errands");
    auto work = makeList("Work");
    KPSettings::getInstance().setSelectedCalendarIdentifier(work->calendarIdentifier());
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    auto lists = host->calendarsViewController();
    EXPECT_TRUE(lists->isReady());
    // Sections stand for groups of lists, not for single lists, so there are three although the
    // test made two lists.
    EXPECT_EQ(lists->tableView().numberOfSections(), 3u);
    ASSERT_TRUE(host->reminderCounterService());
    // Compared by pointer: both screens must use the same service, or the lists would show counts
    // that the host's refresh does not update.
    EXPECT_EQ(lists->reminderCounterService().get(), host->reminderCounterService().get());
    EXPECT_TRUE(host->reminderCounterService()->isRefreshing());
    EXPECT_FALSE(host->isCollapsed());

    // Half a second after ready, the stored list opens beside the lists.
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    // The cast gives null for an empty column and for the placeholder alike, so the assertion
    // below rules out both.
    auto* shown = dynamic_cast<KPRemindersViewController*>(host->viewControllerForColumn(SplitViewController::Column::Secondary).get());
    ASSERT_TRUE(shown);
    // Put into a column that shows, the list's screen appears (and so lists its reminders) in place of
    // the placeholder.
    EXPECT_TRUE(shown->appeared());
    host->view()->layoutIfNeeded();
    EXPECT_EQ(shown->navigationController()->view()->superview().get(), host->view().get());
    // The columns hold the lists and the list's screen, nothing left over from the placeholder.
    EXPECT_EQ(host->view()->subviews().size(), 2u);
    ASSERT_TRUE(shown->remindersViewGroupDataSource());
    // Identifiers are compared rather than pointers, so the check holds even if the store hands
    // out a new object for the same list.
    EXPECT_EQ(shown->remindersViewGroupDataSource()->calendar()->calendarIdentifier(), work->calendarIdentifier());
    ASSERT_TRUE(lists->selectedCalendar());
    EXPECT_EQ(lists->selectedCalendar()->calendarIdentifier(), work->calendarIdentifier());

    // Leaving the screen stops the periodic refresh.
    host->dismissViewController(false);
    // The host variable keeps the dismissed screen alive, so its counter service can still be
    // asked whether it stopped.
    settle();
    EXPECT_FALSE(host->reminderCounterService()->isRefreshing());
}

TEST_F(HostScreenTest, RefusedAccessLeavesTheListsEmpty)
{
    // Set before open(), because the host looks at the access status once it is shown.
    PrivacyAccess::setStatus(PrivacyAccess::Kind::Reminders, PrivacyAccess::Status::Denied);
    makeList("Errands");
    auto host = open();
    // A plain settle, as there is no condition to wait for: the host is expected to stay not
    // ready.
    settle();
    EXPECT_FALSE(host->isReady());
    EXPECT_EQ(lastAlertMessage(), String("No access to Reminders. You should allow it in Settings."));
    // The store does hold a list, so zero sections comes from the refusal and not from an empty
    // store.
    EXPECT_EQ(host->calendarsViewController()->tableView().numberOfSections(), 0u);
    EXPECT_FALSE(host->reminderCounterService());
}

TEST_F(HostScreenTest, ExpandingWithoutAChosenListShowsThePlaceholder)
{
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    // Past the moment the lists screen opens its default list, which would choose one again.
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    host->calendarsViewController()->setSelectedCalendar(nullptr);
    // Calls the method for widening directly instead of resizing. The host is passed as the split
    // view too, with the primary column's stack as the place to take a screen from.
    RefPtr<ViewController> second = host->separateSecondaryViewController(*host, *host->navigationControllerForColumn(SplitViewController::Column::Primary));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->storyboardIdentifier(), String(KPCalendarsViewController::noCalendarSelectedScreenIdentifier));
}

// Narrowed to one column, the split shows the lists with the open list's reminders pushed onto their
// stack, large titles in the list's colour; widened, the reminders go back to a second column of their own.
TEST_F(HostScreenTest, NarrowingAndWideningMoveTheListsRemindersBetweenTheColumns)
{
    auto errands = makeList("Errands");
    errands->setColor(Color::create(0.2, 0.6, 0.3));
    // setColor changes this object; the save puts the colour into the store before the host reads
    // its lists from there.
    ASSERT_TRUE(dataSource()->saveCalendar(*errands, nullptr));
    addReminder(errands, "Post office");
    KPSettings::getInstance().setSelectedCalendarIdentifier(errands->calendarIdentifier());
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    host->view()->layoutIfNeeded();
    // Held by a counted reference because the test compares this pointer after both moves. If the
    // screen were freed on the way, a new one at the same address could pass for it.
    RefPtr<KPRemindersViewController> shown(dynamic_cast<KPRemindersViewController*>(
        host->viewControllerForColumn(SplitViewController::Column::Secondary).get()));
    ASSERT_TRUE(shown);
    RefPtr<NavigationController> second = shown->navigationController();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->navigationBar().prefersLargeTitles());
    EXPECT_TRUE(second->navigationBar().showsLargeTitle());
    // The colour as the store gives it back.
    RefPtr<Color> listColor = shown->remindersViewGroupDataSource()->calendar()->color();
    ASSERT_TRUE(listColor);
    EXPECT_TRUE(second->navigationBar().largeTitleTextAttributes().foregroundColor->isEqual(*listColor));
    RefPtr<NavigationController> lists = host->calendarsViewController()->navigationController();
    ASSERT_TRUE(lists);
    EXPECT_FALSE(lists->navigationBar().showsLargeTitle()) << "the lists' own title stays small";

    // Laying out makes the split choose its columns for the new width, and settling lets the moved
    // screens finish appearing. In this test 600 gives one column and 1024 gives two.
    auto resize = [&](double width) {
        host->view()->setFrame({ {}, { width, 768 } });
        host->view()->layoutIfNeeded();
        settle();
    };
    resize(600);
    ASSERT_TRUE(host->isCollapsedOntoPrimary());
    ASSERT_EQ(lists->viewControllers().size(), 2u);
    // Index 0 is the lists screen and index 1 the reminders pushed over it. Making a new screen
    // for the list would lose the state of the old one.
    EXPECT_EQ(lists->viewControllers()[1].get(), shown.get()) << "the same screen, with what it showed";
    EXPECT_TRUE(shown->isOnScreen());
    // The same bar showed a small title before the collapse, so the large title has to come with
    // the pushed reminders.
    EXPECT_TRUE(lists->navigationBar().showsLargeTitle());
    EXPECT_TRUE(lists->navigationBar().largeTitleTextAttributes().foregroundColor->isEqual(*listColor));

    resize(1024);
    EXPECT_FALSE(host->isCollapsed());
    EXPECT_EQ(lists->viewControllers().size(), 1u);
    EXPECT_EQ(host->viewControllerForColumn(SplitViewController::Column::Secondary).get(), shown.get());
    // The stack after widening need not be the one from before the collapse, but it must not be
    // the lists' own. Large titles, toolbar and title colour belong to the stack rather than to
    // the screen, so each is checked again on this one.
    RefPtr<NavigationController> back = shown->navigationController();
    ASSERT_TRUE(back);
    EXPECT_NE(back.get(), lists.get());
    EXPECT_TRUE(back->navigationBar().prefersLargeTitles());
    EXPECT_FALSE(back->isToolbarHidden());
    EXPECT_TRUE(back->navigationBar().largeTitleTextAttributes().foregroundColor->isEqual(*listColor));
    EXPECT_TRUE(shown->isOnScreen());
    ASSERT_TRUE(host->calendarsViewController()->selectedCalendar());
    EXPECT_EQ(host->calendarsViewController()->selectedCalendar()->calendarIdentifier(), errands->calendarIdentifier());

    // Collapsed with no list chosen, the placeholder is not pushed: the lists show alone; choosing a
    // list then pushes its reminders.
    host->calendarsViewController()->setSelectedCalendar(nullptr);
    // The choice and the column's content are set separately, so that the collapse meets both an
    // empty choice and the placeholder.
    host->setViewController(host->calendarsViewController()->noCalendarSelectedViewController(), SplitViewController::Column::Secondary);
    resize(600);
    EXPECT_EQ(lists->viewControllers().size(), 1u);
    // The group's index serves as the section number, and row 0 is "Errands", the one list this
    // test made.
    host->calendarsViewController()->tableView().tapRowAtIndexPath({ size_t(REMINDER_GROUP_INDEX_LDEFAULT), 0 });
    settle();
    ASSERT_EQ(lists->viewControllers().size(), 2u);
    EXPECT_TRUE(dynamic_cast<KPRemindersViewController*>(lists->topViewController().get()));
    // Leaving the screen stops the counters' periodic refresh, so it does not run on into the next
    // test.
    host->dismissViewController(false);
    settle();
}

TEST_F(HostScreenTest, GoldenHostScreen)
{
    auto errands = makeList("Errands");
    addReminder(errands, "Post office");
    KPSettings::getInstance().setSelectedCalendarIdentifier(errands->calendarIdentifier());
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    // The list's screen lists its reminders on the store's thread: the picture waits for them.
    auto* shown = dynamic_cast<KPRemindersViewController*>(host->viewControllerForColumn(SplitViewController::Column::Secondary).get());
    ASSERT_TRUE(shown);
    // appeared() is asked as well because refreshInProgress() is also false before the first
    // refresh has begun.
    ASSERT_TRUE(runUntil([&] { return shown->appeared() && !shown->refreshInProgress(); }));
    // The counts are null until the service has worked them out; without this wait the picture
    // could differ from run to run.
    ASSERT_TRUE(runUntil([&] { return host->reminderCounterService()->countsForCalendar(*errands) != nullptr; }));
    settle();
    m_presenter->window()->layoutIfNeeded();
    expectMatchesGolden(*m_presenter->window()->snapshot(0.5), "host-screen");
}

// A store without lists makes its default list when the lists screen opens it: the row and the list's
// screen both show.
TEST_F(HostScreenTest, AFreshStoreOpensTheListItMakes)
{
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    auto lists = host->calendarsViewController();
    // Checks the group's contents, and the next line the lookup by row, so a list that was made
    // but not shown would be noticed.
    ASSERT_EQ(lists->calendarGroups()[REMINDER_GROUP_INDEX_LDEFAULT]->calendars().size(), 1u);
    EXPECT_TRUE(lists->calendarAtIndexPath({ size_t(REMINDER_GROUP_INDEX_LDEFAULT), 0 }));
    EXPECT_TRUE(dynamic_cast<KPRemindersViewController*>(host->viewControllerForColumn(SplitViewController::Column::Secondary).get()));
}

// Coming back to a ready screen with a list to open, set by the presenter, opens that list a second later.
TEST_F(HostScreenTest, ReturningWithAListToOpenOpensItASecondLater)
{
    auto errands = makeList("Errands");
    auto work = makeList("Work");
    KPSettings::getInstance().setSelectedCalendarIdentifier(errands->calendarIdentifier());
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    // Gives a null string when the column is empty, shows the placeholder or has no list yet, so a
    // comparison fails instead of the test crashing.
    auto shownIdentifier = [&]() -> String {
        auto* shown = dynamic_cast<KPRemindersViewController*>(host->viewControllerForColumn(SplitViewController::Column::Secondary).get());
        if (!shown || !shown->remindersViewGroupDataSource() || !shown->remindersViewGroupDataSource()->calendar())
            return String();
        return shown->remindersViewGroupDataSource()->calendar()->calendarIdentifier();
    };
    ASSERT_EQ(shownIdentifier(), errands->calendarIdentifier());

    host->dismissViewController(false);
    settle();
    // Set while the screen is away, so that the next appearance finds it.
    host->calendarsViewController()->setCalendarIdentifierToSelect(work->calendarIdentifier());
    // Presents the same host again; open() would make a new one, which would not be ready yet.
    ASSERT_TRUE(root().presentViewController(host, false));
    // Shown, with no time passed yet.
    m_presenter->window()->update();
    drainMainLoop();
    EXPECT_EQ(shownIdentifier(), errands->calendarIdentifier()) << "not before the second has passed";
    settle(KPRemindersHostViewController::showCalendarDelay);
    EXPECT_EQ(shownIdentifier(), work->calendarIdentifier());
    // The request is used up once it is carried out; otherwise every later return would open
    // "Work" again.
    EXPECT_TRUE(host->calendarsViewController()->calendarIdentifierToSelect().isEmpty());
    ASSERT_TRUE(host->calendarsViewController()->selectedCalendar());
    EXPECT_EQ(host->calendarsViewController()->selectedCalendar()->calendarIdentifier(), work->calendarIdentifier());
}

// Deleting the list that is open beside the lists takes its reminders away: the placeholder shows in
// its place and no list is chosen.
TEST_F(HostScreenTest, DeletingTheOpenListShowsThePlaceholder)
{
    // "Errands" stays in the store, so the test also shows that no other list is opened in place
    // of the deleted one.
    makeList("Errands");
    auto work = makeList("Work");
    KPSettings::getInstance().setSelectedCalendarIdentifier(work->calendarIdentifier());
    auto host = open();
    ASSERT_TRUE(runUntil([&] { return host->isReady(); }));
    settle(KPCalendarsViewController::showDefaultCalendarDelay);
    auto lists = host->calendarsViewController();
    ASSERT_TRUE(lists->selectedCalendar());
    ASSERT_EQ(lists->selectedCalendar()->calendarIdentifier(), work->calendarIdentifier());
    ASSERT_TRUE(dynamic_cast<KPRemindersViewController*>(host->viewControllerForColumn(SplitViewController::Column::Secondary).get()));

    // Deletes nothing by itself: it asks first, and the list goes when "Yes" is answered below.
    lists->deleteCalendarWithPrompt(lists->selectedCalendar());
    settle();
    ASSERT_TRUE(answerAlert("Yes"));
    EXPECT_FALSE(lists->selectedCalendar());
    RefPtr<ViewController> detail = host->viewControllerForColumn(SplitViewController::Column::Secondary);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->storyboardIdentifier(), String(KPCalendarsViewController::noCalendarSelectedScreenIdentifier))
        << "not the deleted list's reminders";
    // The table keeps its own selected row apart from selectedCalendar(), so both have to be
    // cleared.
    EXPECT_FALSE(lists->tableView().indexPathForSelectedRow());
}
