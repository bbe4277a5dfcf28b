/*
 * Translates between texts, paths, filename extensions, MIME types and uniform type identifiers,
 * and picks the runtime class that represents an identifier. Most lookups go to the shared
 * TypeDatabase; the application's own types and URL files get fixed answers, placed before or
 * after that lookup depending on which must win. Two fixed sets of identifiers decide what counts
 * as an image or a text.
 */
#include "utilities/NSStringExtended.h"

#include "runtime/Dictionary.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include <unordered_set>

using namespace Orvex;

const char* const UTI_BACKUP = "com.61lanterns.orvex.Backup";

namespace NSStringExtended {

static const char* const plainTextUTI = kUTTypePlainText;
static const char* const htmlUTI = kUTTypeHTML;
static const char* const urlUTI = kUTTypeURL;
static const char* const propertyListUTI = kUTTypePropertyList;

// Looks for a bare opening and closing tag in any letter case: "<P>Hi</P>" counts as HTML, while
// "<p class='x'>Hi</p>" alone does not, because the opening tag must have no attributes.
String mimeTypeForText(const String& text)
{
    String lower = text.lowercased();
    bool html
        = (lower.contains("<html>") && lower.contains("</html>")) || (lower.contains("<p>") && lower.contains("</p>"));
    return html ? "text/html" : "text/plain";
}

String utiForText(const String& text)
{
    return mimeTypeForText(text) == String("text/plain") ? plainTextUTI : htmlUTI;
}

// Whatever is not "text/html", an empty type included, gets "txt".
String extensionForTextMimeType(const String& mimeType)
{
    return mimeType.equalsIgnoringCase("text/html") ? "html" : "txt";
}

String extensionForUti(const String& uti)
{
    if (uti.isEmpty())
        return {};
    return TypeDatabase::shared().preferredFilenameExtension(uti);
}

String mimeTypeForUti(const String& uti)
{
    if (uti.isEmpty())
        return {};
    String mimeType = TypeDatabase::shared().preferredMIMEType(uti);
    // The database has the first say; JSON is only the fallback for these two identifiers when it
    // knows no MIME type for them.
    if (mimeType.isEmpty()
        && (uti.equalsIgnoringCase("com.61lanterns.orvex.Actions")
            || uti.equalsIgnoringCase("com.61lanterns.orvex.Action")))
        return "application/json";
    return mimeType;
}

// The text after the last "." of the last path component; empty when there is none.
static String pathExtension(const String& path)
{
    auto units = path.view();
    size_t slash = units.rfind(u'/');
    std::u16string_view name = slash == std::u16string_view::npos ? units : units.substr(slash + 1);
    size_t dot = name.rfind(u'.');
    // A dot at the start of the name does not begin an extension: ".profile" gives an empty text
    // and "a.tar.gz" gives "gz". Looking only after the last slash keeps the dot of "v1.2/readme"
    // from counting.
    if (dot == std::u16string_view::npos || dot == 0)
        return String::empty();
    return String(name.substr(dot + 1));
}

static String lastPathComponent(const String& path)
{
    auto units = path.view();
    // Drops trailing slashes so that "/a/b/" gives "b", but keeps the last unit, so "/" stays "/".
    while (units.size() > 1 && units.back() == u'/')
        units.remove_suffix(1);
    size_t slash = units.rfind(u'/');
    return String(slash == std::u16string_view::npos || units.size() == 1 ? units : units.substr(slash + 1));
}

String mimeTypeForPath(const String& path)
{
    if (path.isEmpty())
        return {};
    String extension = pathExtension(path);
    if (extension.isEmpty())
        return {};
    String uti = TypeDatabase::shared().identifierForFilenameExtension(extension);
    if (uti.isEmpty())
        return {};
    String mimeType = TypeDatabase::shared().preferredMIMEType(uti);
    return mimeType.isEmpty() ? String() : mimeType;
}

String utiForMimeType(const String& mimeType)
{
    if (mimeType.isEmpty())
        return {};
    return TypeDatabase::shared().identifierForMIMEType(mimeType);
}

bool isOrvexBackup(const String& path)
{
    if (path.isEmpty())
        return false;
    // The name is lower-cased because the pattern is written in lower case;
    // "Mine.OrvexBackup-2.ZIP" matches.
    return like(lastPathComponent(path).lowercased(), "*.orvexbackup*.zip");
}

String utiForPath(const String& path)
{
    if (path.isNull())
        return {};
    String extension = pathExtension(path);
    if (extension.equalsIgnoringCase("url"))
        return urlUTI;
    // Must come before the database lookup: a backup's extension is plain "zip", which would
    // otherwise decide the type.
    if (isOrvexBackup(path))
        return UTI_BACKUP;
    return TypeDatabase::shared().identifierForFilenameExtension(extension.lowercased());
}

// Built on first use, so it does not depend on the order in which static objects of different
// files are set up. Keep new entries in lower case, since representationClassForUTI looks up
// lower-cased identifiers.
static const std::unordered_set<String>& imageIdentifiers()
{
    static const std::unordered_set<String> set = {
        "com.apple.uikit.image",
        "public.image",
        "public.jpeg",
        "public.png",
        "public.tiff",
        "public.jpeg-2000",
        "com.apple.pict",
        "com.compuserve.gif",
        "com.apple.quicktime-image",
        "com.apple.icns",
        "com.microsoft.bmp",
        "com.microsoft.ico",
        "public.camera-raw-image",
        "public.svg-image",
    };
    return set;
}

static const std::unordered_set<String>& textIdentifiers()
{
    static const std::unordered_set<String> set = {
        "public.text",
        "public.plain-text",
        "public.utf8-plain-text",
        "public.utf16-external-plain-text",
        "public.utf16-plain-text",
        "public.rtf",
        "public.html",
        "public.xml",
        "public.source-code",
        "public.c-source",
        "public.objective-c-source",
        "public.c-plus-plus-source",
        "public.objective-c-plus-plus-source",
        "public.c-header",
        "public.c-plus-plus-header",
        "com.sun.java-source",
    };
    return set;
}

// Does not change the letter case itself, so callers with mixed-case identifiers must lower them
// first.
bool isImageUTI(const String& uti)
{
    return !uti.isNull() && imageIdentifiers().count(uti);
}

bool isTextUTI(const String& uti)
{
    return !uti.isNull() && textIdentifiers().count(uti);
}

// Null means that no class is known. Image and text types are found only by being listed; a type
// that merely conforms to a listed one is not recognised through it.
const ClassInfo* representationClassForUTI(const String& uti)
{
    if (uti.isEmpty())
        return nullptr;
    if (uti.equalsIgnoringCase(urlUTI))
        return ClassInfo::named("NSURL");
    String lower = uti.lowercased();
    if (isImageUTI(lower))
        return ClassInfo::named("UIImage");
    if (isTextUTI(lower))
        return &Classes::NSString();
    if (uti.equalsIgnoringCase(propertyListUTI))
        return &Dictionary::staticClass();
    return nullptr;
}

} // namespace NSStringExtended
