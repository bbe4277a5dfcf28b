#pragma once

#include "forms/KPSupplementalKeyboardKeyAction.h"
#include <cstdint>

// A key of the second row of the reminder keyboard bar: a round-cornered key that sets one value of
// the edited reminder's property (or opens a prompt), at its preferred width.
class KPReminderPropertyKeyboardKeyAction : public KPSupplementalKeyboardKeyAction {
    ORVEX_OBJECT(KPReminderPropertyKeyboardKeyAction, KPSupplementalKeyboardKeyAction)
public:
    KPReminderPropertyKeyboardKeyAction() = default;

    // 0: the default width, 60 points.
    uint64_t preferredWidth() const { return m_preferredWidth; }
    void setPreferredWidth(uint64_t width) { m_preferredWidth = width; }

    bool setupButton(KPKeyboardButton&, KPSupplementalKeyboardRow&) override;

private:
    uint64_t m_preferredWidth { 0 };
};
