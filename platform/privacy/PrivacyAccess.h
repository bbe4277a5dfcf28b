#pragma once

#include <functional>

namespace Orvex {

// Whether this program may read the person's contacts, events, reminders and photo library
// ("CNAuthorizationStatus", "EKAuthorizationStatus", "PHAuthorizationStatus"). The stores are the
// person's own files, so access is granted unless the process is told otherwise (a sandbox, a test); a
// request that is not yet decided is granted. Limited access to the photo library (some photos only)
// is not granted: a request answers NO for it.
namespace PrivacyAccess {

enum class Kind { Contacts, Events, Reminders, Photos };
enum class Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3, Limited = 4 };

Status status(Kind);
void setStatus(Kind, Status);
// Answers on the calling thread; a request that is not yet decided is decided here.
void requestAccess(Kind, const std::function<void(bool granted)>&);

} // namespace PrivacyAccess
} // namespace Orvex
