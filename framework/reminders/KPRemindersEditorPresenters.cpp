/*
 * Supplies the list screen with functions that build an editor, fill it and present it over that
 * screen. Each presentation makes its own answer object, which becomes the editor's delegate and
 * passes the result back to the screen through a weak reference. The presenters are set on the
 * screen's class rather than on one instance, so install has to run before a screen asks for an
 * editor, and uninstall withdraws them for all screens.
 */
#include "reminders/KPRemindersEditorPresenters.h"

#include "image/Image.h"
#include "reminders/KPCalendarEditor.h"
#include "reminders/KPReminderEditor.h"
#include "reminders/KPRemindersDataSource.h"
#include "reminders/KPRemindersViewController.h"
#include "reminders/KPRemindersViewGroupDataSource.h"
#include "runtime/ClassBuilder.h"
#include "services/KPNavigationController.h"

using namespace Orvex;

namespace {

// The editors' answers to the screen that opened them.
class KPRemindersEditorAnswer final : public Object, public KPReminderEditorDelegate, public KPCalendarEditorDelegate {
    ORVEX_OBJECT(KPRemindersEditorAnswer, Object)
public:
    KPRemindersEditorAnswer() = default;
    explicit KPRemindersEditorAnswer(KPRemindersViewController& screen)
        : m_screen(RefPtr<KPRemindersViewController>(&screen))
    {
    }
    void reminderEditorFinished(KPReminderEditor&, bool saved, const RefPtr<KPReminder>& reminder, int64_t section, bool newReminder) override
    {
        // If the screen has gone while the editor was open, the answer is dropped. The section was
        // widened to a signed number for the editor and is turned back here.
        if (RefPtr<KPRemindersViewController> screen = m_screen.strongRef())
            screen->reminderEditorFinished(saved, reminder, static_cast<size_t>(section), newReminder);
    }
    void calendarEditorFinished(KPCalendarEditor& editor, bool saved) override
    {
        if (RefPtr<KPRemindersViewController> screen = m_screen.strongRef())
            screen->calendarEditorFinished(editor.calendar(), saved);
    }

private:
    // Weak because the editor keeps this object: a strong reference would keep the screen alive
    // for as long as the editor.
    WeakPtr<KPRemindersViewController> m_screen;
};

} // namespace

ORVEX_DEFINE_CLASS(KPRemindersEditorAnswer)

namespace KPRemindersEditorPresenters {

void install()
{
    // Setting a presenter again replaces the earlier one, so a repeated install does not open two
    // editors.
    KPRemindersViewController::setReminderEditorPresenter(
        [](KPRemindersViewController& screen, const RefPtr<KPReminder>& reminder, size_t section, bool isNewReminder, bool focusTagsEditor) {
            auto editor = KPReminderEditor::newInstance();
            editor->setTitle(isNewReminder ? "Add Reminder" : "Edit Reminder");
            editor->setReminder(reminder);
            editor->setSection(static_cast<int64_t>(section));
            editor->setIsNewReminder(isNewReminder);
            editor->setFocusTagsEditor(focusTagsEditor);
            // A screen without a grouping still gets its editor, only with no data source set on
            // it.
            if (RefPtr<KPRemindersViewGroupDataSource> grouping = screen.remindersViewGroupDataSource())
                editor->setReminderDataSource(grouping->remindersDataSource());
            // The editor keeps its answer.
            auto answer = make<KPRemindersEditorAnswer>(screen);
            editor->setReminderEditorDelegate(answer.get());
            KPNavigationController::presentViewController(editor, RefPtr<ViewController>(&screen), true);
        });
    KPRemindersViewController::setCalendarEditorPresenter(
        [](KPRemindersViewController& screen, const RefPtr<KPCalendar>& calendar, const String& title) {
            auto editor = KPCalendarEditor::newInstance();
            editor->setTitle(title);
            editor->setCalendar(calendar);
            auto answer = make<KPRemindersEditorAnswer>(screen);
            // As with the reminder editor, the local reference ends with this function, so the
            // answer lives on only through the editor.
            editor->setCalendarEditorDelegate(answer.get());
            KPNavigationController::presentViewController(editor, RefPtr<ViewController>(&screen), true);
        });
}

void uninstall()
{
    // An empty function takes the place of each presenter.
    KPRemindersViewController::setReminderEditorPresenter({});
    KPRemindersViewController::setCalendarEditorPresenter({});
}

} // namespace KPRemindersEditorPresenters
