#pragma once

#include "runtime/Value.h"
#include <cstddef>

namespace Orvex {

// Why a JSON text or property list could not be read or written: a message and, for readers, the byte
// offset in the input where the fault was found. Readers and writers hand it back instead of raising;
// callers that must raise (the serializer) carry userInfo() in their exception.
struct SerializationError {
    static constexpr size_t noOffset = static_cast<size_t>(-1);

    String message;
    size_t offset { noOffset };

    // "<message> at byte offset <n>", or the message alone when there is no offset.
    String description() const;
    // The platform's error information: {"NSDebugDescription": description} plus the offset under
    // "NSJSONSerializationErrorIndex" when there is one.
    Value userInfo() const;

    // Fills the caller's error, when it asked for one.
    static void report(SerializationError*, String message, size_t offset = noOffset);
};

} // namespace Orvex
