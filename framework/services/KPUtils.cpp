#include "services/KPUtils.h"

#include "crypto/UUID.h"
#include "fs/PathText.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include "utilities/NSStringExtended.h"
#include <span>

using namespace Orvex;

namespace {

struct DocumentType {
    const char* uti;
    const char* extension;
};

// Typed by their extension both ways.
constexpr DocumentType documentTypes[] = {
    { "com.61lanterns.orvex.Action", "action" },
    { "com.61lanterns.orvex.Actions", "actions" },
    { "com.61lanterns.orvex.Task", "task" },
};

// Only typed by the string helper's own rules on the way in (archive names, ".url" files).
constexpr DocumentType namedTypes[] = {
    { "com.61lanterns.orvex.Backup", "orvexBackup.zip" },
    { kUTTypeURL, "url" },
};

} // namespace

void KPUtils::copyURL(const String& link)
{
    Pasteboard::generalPasteboard()->setString(link);
}

String KPUtils::nextUIDAsString()
{
    return UUID::createString();
}

String KPUtils::extensionForUti(const String& uti)
{
    String extension = NSStringExtended::extensionForUti(uti);
    if (!extension.isEmpty())
        return extension;
    for (std::span<const DocumentType> table : { std::span<const DocumentType>(documentTypes), std::span<const DocumentType>(namedTypes) }) {
        for (const auto& type : table) {
            if (uti.equalsIgnoringCase(type.uti))
                return type.extension;
        }
    }
    return {};
}

String KPUtils::utiForPath(const String& path)
{
    String extension = PathText::pathExtension(path);
    for (const auto& type : documentTypes) {
        if (extension.equalsIgnoringCase(type.extension))
            return type.uti;
    }
    return NSStringExtended::utiForPath(path);
}
