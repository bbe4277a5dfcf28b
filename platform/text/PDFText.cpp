#include "text/PDFText.h"

#include "runtime/Data.h"

namespace Orvex::PDFText {

String textOfDocument(const Data&)
{
    return {};
}

} // namespace Orvex::PDFText
