#pragma once

namespace Orvex {
class URL;
}

// Hands a link to the host application, `orvex open` beside the running program, which asks before it
// runs anything the link names. The link is one argument of its own, never read by a shell. NO when the
// host application could not be started.
bool openInHostApplication(const Orvex::URL&);

// Hands a link to the desktop's opener ("xdg-open" on the PATH), which opens links for the whole machine
// as the platform's application object does. NO when it could not be started; a link that begins with
// "-" is refused.
bool openWithDesktop(const Orvex::URL&);
