#pragma once

#include "runtime/Data.h"

namespace NSDataExtended {

// The bytes as UTF-8 text; null when they are not valid UTF-8.
Orvex::String asString(const Orvex::Data&);

// For vCard data ("public.vcard"): the card's formatted name ("FN"), made safe to use as a file name,
// with ".vcf" added when asked; null for other types, other data, or a card without a usable name.
Orvex::String fileNameForUti(const Orvex::Data&, const Orvex::String& uti, bool addExtension);

} // namespace NSDataExtended
