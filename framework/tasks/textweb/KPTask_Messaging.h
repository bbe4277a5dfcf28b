#pragma once

#include "runtime/String.h"

namespace Orvex {
class Array;
}

// The messaging task base: the text operations on single recipients ("Name<address>") that recipient
// groups use.
class KPTask_Messaging {
public:
    // The name, "<", the recipient and ">" run together.
    static Orvex::String composeRecipient(const Orvex::String& recipient, const Orvex::String& name);
    // The text strictly between the first "<" and the first ">" when both occur in that order, else
    // the item itself.
    static Orvex::String extractRecipient(const Orvex::String& item);
    // The text before the first "<" under the same condition (not trimmed), else the item itself.
    static Orvex::String extractRecipientName(const Orvex::String& item);
    // The texts joined by ", "; the empty text for an empty list.
    static Orvex::String joinGroupRecipients(const Orvex::Array* recipients);
};
