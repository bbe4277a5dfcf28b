#pragma once

#include "runtime/Value.h"

// What workflows reach through the system variable "objectFactory" to make new, empty chat values.
// Every read of "newChatMessage" or "newChatConversation" makes a fresh object; both answer nil in a
// build without the chat classes.
class KPObjectFactory final : public Orvex::Object {
    ORVEX_OBJECT(KPObjectFactory, Orvex::Object)
public:
    KPObjectFactory() = default;

    Orvex::Value newChatMessage() const;
    Orvex::Value newChatConversation() const;
};
