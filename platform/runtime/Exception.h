#pragma once

#include "runtime/Value.h"
#include <exception>
#include <string>

namespace Orvex {

// The platform's exception: a name ("NSInvalidArgumentException", "Unable to deserialize JSON."), a
// reason and user information. Utilities and stores catch it at their boundary and log
// "Exception occurred: %@, %@"; tasks turn it into a result code.
class Exception : public std::exception {
public:
    Exception(String name, String reason = {}, Value userInfo = {});

    const String& name() const { return m_name; }
    const String& reason() const { return m_reason; }
    const Value& userInfo() const { return m_userInfo; }
    const char* what() const noexcept override { return m_what.c_str(); }
    // What the platform prints for an exception: its reason, else its name.
    String description() const { return m_reason.isNull() ? m_name : m_reason; }

    static constexpr const char* invalidArgument = "NSInvalidArgumentException";
    static constexpr const char* undefinedKey = "NSUndefinedKeyException";
    static constexpr const char* rangeError = "NSRangeException";

private:
    String m_name;
    String m_reason;
    Value m_userInfo;
    std::string m_what;
};

} // namespace Orvex
