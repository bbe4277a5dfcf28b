/*
 * Decides whether an action's declared input kinds fit a file, a set of type identifiers or a set
 * of MIME types. expandExtensions() turns the declaration into lower-case keys, and
 * utisForExtensions() turns those keys into identifiers through the fixed groups or the platform's
 * type lookup. The identifier checks build on the second step, while the path and MIME checks work
 * on the keys directly and so do not expand groups. The shared tables are constants built once,
 * and no call changes any state.
 */
#include "model/KPActionFileAcceptance.h"

#include "types/TypeIdentifiers.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <unordered_set>

using namespace Orvex;

namespace {

const String everything("*");

bool isBlank(char16_t unit)
{
    // 0xA0 is the no-break space, which text pasted from formatted sources can contain.
    return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r' || unit == 0xA0;
}

String withoutBlanks(std::u16string_view units)
{
    std::u16string kept;
    kept.reserve(units.size());
    for (char16_t unit : units) {
        if (!isBlank(unit))
            kept.push_back(unit);
    }
    return String(std::move(kept));
}

// The key of an item: the text in "<" and ">" when the item holds both in that order.
std::u16string_view keyOfItem(std::u16string_view item)
{
    size_t open = item.find(u'<');
    size_t close = item.find(u'>');
    // For "Images <image>" open is 7 and close is 13, so 5 units from position 8 give "image". An
    // item such as "a>b<c" has them in the wrong order and is used whole.
    if (open != std::u16string_view::npos && close != std::u16string_view::npos && open < close)
        return item.substr(open + 1, close - open - 1);
    return item;
}

// The text after the last "." of the last path component; empty when there is none.
String extensionOfPath(const String& path)
{
    auto units = path.view();
    // Directory-like documents may be passed with a trailing slash: "/a/b.pages/" still yields
    // "pages". The size test stops at a lone "/".
    while (units.size() > 1 && units.back() == u'/')
        units.remove_suffix(1);
    size_t slash = units.rfind(u'/');
    auto name = slash == std::u16string_view::npos ? units : units.substr(slash + 1);
    size_t dot = name.rfind(u'.');
    // A leading dot marks a hidden file, not an extension, so ".profile" has none.
    if (dot == std::u16string_view::npos || dot == 0)
        return String::empty();
    return String(name.substr(dot + 1));
}

bool contains(const std::vector<String>& list, const String& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

const std::vector<String>& urlGroup()
{
    static const std::vector<String> group { kUTTypeURL };
    return group;
}

const std::vector<String>& imageGroup()
{
    static const std::vector<String> group { kUTTypeImage, kUTTypeJPEG, kUTTypePNG, kUTTypeTIFF, kUTTypeJPEG2000,
        kUTTypePICT, kUTTypeGIF, kUTTypeQuickTimeImage, kUTTypeAppleICNS, kUTTypeBMP, kUTTypeICO, kUTTypeRawImage,
        kUTTypeScalableVectorGraphics, "com.apple.uikit.image" };
    return group;
}

const std::vector<String>& textGroup()
{
    static const std::vector<String> group { kUTTypeText, kUTTypePlainText, kUTTypeUTF8PlainText,
        kUTTypeUTF16ExternalPlainText, kUTTypeUTF16PlainText, kUTTypeRTF, kUTTypeHTML, kUTTypeXML, kUTTypeSourceCode,
        kUTTypeCSource, kUTTypeObjectiveCSource, kUTTypeCPlusPlusSource, kUTTypeObjectiveCPlusPlusSource,
        kUTTypeCHeader, kUTTypeCPlusPlusHeader, kUTTypeJavaSource };
    return group;
}

// The file named "test" with the key as its extension, as the platform's type lookups take it.
String testFileWithExtension(const String& key)
{
    return "test." + key;
}

} // namespace

const std::vector<String>& KPActionFileAcceptance::acceptableExtensions()
{
    // The order matters beyond display: supportedUTI() walks this list from the end to rank what
    // "*" picks, so a new item's position sets its priority.
    static const std::vector<String> extensions { "url", "image", "txt", "html", "htm", "doc", "docx", "pages", "xls",
        "xlsx", "numbers", "ppt", "pptx", "keynote", "pdf", "zip", "jar" };
    return extensions;
}

const std::vector<String>& KPActionFileAcceptance::utisForGroup(const String& key)
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<String> none;
    if (key == "url")
        return urlGroup();
    if (key == "image")
        return imageGroup();
    if (key == "txt")
        return textGroup();
    return none;
}

