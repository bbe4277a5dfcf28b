#pragma once

#include "runtime/String.h"

// The type database as the string utilities use it: preferred extension and MIME type of a type
// identifier, and the identifier of an extension or a MIME type (empty when unknown, except that an
// unknown extension gets a dynamic identifier).
namespace TypeLookup {
Orvex::String preferredExtension(const Orvex::String& uti);
Orvex::String preferredMIMEType(const Orvex::String& uti);
Orvex::String utiForExtension(const Orvex::String& extension);
Orvex::String utiForMIMEType(const Orvex::String& mimeType);
} // namespace TypeLookup
