#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
class Dictionary;
} // namespace Orvex

// The alert offsets of the Add Reminder task, in minutes before the due time (-1 for none).
class KPTask_AddReminder final {
public:
    // The twelve offsets the editor offers, in order.
    static Orvex::RefPtr<Orvex::Array> listAlerts();
    // The text of any offset: "None", "At time of event or reminder", "%d minutes before" and so on.
    static Orvex::String alertAsString(int32_t minutes);
    // The text of each listed offset to the offset.
    static Orvex::RefPtr<Orvex::Dictionary> alertDataSource();
};
