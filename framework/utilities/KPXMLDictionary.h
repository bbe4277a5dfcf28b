#pragma once

#include "runtime/Dictionary.h"
#include <string_view>

// An XML document as nested dictionaries (the form Parse XML gives workflows): the root element's
// dictionary with its name under "__name"; attributes under "_" and their name; child elements under
// their name, a repeated name turning the entry into a list in document order; an element with neither
// attributes nor children collapses to its text, trimmed, and is left out when that is empty; the text
// of any other element is under "__text" (a list when it comes in separate pieces). Comments are
// dropped and character data sections are text. Nothing is fetched, no entity is expanded.
namespace KPXMLDictionary {

// Null when the bytes hold no root element.
Orvex::RefPtr<Orvex::Dictionary> dictionaryWithXMLData(std::string_view bytes);

} // namespace KPXMLDictionary
