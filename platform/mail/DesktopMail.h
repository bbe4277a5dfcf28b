#pragma once

#include "mail/MailMessage.h"

namespace Orvex {

// Hands a mail to the desktop's mail program through "xdg-email" (Debian's xdg-utils), which opens a
// new message filled with it for the person to send. Arguments go to the program as they are, never
// through a shell; an address that the program would read as one of its options is refused.
namespace DesktopMail {

// Whether "xdg-email" is on the PATH now.
bool isAvailable();
// Why a mail cannot be handed over, for people; null when it can.
String unavailableReason();
// Writes the attachments into the folder (made when missing) under their names, then runs the program
// and waits for it. NO with the reason when the program is missing, refuses the mail or fails.
bool send(const MailMessage&, const String& attachmentFolder, String* error = nullptr);

} // namespace DesktopMail

} // namespace Orvex
