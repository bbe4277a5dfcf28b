#pragma once

#include "viewers/KPDataDescriptor.h"

// Chat messages (type 31): titled by description while the chat's classes are not part of
// this build; their class is found by its runtime name.
class KPDataDescriptor_ChatMessage final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_ChatMessage, KPDataDescriptor)
public:
    KPDataDescriptor_ChatMessage() = default;

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
};
