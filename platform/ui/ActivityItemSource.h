#pragma once

#include "runtime/Value.h"

namespace Orvex {

// What the system share sheet asks of an object that supplies one shared item: a subject line, a
// placeholder while the item is made, the item itself and its type identifier. Registered with the
// runtime as the protocol "UIActivityItemSource".
class ActivityItemSource {
public:
    static constexpr const char* protocolName = "UIActivityItemSource";

    virtual ~ActivityItemSource() = default;
    virtual String activitySubject() const = 0;
    virtual Value activityPlaceholderItem() const = 0;
    virtual Value activityItem() const = 0;
    virtual String activityDataTypeIdentifier() const = 0;
};

} // namespace Orvex
