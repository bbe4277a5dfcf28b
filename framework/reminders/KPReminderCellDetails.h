#pragma once

#include "ui/StackView.h"

// The content stack of a reminder row: the title, then the detail lines the row needs. It sizes and
// places them as any column stack does, and adds nothing of its own. Main thread only.
class KPReminderCellDetails final : public Orvex::StackView {
    ORVEX_OBJECT(KPReminderCellDetails, Orvex::StackView)
public:
    KPReminderCellDetails();
    ~KPReminderCellDetails() override;
};
