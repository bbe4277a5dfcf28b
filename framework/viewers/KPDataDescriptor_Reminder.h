#pragma once

#include "viewers/KPDataDescriptor.h"

namespace Orvex {
class CalendarReminder;
}

// Reminders (type 8): the title over the due date and priority; previewed as their text.
class KPDataDescriptor_Reminder final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Reminder, KPDataDescriptor)
public:
    KPDataDescriptor_Reminder() = default;

    static Orvex::RefPtr<Orvex::CalendarReminder> getReminder(const Orvex::Value&);
    // "Due: <short date and time>" and " Priority: <name>", each when the reminder has it.
    static Orvex::String reminderSubTitle(const Orvex::CalendarReminder&);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
};
