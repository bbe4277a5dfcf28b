#pragma once

#include "runtime/Value.h"
#include <cstdint>
#include <limits>

class KPDataDescriptor;
namespace Orvex {
class Array;
class ViewController;
}

// The "not found" index: a result that belongs to no position of the delegate's list.
inline constexpr uint64_t KPDataIndexNotFound = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

// What a presenter reports to the client that keeps it: values made and values edited. The first
// argument is the presenter that did the work (the wrapped one when the client holds a proxy).
class KPDataDescriptorDelegate {
public:
    virtual ~KPDataDescriptorDelegate() = default;
    // A new value; nil when nothing was made.
    virtual void dataDescriptorDataCreated(KPDataDescriptor&, const Orvex::Value& data) = 0;
    virtual void dataDescriptorPreviewFinished(KPDataDescriptor&, const Orvex::Value&) { }
    // The value that replaces the one at the index.
    virtual void dataDescriptorEditFinished(KPDataDescriptor&, const Orvex::Value& data, uint64_t index, bool success) = 0;
    // The list being edited; null when the client keeps none.
    virtual Orvex::RefPtr<Orvex::Array> listData() const { return nullptr; }
    // An editor is about to open for the value (nil for a new one), for the client to configure.
    virtual void dataDescriptorEditWillStart(KPDataDescriptor&, const Orvex::Value&, Orvex::ViewController&) { }
};
