#pragma once

#include "runtime/Value.h"

// The literal reader of the Set Variables task (KPTask_InitVariables::objectForValue), kept here until
// that task exists so that macro defaults can use it; the task's class method should forward to this.
namespace KPTaskInitVariablesLiteral {

// A text in double quotes gives the text without them; a text in "[" "]" or "{" "}" gives its JSON
// value as plain data (raising "Unable to deserialize JSON." when malformed; a "$class$" entry stays an
// entry); a number written in its own plain form
// ("42", "-7", "2.5"; not "007" or "+3") gives that number; anything else gives the default.
Orvex::Value objectForValue(const Orvex::String& text, const Orvex::Value& defaultValue);

} // namespace KPTaskInitVariablesLiteral
