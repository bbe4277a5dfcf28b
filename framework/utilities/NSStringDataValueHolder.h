#pragma once

#include "runtime/Value.h"

namespace NSStringDataValueHolder {
// A new data holder with the text's UTF-8 bytes and no type identifier.
Orvex::Value asData(const Orvex::String&);
// A new data holder with the Base64-decoded bytes and no type identifier; nil when the text is not Base64.
Orvex::Value base64DecodedData(const Orvex::String&);
} // namespace NSStringDataValueHolder
