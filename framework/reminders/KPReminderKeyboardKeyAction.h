#pragma once

#include "forms/KPSupplementalKeyboardKeyAction.h"

// A key of the first row of the reminder keyboard bar (action, location, due date, priority, tags, flag):
// an icon in the label colour, the selected icon in the bar's tint while the reminder has the property.
class KPReminderKeyboardKeyAction : public KPSupplementalKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderKeyboardKeyAction, KPSupplementalKeyboardKeyAction)
public:
    KPReminderKeyboardKeyAction() = default;

    static Orvex::RefPtr<KPReminderKeyboardKeyAction> actionWithTitle(const Orvex::String& title, Orvex::RefPtr<Orvex::Image> icon,
        Orvex::RefPtr<Orvex::Image> selectedIcon, bool selected, Actions keyboardActions);
    using KPSupplementalKeyboardKeyAction::actionWithTitle;

    // Unless the key keeps its colours, the icon takes the label colour.
    void setKeyIcon(Orvex::RefPtr<Orvex::Image>);
    bool keepIconColor() const { return m_keepIconColor; }
    void setKeepIconColor(bool keep) { m_keepIconColor = keep; }

    bool setupButton(KPKeyboardButton&, KPSupplementalKeyboardRow&) override;

    // An update handler that selects the key while the condition holds; YES when that changed.
    static UpdateHandler selectedWhile(std::function<bool()> condition);
    // The image tinted with the label colour of the current appearance.
    static Orvex::RefPtr<Orvex::Image> labelTinted(const Orvex::RefPtr<Orvex::Image>&);

private:
    bool m_keepIconColor { false };
};
