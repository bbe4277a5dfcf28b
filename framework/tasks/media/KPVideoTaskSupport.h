#pragma once

#include "runtime/Value.h"

namespace Orvex {
class Array;
}

// What the video tasks share.
namespace KPVideoTaskSupport {

// The items of a task that works on a list: an array as it is, any other value (but nil and the empty
// text) a list of one; null for no items.
Orvex::RefPtr<Orvex::Array> inputAsList(const Orvex::Value&);

} // namespace KPVideoTaskSupport
