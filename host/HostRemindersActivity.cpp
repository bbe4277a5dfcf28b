#include "HostRemindersActivity.h"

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
#include "viewers/KPActionIconEditor.h"
#include "viewers/KPActionIconEditorDelegate.h"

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
        if (!action) {
            screen->resumeReminderEditing();
            return;
        }
        screen->setAction(action->cloneAsNew(), m_reminder, true, nullptr);
    }
    void noFavorites() override { }

private:
    WeakPtr<KPRemindersViewController> m_screen;
    RefPtr<KPReminder> m_reminder;
};

// The attached action's icon edited on a copy, attached again when saved.
class ReminderActionIconEditing final : public Object, public KPActionIconEditorDelegate {
    ORVEX_OBJECT(ReminderActionIconEditing, Object)
public:
    ReminderActionIconEditing() = default;
    ReminderActionIconEditing(KPRemindersViewController& screen, RefPtr<KPReminder> reminder, RefPtr<KPAction> copy)
        : m_screen(RefPtr<KPRemindersViewController>(&screen))
        , m_reminder(std::move(reminder))
        , m_copy(std::move(copy))
    {
    }

    KPAction* copy() const { return m_copy.get(); }

    void actionIconEditorFinished(KPActionIconEditor& editor, bool saved) override
    {
        RefPtr<KPRemindersViewController> screen = m_screen.strongRef();
        RefPtr<ViewController> shown(&editor);
        if (RefPtr<NavigationController> navigation = editor.navigationController())
            shown = RefPtr<ViewController>(navigation.get());
        if (shown->presentingViewController())
            shown->dismissViewController(true);
        if (!screen)
            return;
        if (saved)
            screen->setAction(m_copy, m_reminder, false, nullptr);
        else
            screen->resumeReminderEditing();
    }

private:
    WeakPtr<KPRemindersViewController> m_screen;
    RefPtr<KPReminder> m_reminder;
    RefPtr<KPAction> m_copy;
};

} // namespace

ORVEX_DEFINE_CLASS(ReminderActionIconEditing)

namespace HostRemindersActivity {

RefPtr<KPRemindersHostViewController> makeScreen(const String& listIdentifier, RefPtr<SegmentedControl> switcher, uint64_t activityIndex)
{
    auto screen = KPRemindersHostViewController::newInstance();
    RefPtr<KPCalendarsViewController> lists = screen->calendarsViewController();
    lists->setRemindersDataSource(KPRemindersDataSourceImpl::sharedInstance());
    lists->setActivitySwitcher(std::move(switcher));
    lists->setActivityIndex(activityIndex);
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
    KPRemindersViewController::setHostEditActionForReminder({});
}

void ActionEditor::editActionForReminder(KPRemindersViewController& screen, const RefPtr<KPReminder>& reminder, bool newAction)
{
    if (!reminder)
        return;
    RefPtr<KPAction> attached = reminder->action();
    if (newAction || !attached) {
        KPFavoritesChooserOptions options;
        options.previewAvailable = false;
        auto choice = std::make_shared<ReminderActionChoice>(screen, reminder);
        if (!KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(&screen), choice, options))
            screen.resumeReminderEditing();
        return;
    }
    RefPtr<Object> cloned = attached->clone();
    RefPtr<KPAction> copy(dynamic_cast<KPAction*>(cloned.get()));
    if (!copy)
        return;
    auto editing = make<ReminderActionIconEditing>(screen, reminder, copy);
    if (!KPActionIconEditor::execute(&screen, editing->copy(), editing.get(), false))
        screen.resumeReminderEditing();
}

} // namespace HostRemindersActivity
