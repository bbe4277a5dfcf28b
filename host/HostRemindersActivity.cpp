/*
 * Builds the reminders screen and supplies the function its reminders call to choose or edit an
 * action. While an ActionEditor lives, that function is installed on the screen class. A new or
 * missing action goes to the favorites chooser, an attached one to the host's action editor. Both
 * answer later through a callback that reaches the screen by a weak reference and calls either
 * setAction or resumeReminderEditing.
 */
#include "HostRemindersActivity.h"

#include "HostActionEditor.h"
#include "launcher/KPFavoritesChooser.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "reminders/KPCalendarsViewController.h"
#include "reminders/KPReminder.h"
#include "reminders/KPRemindersDataSourceImpl.h"
#include "reminders/KPRemindersHostViewController.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/ClassBuilder.h"
#include "runtime/WeakPtr.h"
#include "ui/NavigationController.h"
#include "ui/SegmentedControl.h"

using namespace Orvex;

namespace {

// The store's action chosen for a reminder: a copy is attached as the reminder's new action. Cancel
// leaves the reminder as it was and its editing goes on.
class ReminderActionChoice final : public KPFavoritesChooserDelegate {
public:
    ReminderActionChoice(KPRemindersViewController& screen, RefPtr<KPReminder> reminder)
        : m_screen(RefPtr<KPRemindersViewController>(&screen))
        , m_reminder(std::move(reminder))
    {
    }

    void favoriteChosen(const RefPtr<KPAction>& action, bool) override
    {
        RefPtr<KPRemindersViewController> screen = m_screen.strongRef();
        if (!screen)
            return;
        // A null action means that nothing was picked; the reminder is not touched.
        if (!action) {
            screen->resumeReminderEditing();
            return;
        }
        // The third argument is true here even when the reminder already has an action, whereas
        // saving an edited one passes false.
        screen->setAction(action->cloneAsNew(), m_reminder, true, nullptr);
    }
    void noFavorites() override { }

private:
    WeakPtr<KPRemindersViewController> m_screen;
    RefPtr<KPReminder> m_reminder;
};

} // namespace

namespace HostRemindersActivity {

RefPtr<KPRemindersHostViewController> makeScreen(const String& listIdentifier, RefPtr<SegmentedControl> switcher, uint64_t activityIndex)
{
    auto screen = KPRemindersHostViewController::newInstance();
    RefPtr<KPCalendarsViewController> lists = screen->calendarsViewController();
    lists->setRemindersDataSource(KPRemindersDataSourceImpl::sharedInstance());
    lists->setActivitySwitcher(std::move(switcher));
    lists->setActivityIndex(activityIndex);
    // Only a null string skips the selection; an empty but non-null one is still handed to the
    // lists screen.
    if (!listIdentifier.isNull())
        lists->setCalendarIdentifierToSelect(listIdentifier);
    return screen;
}

ActionEditor::ActionEditor()
{
    KPRemindersViewController::setHostEditActionForReminder(&ActionEditor::editActionForReminder);
}

ActionEditor::~ActionEditor()
{
    // The hook is emptied, not set back to an earlier one, so keep a single ActionEditor alive at
    // a time.
    KPRemindersViewController::setHostEditActionForReminder({});
}

void ActionEditor::editActionForReminder(KPRemindersViewController& screen, const RefPtr<KPReminder>& reminder, bool newAction)
{
    if (!reminder)
        return;
    RefPtr<KPAction> attached = reminder->action();
    // newAction wins over an attached action: true opens the chooser even if the reminder has one.
    // False with nothing attached opens it too, as there is nothing to edit.
    if (newAction || !attached) {
        KPFavoritesChooserOptions options;
        options.previewAvailable = false;
        auto choice = std::make_shared<ReminderActionChoice>(screen, reminder);
        // A chooser that was not shown has no answer to give, so the screen is told here to go on
        // editing.
        if (!KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(&screen), choice, options))
            screen.resumeReminderEditing();
        return;
    }
    // clone returns a plain Object, so the copy has to be cast back to KPAction before the editor
    // can take it.
    RefPtr<Object> cloned = attached->clone();
    RefPtr<KPAction> copy(dynamic_cast<KPAction*>(cloned.get()));
    if (!copy)
        return;
    // The attached action is edited on a copy, attached again when saved.
    WeakPtr<KPRemindersViewController> weakScreen { RefPtr<KPRemindersViewController>(&screen) };
    // The callback owns a reference to the reminder, which therefore outlives this call, but holds
    // the screen weakly. A null edited action means that nothing was saved.
    bool shown = HostActionEditor::present(screen, copy, [weakScreen, reminder](RefPtr<KPAction> edited) {
        RefPtr<KPRemindersViewController> shownScreen = weakScreen.strongRef();
        if (!shownScreen)
            return;
        if (edited)
            shownScreen->setAction(edited, reminder, false, nullptr);
        else
            shownScreen->resumeReminderEditing();
    });
    if (!shown)
        screen.resumeReminderEditing();
}

} // namespace HostRemindersActivity
