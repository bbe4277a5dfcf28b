/*
 * Reads raw bytes as text, JSON or Base64, and derives a file name from a vCard. The text forms go
 * through asString, whose null result for invalid UTF-8 is passed on as a null string or nil.
 * Parsing of the text itself is left to NSStringExtended.
 */
#include "utilities/NSDataExtended.h"

#include "crypto/Base64.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "text/FileNameSanitizer.h"
#include "types/TypeIdentifiers.h"
#include "utilities/NSStringExtended.h"
#include "runtime/Log.h"
#include "text/UTF8.h"

using namespace Orvex;

namespace NSDataExtended {

String asString(const Data& data)
{
    std::string_view bytes = data.asStringView();
    if (!UTF8::isValid(bytes))
        return {};
    return String(bytes);
}

String fileNameForUti(const Data& data, const String& uti, bool addExtension)
{
    if (uti != kUTTypeVCard)
        return {};
    try {
        String text = asString(data);
        if (text.isNull())
            return {};
        // The card is cut into lines and each line at ":", so a line "FN:Front Desk" is found
        // under the key "FN".
        auto fields = NSStringExtended::splitToDictionary(text, "\n", ":");
        String name = fields ? fields->get("FN").string() : String();
        if (name.isNull())
            return {};
        // The name comes from outside data and becomes a file name: no separators, no "..", no controls.
        String safe = FileNameSanitizer::sanitize(name, String());
        // Tested before the extension goes on, so a name with nothing usable left gives null and
        // not a bare ".vcf".
        if (safe.isEmpty())
            return {};
        return addExtension ? safe + ".vcf" : safe;
    } catch (const Exception& exception) {
        Log::exception(exception);
        return {};
    }
}

Value asJSON(const Data& data)
{
    String text = asString(data);
    return text.isNull() ? Value() : NSStringExtended::asJSON(text);
}

String asBase64EncodedString(const Data& data) { return String(Base64::encode(data.span())); }

} // namespace NSDataExtended
