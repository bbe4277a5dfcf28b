/*
 * Clears any earlier reason and answers empty data with a null string before loading the module,
 * so empty input leaves no reason.
 */
#include "text/PDFText.h"

#include "modules/ModuleLoader.h"
#include "runtime/Data.h"
#include "text/PDFModule.h"

namespace Orvex::PDFText {

String textOfDocument(const Data& data, String* reason)
{
    if (reason)
        *reason = String();
    if (data.length() == 0)
        return {};
    const PDFModule* module = loadModule<PDFModule>(reason);
    return module ? module->textOfDocument(data) : String();
}

} // namespace Orvex::PDFText
