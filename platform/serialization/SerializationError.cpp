/*
 * Turns a recorded reading or writing fault into text and platform error information; a fault
 * without an offset leaves the position out of both.
 */
#include "serialization/SerializationError.h"

#include "runtime/Dictionary.h"
#include "runtime/Format.h"

namespace Orvex {

String SerializationError::description() const
{
    if (offset == noOffset)
        return message;
    return format("%@ at byte offset %llu", { message, static_cast<int64_t>(offset) });
}

Value SerializationError::userInfo() const
{
    auto info = Dictionary::create(false);
    info->set("NSDebugDescription", description());
    if (offset != noOffset)
        info->set("NSJSONSerializationErrorIndex", static_cast<int64_t>(offset));
    return info;
}

void SerializationError::report(SerializationError* error, String message, size_t offset)
{
    // Callers may pass no error object; the message is then dropped.
    if (!error)
        return;
    error->message = std::move(message);
    error->offset = offset;
}

} // namespace Orvex
