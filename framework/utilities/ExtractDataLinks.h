#pragma once

#include "net/URL.h"

// STAND-IN for the extract-data task's link detector (asked for links and a single result), which the
// text tasks own: replace the call in NSURLExtended::urlForValue with KPTask_ExtractData::extractData
// when they exist. Finds "scheme://..." links, "www." hosts (as http) and e-mail addresses (as mailto).
namespace ExtractDataLinks {

// The first link in the text, or nil.
Orvex::RefPtr<Orvex::URL> firstLink(const Orvex::String& text);

} // namespace ExtractDataLinks
