/*
 * Maps type identifiers, file extensions and MIME types to one another by scanning one constant
 * table from the top, where the first match wins. Lookups by identifier compare exactly, while
 * lookups by extension or MIME type ignore the input's case.
 */
#include "utilities/TypeLookup.h"

// STAND-IN: a minimal table until platform/types/TypeDatabase is available; replace these four
// functions by calls to it.

using Orvex::String;

namespace TypeLookup {

namespace {
struct Entry {
    const char* uti;
    const char* extension;
    const char* mimeType;
};
const Entry entries[] = {
    { "public.plain-text", "txt", "text/plain" },
    { "public.html", "html", "text/html" },
    { "public.jpeg", "jpeg", "image/jpeg" },
    { "public.png", "png", "image/png" },
    { "com.compuserve.gif", "gif", "image/gif" },
    { "public.heic", "heic", "image/heic" },
    { "public.heif", "heif", "image/heif" },
    { "public.json", "json", "application/json" },
    { "com.adobe.pdf", "pdf", "application/pdf" },
    { "public.vcard", "vcf", "text/vcard" },
    { "public.url", "url", "" },
    { "com.61lanterns.orvex.Action", "action", "" },
    { "com.61lanterns.orvex.Actions", "actions", "" },
    { "com.61lanterns.orvex.Backup", "orvexBackup", "" },
};
} // namespace

String preferredExtension(const String& uti)
{
    for (const auto& entry : entries) {
        if (uti == String(entry.uti))
            return entry.extension;
    }
    return {};
}

String preferredMIMEType(const String& uti)
{
    for (const auto& entry : entries) {
        if (uti == String(entry.uti))
            return *entry.mimeType ? String(entry.mimeType) : String();
    }
    return {};
}

String utiForExtension(const String& extension)
{
    String lower = extension.lowercased();
    // The table holds one extension per type, the preferred one, so this second spelling is
    // matched by hand.
    if (lower == String("jpg"))
        return "public.jpeg";
    for (const auto& entry : entries) {
        // Both sides are lowercased because the table itself has capitals, as in "orvexBackup".
        if (lower == String(entry.extension).lowercased())
            return entry.uti;
    }
    // "XYZ" gives "dyn.xyz", which has no row, so looking up its preferred extension gives an
    // empty text.
    return String("dyn.") + lower;
}

String utiForMIMEType(const String& mimeType)
{
    String lower = mimeType.lowercased();
    for (const auto& entry : entries) {
        // Rows without a MIME type are skipped, or an empty input would match the first of them.
        // Only the input is lowercased, so MIME types in the table must be written in lower case.
        if (*entry.mimeType && lower == String(entry.mimeType))
            return entry.uti;
    }
    return {};
}

} // namespace TypeLookup
