/*
 * Lets the user pick a stored action for a reminder and hands a copy of it to the reminders
 * screen. edit gives the favorites chooser a delegate that carries the reminder and the newAction
 * flag until an answer comes. A picked action ends in setAction on the screen, while a null action
 * or an empty set of favorites ends in resumeReminderEditing.
 */
#include "HostReminderActionEditor.h"

#include "image/Image.h"
#include "launcher/KPFavoritesChooser.h"
#include "model/KPAction.h"
#include "reminders/KPReminder.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/Log.h"
#include "runtime/WeakPtr.h"

using namespace Orvex;

namespace {

class ReminderActionChoice final : public KPFavoritesChooserDelegate {
public:
    ReminderActionChoice(KPRemindersViewController& screen, RefPtr<KPReminder> reminder, bool newAction)
        : m_screen(&screen)
        , m_reminder(std::move(reminder))
        , m_newAction(newAction)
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
        // The reminder keeps a copy of its own; the stored action stays as it is.
        RefPtr<KPAction> copy = action->cloneAsNew();
        RefPtr<KPAction> attached = m_reminder->action();
        // With newAction false and an action attached, the copy takes over the attached uid and
        // setAction gets false. With newAction false and nothing attached there is no uid to keep,
        // so the pick still counts as new and setAction gets true.
        bool replaces = !m_newAction && attached;
        if (replaces)
            copy->setUid(attached->uid());
        screen->setAction(copy, m_reminder, !replaces, nullptr);
    }
    void noFavorites() override
    {
        Log::write("No action to attach to the reminder");
        if (RefPtr<KPRemindersViewController> screen = m_screen.strongRef())
            screen->resumeReminderEditing();
    }
    bool acceptFavorite(const KPAction&, bool isDirectoryAction) override { return !isDirectoryAction; }

private:
    // Weak, so a pending choice does not keep a closed screen alive; strongRef then gives null and
    // the answer is dropped.
    WeakPtr<KPRemindersViewController> m_screen;
    RefPtr<KPReminder> m_reminder;
    bool m_newAction;
};

} // namespace

void HostReminderActionEditor::edit(KPRemindersViewController& screen, const RefPtr<KPReminder>& reminder, bool newAction)
{
    if (!reminder)
        return;
    auto choice = std::make_shared<ReminderActionChoice>(screen, reminder, newAction);
    if (!KPFavoritesChooser::chooser()->present(RefPtr<ViewController>(&screen), choice))
        Log::write("The action chooser cannot be shown over the reminders");
}
