#pragma once

#include "core/RefPtr.h"

namespace Orvex {
class Array;
}

// A composite value that owns value holders (a chat message with its image, a conversation). Contexts
// bind and unbind the holders it hands out, and asset clean-up asks them which files they use.
class KPValueHolderContainer {
public:
    static constexpr const char* protocolName = "KPValueHolderContainer";

    virtual ~KPValueHolderContainer() = default;
    // The holders the value owns; null or empty when it has none.
    virtual Orvex::RefPtr<Orvex::Array> valueHolders() const = 0;
};
