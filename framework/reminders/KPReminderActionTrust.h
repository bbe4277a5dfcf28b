#pragma once

#include "runtime/String.h"

// Whether an action found in a reminder's notes was written on this machine. Notes travel (other
// programs with reminders access, sync, shared lists), so the action of a notes block counts as this
// person's only when it carries the signature of this machine's key (HMAC-SHA1 over the action's record
// and the block's time, the key kept in the secret store of the data root); any other counts as
// imported and asks before it runs, until the person accepts it here.
namespace KPReminderActionTrust {

// The signature of the record (its compact JSON) written at the time.
Orvex::String sign(const std::string& recordJSON, double timestamp);
bool verify(const std::string& recordJSON, double timestamp, const Orvex::String& signature);

} // namespace KPReminderActionTrust
