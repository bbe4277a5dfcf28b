#pragma once

namespace Orvex {
class URL;
}

// Hands a link to the host application, `orvex open` beside the running program, which asks before it
// runs anything the link names. The link is one argument of its own, never read by a shell. NO when the
// host application could not be started.
bool openInHostApplication(const Orvex::URL&);
