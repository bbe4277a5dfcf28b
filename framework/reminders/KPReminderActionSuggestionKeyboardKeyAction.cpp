/*
 * Turns a suggestion into a key above the keyboard and attaches its action to the reminder on a
 * tap. Initialisation stores the suggestion, the reminder and a weak reference to the screen, then
 * gives the base class the title, icon and tap handler. Drawing the button and handling the tap
 * both go back to the stored suggestion, and a suggestion that holds no action is handled on a tap
 * as if there were none.
 */
#include "reminders/KPReminderActionSuggestionKeyboardKeyAction.h"

#include "forms/KPKeyboardButton.h"
#include "launcher/KPActionIconView.h"
#include "model/KPActionIcon.h"
#include "model/KPAction.h"
#include "reminders/KPReminderActionSuggestion.h"
#include "reminders/KPReminderKeyboardKeyAction.h"
#include "reminders/KPRemindersViewController.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/SystemColors.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPReminderActionSuggestionKeyboardKeyAction)

RefPtr<KPReminderActionSuggestionKeyboardKeyAction> KPReminderActionSuggestionKeyboardKeyAction::actionWithReminderActionSuggestion(
    RefPtr<KPReminderActionSuggestion> suggestion, RefPtr<KPReminder> reminder, KPRemindersViewController& screen)
{
    auto key = make<KPReminderActionSuggestionKeyboardKeyAction>();
    key->initWithReminderActionSuggestion(std::move(suggestion), std::move(reminder), screen);
    return key;
}

void KPReminderActionSuggestionKeyboardKeyAction::initWithReminderActionSuggestion(
    RefPtr<KPReminderActionSuggestion> suggestion, RefPtr<KPReminder> reminder, KPRemindersViewController& screen)
{
    m_reminderActionSuggestion = std::move(suggestion);
    m_reminder = std::move(reminder);
    m_remindersViewController = &screen;
    String title = m_reminderActionSuggestion && m_reminderActionSuggestion->action() ? m_reminderActionSuggestion->action()->name() : String("Add Action");
    RefPtr<Image> icon = m_reminderActionSuggestion ? nullptr : KPReminderKeyboardKeyAction::labelTinted(KPBundleImage::named("add"));
    // The handler holds the key weakly, so a handler that outlives its key does nothing.
    WeakPtr<KPReminderActionSuggestionKeyboardKeyAction> weakKey(this);
    initWithTitle(title, icon, [weakKey](KPSupplementalKeyboardKeyAction&) {
        if (RefPtr<KPReminderActionSuggestionKeyboardKeyAction> key = weakKey.strongRef())
            key->performAction();
    });
}

void KPReminderActionSuggestionKeyboardKeyAction::performAction()
{
    // The strong reference keeps the screen alive until the call ends; once the screen is gone a
    // tap has no effect.
    RefPtr<KPRemindersViewController> screen = remindersViewController();
    if (!screen)
        return;
    if (!m_reminderActionSuggestion || !m_reminderActionSuggestion->action()) {
        screen->chooseAction();
        return;
    }
    RefPtr<KPAction> suggested = m_reminderActionSuggestion->action();
    // The reminder gets a copy, so the suggested action stays as it is for other uses; its access
    // grant is carried over explicitly.
    RefPtr<KPAction> action = suggested->cloneAsNewCopyContext();
    action->setAccessGranted(suggested->accessGranted());
    screen->setAction(action, m_reminder, true, m_reminderActionSuggestion->arguments());
}

namespace {

// One icon view draws every suggestion's icon; made on first use, main thread only.
KPActionIconView& suggestionIconView()
{
    static RefPtr<KPActionIconView> view = make<KPActionIconView>(Rect { {}, { 28, 28 } });
    return *view;
}

} // namespace

bool KPReminderActionSuggestionKeyboardKeyAction::setupButton(KPKeyboardButton& button, KPSupplementalKeyboardRow&)
{
    if (m_reminderActionSuggestion && m_reminderActionSuggestion->action()) {
        KPActionIconView& iconView = suggestionIconView();
        RefPtr<KPActionIcon> actionIcon = m_reminderActionSuggestion->action()->actionIcon();
        iconView.setActionIcon(actionIcon);
        if (actionIcon && actionIcon->type() == KPActionIconTypeGlyph)
            iconView.setImageScale(1.67);
        // The view still holds the layout of the last icon drawn, so it has to be laid out again
        // before the snapshot.
        iconView.layoutIfNeeded();
        button.setImage(iconView.snapshot());
    } else {
        button.setImage(icon());
    }
    if (m_reminderActionSuggestion && m_reminderActionSuggestion->custom()) {
        bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
        button.setBackgroundColor(dark ? Color::create(1, 1, 0, 0.25) : Color::create(245 / 255.0, 1, 200 / 255.0, 1));
    }
    button.setContentEdgeInsets({ 5, 5, 5, 13 });
    // The 8 and -8 cancel out, which moves the title away from the image without changing its
    // width. The content's right inset makes room for that move: 5 + 8 = 13.
    button.setTitleEdgeInsets({ 0, 8, 0, -8 });
    button.setFont(Font::named("System", 14));
    // Sizing comes last because the image, insets and font set above all affect the fitting size.
    button.sizeToFit();
    return true;
}
