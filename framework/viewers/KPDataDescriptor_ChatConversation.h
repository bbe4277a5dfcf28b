#pragma once

#include "viewers/KPDataDescriptor.h"

// Chat conversations (type 32): titled by description while the chat's classes are not part of
// this build; their class is found by its runtime name.
class KPDataDescriptor_ChatConversation final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ChatConversation, KPDataDescriptor)
public:
    KPDataDescriptor_ChatConversation() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
