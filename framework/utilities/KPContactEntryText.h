#pragma once

#include "runtime/String.h"

// Texts shared by the labelled parts of a contact.
namespace KPContactEntryText {

// The label without the platform's wrapping: every "_$!<" and ">!$_" removed; null stays null.
Orvex::String parseLabel(const Orvex::String& label);
// "<label>" followed by the text, or the text alone when there is no label; a missing text counts as
// the empty text.
Orvex::String labelled(const Orvex::String& label, const Orvex::String& text);

} // namespace KPContactEntryText
