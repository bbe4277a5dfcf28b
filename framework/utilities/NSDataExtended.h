#pragma once

#include "runtime/Data.h"

namespace NSDataExtended {

// The bytes as UTF-8 text; null when they are not valid UTF-8.
Orvex::String asString(const Orvex::Data&);

// For vCard data ("public.vcard"): the card's formatted name ("FN"), made safe to use as a file name,
// with ".vcf" added when asked; null for other types, other data, or a card without a usable name.
Orvex::String fileNameForUti(const Orvex::Data&, const Orvex::String& uti, bool addExtension);

// The bytes read as a JSON text, as NSStringExtended::asJSON reads one; nil when they do not parse.
Orvex::Value asJSON(const Orvex::Data&);
// RFC 4648 Base64 with "=" padding and no line breaks.
Orvex::String asBase64EncodedString(const Orvex::Data&);

} // namespace NSDataExtended
