#pragma once

#include "runtime/String.h"

// Small host-support helpers. Only what the action store uses is here so far; the rest comes with the
// host-support issue, which completes this class in place.
class KPUtils final {
public:
    // Puts the link's text on the general pasteboard as plain text, replacing what was there.
    static void copyURL(const Orvex::String& link);
    // A new UUID in the platform's upper-case text form.
    static Orvex::String nextUIDAsString();
};
