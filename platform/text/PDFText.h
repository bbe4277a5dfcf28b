#pragma once

#include "runtime/String.h"

namespace Orvex {

class Data;

// The platform's PDF reader, for text only. The reader itself lives in the PDF module (poppler), loaded
// at the first document.
namespace PDFText {

// The text of every page of a PDF document, pages separated by a line break; null when the bytes are
// no readable PDF document (or a locked one), or when the PDF module is missing, which `reason` then
// tells.
String textOfDocument(const Data&, String* reason = nullptr);

} // namespace PDFText
} // namespace Orvex