std::vector<String> KPActionFileAcceptance::expandExtensions(const String& extensions)
{
    std::vector<String> keys;
    if (extensions.isEmpty())
        return keys;
    for (const auto& item : extensions.split(",")) {
        // Blanks are dropped inside the key as well as around it, and "|" is split afterwards.
        // "Web page <URL>, jpg | PNG" gives "url", "jpg" and "png". Commas are split first, so a
        // display text cannot contain one.
        String key = withoutBlanks(keyOfItem(item.view())).lowercased();
        for (auto& piece : key.split("|"))
            keys.push_back(std::move(piece));
    }
    return keys;
}

std::vector<String> KPActionFileAcceptance::utisForExtensions(const String& extensions)
{
    std::vector<String> utis;
    if (extensions.isEmpty())
        return utis;
    auto keys = expandExtensions(extensions);
    // One "*" among the keys replaces all others, so callers can test for a single element.
    if (contains(keys, everything))
        return { everything };
    for (const auto& key : keys) {
        const auto& group = utisForGroup(key);
        // Groups are tried before the extension lookup, so "txt" stands for the whole text group
        // and not just for the type of a .txt file.
        if (!group.empty()) {
            utis.insert(utis.end(), group.begin(), group.end());
        } else if (key.contains(".")) {
            utis.push_back(key);
        } else if (!key.isEmpty()) {
            // A file named "test." has no extension and so no type.
            String uti = NSStringExtended::utiForPath(testFileWithExtension(key));
            if (!uti.isEmpty())
                utis.push_back(uti);
        }
    }
    return utis;
}

bool KPActionFileAcceptance::isImageUTI(const String& uti)
{
    // Built once, on first use from any thread.
    static const std::unordered_set<String> identifiers(imageGroup().begin(), imageGroup().end());
    return !uti.isNull() && identifiers.contains(uti);
}

bool KPActionFileAcceptance::isAvailableForUTIs(const std::vector<String>& utis, const String& extensions)
{
    // An item that offers nothing is refused even by "*".
    if (utis.empty())
        return false;
    // Tested on the raw text, so "All files <*>" is accepted without building the identifier list.
    if (extensions.contains(everything))
        return true;
    for (const auto& accepted : utisForExtensions(extensions)) {
        for (const auto& given : utis) {
            // The widening goes one way: an accepted public.image takes an offered PNG, but an
            // accepted PNG does not take an offered public.image.
            if (accepted == given || (accepted == kUTTypeImage && isImageUTI(given)))
                return true;
        }
    }
    return false;
}

bool KPActionFileAcceptance::isAcceptsFile(const String& extensions, const String& path)
{
    if (extensions.isEmpty())
        return false;
    String extension = extensionOfPath(path);
    for (const auto& key : expandExtensions(extensions)) {
        // Empty keys are skipped because a file without an extension also gives an empty text;
        // otherwise "txt," would accept "README".
        if (key == everything || (!key.isEmpty() && key.equalsIgnoringCase(extension)))
            return true;
    }
    return false;
}

bool KPActionFileAcceptance::isAvailableForMimeTypes(const String& extensions, const std::vector<String>& mimeTypes)
{
    auto keys = expandExtensions(extensions);
    if (contains(keys, everything))
        return true;
    for (const auto& key : keys) {
        // The platform's answer is normalised, but the caller's MIME types are compared as passed,
        // so they should be in lower case.
        String mimeType = NSStringExtended::mimeTypeForPath(testFileWithExtension(key)).trimmed().lowercased();
        if (!mimeType.isEmpty() && contains(mimeTypes, mimeType))
            return true;
    }
    return false;
}

String KPActionFileAcceptance::supportedUTI(
    const std::vector<String>& acceptableUTIs, const std::vector<String>& offeredUTIs)
{
    // The action's order decides, not the order of the offer.
    for (const auto& accepted : acceptableUTIs) {
        if (contains(offeredUTIs, accepted))
            return accepted;
        if (accepted != everything)
            continue;
        const auto& known = acceptableExtensions();
        // Going backwards puts document types ahead of the general kinds at the front. If a URL
        // and a PDF are offered to "*", "pdf" is reached before "url" and the PDF is chosen.
        for (auto extension = known.rbegin(); extension != known.rend(); ++extension) {
            auto utis = utisForExtensions(*extension);
            for (const auto& offered : offeredUTIs) {
                if (contains(utis, offered))
                    return offered;
            }
        }
        // Even under "*", an offer that matches none of the known extensions gives null, and
        // identifiers listed after "*" are not tried.
        return {};
    }
    return {};
}
