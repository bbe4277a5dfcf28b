#pragma once

#include "runtime/String.h"

namespace Orvex {

class Data;

// The platform's PDF reader, for text only.
namespace PDFText {

// The text of every page of a PDF document, pages separated by a line break; null when the bytes are
// no readable PDF document (or a locked one).
String textOfDocument(const Data&);

} // namespace PDFText
} // namespace Orvex
