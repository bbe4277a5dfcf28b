#pragma once

#include "runtime/String.h"
#include <functional>
#include <initializer_list>

namespace Orvex {

class Exception;
class Value;

// The system log. Lines go to standard error with the process name, unless a test captures them.
namespace Log {

void write(const String& line);
// Formats like Orvex::format and writes the line.
void write(const String& format, std::initializer_list<Value> arguments);
// "Exception occurred: %@, %@" with the exception's description and its user information.
void exception(const Exception&);
// "Exception occurred: %@, %@" for a standard exception that escaped a library call.
void exception(const std::exception&);

// Replaces the destination of log lines (tests use it to read what was logged); returns the previous one.
using Sink = std::function<void(const String&)>;
Sink setSink(Sink);

} // namespace Log
} // namespace Orvex
