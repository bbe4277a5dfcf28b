/*
 * Maps between type identifiers, filename extensions and MIME types, and tells which types conform
 * to which. A built-in table of declarations takes precedence, and the system's mime.types file
 * fills the gaps. A tag that leads to no declaration gets a dynamic identifier that carries the
 * extension and MIME type inside it, so the reverse lookups can decode them without storing
 * anything. Keys are lower-case, and queries are lowered before they are looked up.
 */
#include "types/TypeDatabase.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

namespace Orvex {

namespace {

// One row of the built-in table. The order within extensions and MIME types matters, since the
// first is preferred. The parents are only the direct ones; conformsTo() follows the rest.
struct Declaration {
    const char* identifier;
    std::vector<const char*> conformsTo;
    std::vector<const char*> extensions;
    std::vector<const char*> mimeTypes;
};

// The identifiers the system relies on; the first extension and MIME type of each is its preferred one.
const std::vector<Declaration>& declarations()
{
    // The lookup tables keep pointers to these rows, so the vector must not change once it is
    // built. Extensions and MIME types have to be written in lower case here, because they become
    // keys as they stand.
    static const std::vector<Declaration> table {
        { "public.item", {}, {}, {} },
        { "public.content", {}, {}, {} },
        { "public.data", { "public.item" }, {}, {} },
        { "public.composite-content", { "public.content" }, {}, {} },
        { "public.archive", { "public.data" }, {}, {} },
        { "public.contact", { "public.item" }, {}, {} },

        { "public.text", { "public.data", "public.content" }, {}, {} },
        { "public.plain-text", { "public.text" }, { "txt", "text" }, { "text/plain" } },
        { "public.utf8-plain-text", { "public.plain-text" }, {}, { "text/plain;charset=utf-8" } },
        { "public.utf16-external-plain-text", { "public.plain-text" }, {}, {} },
        { "public.utf16-plain-text", { "public.plain-text" }, {}, { "text/plain;charset=utf-16" } },
        { "public.rtf", { "public.text" }, { "rtf" }, { "text/rtf", "application/rtf" } },
        { "public.html", { "public.text" }, { "html", "htm", "shtml", "shtm" }, { "text/html" } },
        { "public.xml", { "public.text" }, { "xml" }, { "application/xml", "text/xml" } },
        { "public.json", { "public.text" }, { "json" }, { "application/json" } },
        { "public.source-code", { "public.plain-text" }, {}, {} },
        { "public.c-source", { "public.source-code" }, { "c" }, { "text/x-csrc" } },
        { "public.objective-c-source", { "public.source-code" }, { "m" }, { "text/x-objcsrc" } },
        { "public.c-plus-plus-source", { "public.source-code" }, { "cpp", "cc", "cp", "cxx", "c++" },
            { "text/x-c++src" } },
        { "public.objective-c-plus-plus-source", { "public.source-code" }, { "mm" }, {} },
        { "public.c-header", { "public.source-code" }, { "h" }, { "text/x-chdr" } },
        { "public.c-plus-plus-header", { "public.source-code" }, { "hpp", "hh", "hxx", "h++" }, { "text/x-c++hdr" } },
        { "com.sun.java-source", { "public.source-code" }, { "java" }, { "text/x-java" } },
        { "public.vcard", { "public.text", "public.contact" }, { "vcf", "vcard" },
            { "text/vcard", "text/x-vcard", "text/directory" } },

        { "public.image", { "public.data", "public.content" }, {}, {} },
        { "public.jpeg", { "public.image" }, { "jpeg", "jpg", "jpe" }, { "image/jpeg", "image/jpg" } },
        { "public.png", { "public.image" }, { "png" }, { "image/png" } },
        { "public.tiff", { "public.image" }, { "tiff", "tif" }, { "image/tiff" } },
        { "public.jpeg-2000", { "public.image" }, { "jp2" }, { "image/jp2" } },
        { "com.apple.pict", { "public.image" }, { "pict", "pct", "pic" }, { "image/pict", "image/x-pict" } },
        { "com.compuserve.gif", { "public.image" }, { "gif" }, { "image/gif" } },
        { "com.apple.quicktime-image", { "public.image" }, { "qtif", "qti" }, { "image/x-quicktime" } },
        { "com.apple.icns", { "public.image" }, { "icns" }, { "image/icns" } },
        { "com.microsoft.bmp", { "public.image" }, { "bmp", "dib" }, { "image/bmp", "image/x-bmp", "image/x-ms-bmp" } },
        { "com.microsoft.ico", { "public.image" }, { "ico" }, { "image/vnd.microsoft.icon", "image/x-icon" } },
        { "public.camera-raw-image", { "public.image" }, {}, {} },
        { "public.svg-image", { "public.image" }, { "svg", "svgz" }, { "image/svg+xml" } },
        { "public.heif-standard", { "public.image" }, {}, {} },
        { "public.heif", { "public.heif-standard" }, { "heif", "heifs" }, { "image/heif" } },
        { "public.heic", { "public.heif-standard" }, { "heic", "heics" }, { "image/heic" } },
        { "com.apple.uikit.image", { "public.image" }, {}, {} },

        { "public.url", { "public.data" }, {}, {} },
        { "public.file-url", { "public.url" }, {}, {} },
        { "com.apple.property-list", { "public.data" }, { "plist" }, { "application/x-plist" } },
        { "com.adobe.pdf", { "public.data", "public.composite-content" }, { "pdf" }, { "application/pdf" } },
        { "public.zip-archive", { "public.archive" }, { "zip" }, { "application/zip" } },

        { "public.audiovisual-content", { "public.data", "public.content" }, {}, {} },
        { "public.movie", { "public.audiovisual-content" }, {}, {} },
        { "public.audio", { "public.audiovisual-content" }, {}, {} },
        { "public.mpeg-4", { "public.movie" }, { "mp4", "mpg4" }, { "video/mp4" } },
        { "com.apple.quicktime-movie", { "public.movie" }, { "mov", "qt" }, { "video/quicktime" } },
        { "public.mp3", { "public.audio" }, { "mp3" }, { "audio/mpeg", "audio/mp3" } },
        { "public.mpeg-4-audio", { "public.audio" }, { "m4a" }, { "audio/mp4", "audio/x-m4a" } },

        // The system's own documents and pasteboard types. Action documents have no MIME type of their
        // own: their callers fall back to JSON.
        { "com.61lanterns.orvex.Action", { "public.data", "public.content" }, { "action" }, {} },
        { "com.61lanterns.orvex.Actions", { "public.data", "public.content" }, { "actions" }, {} },
        { "com.61lanterns.orvex.Task", { "public.data" }, {}, {} },
        { "com.61lanterns.orvex.Tasks", { "public.data" }, {}, {} },
        { "com.61lanterns.orvex.Workflow", { "public.data" }, {}, {} },
        { "com.61lanterns.orvex.Backup", { "public.zip-archive" }, {}, {} },
        { "com.61lanterns.orvex.chat-conversation", { "public.data" }, {}, {} },
    };
    return table;
}

std::string lowered(const String& text)
{
    return text.lowercased().utf8();
}

// Dynamic identifiers carry their tags, base-32 encoded in the platform's alphabet after "dyn.a".
constexpr std::string_view dynamicPrefix = "dyn.a";
// 32 characters, one for each 5-bit value by position. The letters are all lower-case, so an
// identifier still decodes after it has been lowered. Changing the order would make existing
// dynamic identifiers unreadable.
constexpr std::string_view base32Alphabet = "abcdefghkmnpqrstuvwxyz0123456789";
constexpr char tagSeparator = '\x1f';

// Writes 5 bits per character, highest first, and fills the last one with zero bits. "e=" is 01100
// 10100 11110 1, which gives the positions 12, 20, 30 and 16 and so the text "qy8u".
std::string encodeBase32(std::string_view bytes)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : bytes) {
        // Bits already written are not cleared. The mask of 31 hides them, and they drop out of
        // the unsigned buffer in time.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out.push_back(base32Alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    if (bits > 0)
        out.push_back(base32Alphabet[(buffer << (5 - bits)) & 31]);
    return out;
}

// Reverses encodeBase32(). Fewer than 8 bits left at the end are padding and are dropped: 4
// characters hold 20 bits, so 2 bytes and 4 spare bits. On a character outside the alphabet it
// returns false, and the bytes may already be partly filled.
bool decodeBase32(std::string_view text, std::string& bytes)
{
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        size_t value = base32Alphabet.find(c);
        if (value == std::string_view::npos)
            return false;
        buffer = (buffer << 5) | static_cast<uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bytes.push_back(static_cast<char>((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    return true;
}

struct DynamicTags {
    std::string extension;
    std::string mimeType;
};

// Packs the tags as "e=..." and "m=..." with a separator between them when both are present. With
// neither, the payload is still "e=", so it is not empty and the result is "dyn.aqy8u".
std::string dynamicIdentifier(const std::string& extension, const std::string& mimeType)
{
    std::string payload;
    if (!extension.empty() || mimeType.empty())
        payload += "e=" + extension;
    if (!mimeType.empty())
        payload += (payload.empty() ? "" : std::string(1, tagSeparator)) + "m=" + mimeType;
    return std::string(dynamicPrefix) + encodeBase32(payload);
}

// Expects a lower-cased identifier, as the prefix and the alphabet are lower-case. Other
// identifiers and unreadable payloads give empty tags, and parts with other keys are skipped.
DynamicTags dynamicTags(const std::string& identifier)
{
    DynamicTags tags;
    std::string payload;
    if (!identifier.starts_with(dynamicPrefix)
        || !decodeBase32(std::string_view(identifier).substr(dynamicPrefix.size()), payload))
        return tags;
    std::stringstream stream(payload);
    std::string tag;
    while (std::getline(stream, tag, tagSeparator)) {
        if (tag.starts_with("e="))
            tags.extension = tag.substr(2);
        else if (tag.starts_with("m="))
            tags.mimeType = tag.substr(2);
    }
    return tags;
}

} // namespace

// The lookup tables behind the database. The declaration pointers lead into the static table,
// which lives as long as the program, so nothing here owns them.
struct TypeDatabase::Tables {
    std::unordered_map<std::string, const Declaration*> byIdentifier;
    std::unordered_map<std::string, const Declaration*> byExtension;
    std::unordered_map<std::string, const Declaration*> byMIMEType;
    // From mime.types: each extension's first MIME type, each MIME type's extensions.
    std::unordered_map<std::string, std::string> systemMIMETypeForExtension;
    std::unordered_map<std::string, std::vector<std::string>> systemExtensionsForMIMEType;

    // The lookup ignores case, and null means undeclared, as it is for dynamic identifiers.
    const Declaration* declaration(const String& identifier) const
    {
        auto found = byIdentifier.find(lowered(identifier));
        return found == byIdentifier.end() ? nullptr : found->second;
    }

    // Each line holds a MIME type followed by its extensions, as in "image/jpeg jpeg jpg". A file
    // that cannot be opened yields no lines and leaves the system tables empty.
    void readMimeTypes(const std::string& path)
    {
        std::ifstream file(path);
        std::string line;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream words(line);
            std::string mimeType;
            words >> mimeType;
            std::string extension;
            // The entry is created even when no extension follows, so a known MIME type can have
            // an empty list. A type that appears on several lines collects the extensions of all
            // of them.
            auto& extensions = systemExtensionsForMIMEType[lowered(String(mimeType))];
            while (words >> extension) {
                extension = lowered(String(extension));
                extensions.push_back(extension);
                // emplace keeps an existing entry, so the first MIME type listed for an extension
                // stays.
                systemMIMETypeForExtension.emplace(extension, lowered(String(mimeType)));
            }
        }
    }
};

const TypeDatabase& TypeDatabase::shared()
{
    // Built at the first call, so mime.types is read once and later changes to the file are not
    // seen.
    static const TypeDatabase database(systemMimeTypesPath);
    return database;
}

TypeDatabase::TypeDatabase(const std::string& mimeTypesPath) : m_tables(std::make_unique<Tables>())
{
    // The loop variable must be a reference: the tables store its address, and a copy would be
    // gone after each round. Identifiers are lowered because some rows contain capitals. If two
    // rows claimed the same tag, the earlier one would keep it.
    for (const auto& declaration : declarations()) {
        m_tables->byIdentifier.emplace(lowered(declaration.identifier), &declaration);
        for (const char* extension : declaration.extensions)
            m_tables->byExtension.emplace(extension, &declaration);
        for (const char* mimeType : declaration.mimeTypes)
            m_tables->byMIMEType.emplace(mimeType, &declaration);
    }
    // With an empty path the database knows just the built-in declarations.
    if (!mimeTypesPath.empty())
        m_tables->readMimeTypes(mimeTypesPath);
}

// Defined here because destroying the unique_ptr needs the complete Tables type.
TypeDatabase::~TypeDatabase() = default;

// Tests a shorter prefix than the one that can be decoded: "dyn.b" counts as dynamic but yields no
// tags.
bool TypeDatabase::isDynamic(const String& identifier)
{
    return lowered(identifier).starts_with("dyn.");
}

bool TypeDatabase::isDeclared(const String& identifier) const
{
    return m_tables->declaration(identifier);
}

// A declared type answers from its own row alone, even when that is empty, as for "public.data".
// For a dynamic identifier the embedded extension is the only result; the system's list is used
// when just a MIME type is embedded.
std::vector<String> TypeDatabase::filenameExtensions(const String& identifier) const
{
    std::vector<String> result;
    if (const Declaration* declaration = m_tables->declaration(identifier)) {
        for (const char* extension : declaration->extensions)
            result.emplace_back(extension);
        return result;
    }
    DynamicTags tags = dynamicTags(lowered(identifier));
    if (!tags.extension.empty()) {
        result.emplace_back(tags.extension);
    } else if (!tags.mimeType.empty()) {
        auto found = m_tables->systemExtensionsForMIMEType.find(tags.mimeType);
        if (found != m_tables->systemExtensionsForMIMEType.end()) {
            for (const auto& extension : found->second)
                result.emplace_back(extension);
        }
    }
    return result;
}

// Mirrors filenameExtensions() with the roles swapped: the row of a declared type, then the
// embedded MIME type, then the system's MIME type for the embedded extension.
std::vector<String> TypeDatabase::mimeTypes(const String& identifier) const
{
    std::vector<String> result;
    if (const Declaration* declaration = m_tables->declaration(identifier)) {
        for (const char* mimeType : declaration->mimeTypes)
            result.emplace_back(mimeType);
        return result;
    }
    DynamicTags tags = dynamicTags(lowered(identifier));
    if (!tags.mimeType.empty()) {
        result.emplace_back(tags.mimeType);
    } else if (!tags.extension.empty()) {
        auto found = m_tables->systemMIMETypeForExtension.find(tags.extension);
        if (found != m_tables->systemMIMETypeForExtension.end())
            result.emplace_back(found->second);
    }
    return result;
}

String TypeDatabase::preferredFilenameExtension(const String& identifier) const
{
    auto extensions = filenameExtensions(identifier);
    // The lists keep their order, so the first entry is the preferred one. A default String is
    // returned when there is none.
    return extensions.empty() ? String() : extensions.front();
}

String TypeDatabase::preferredMIMEType(const String& identifier) const
{
    auto types = mimeTypes(identifier);
    return types.empty() ? String() : types.front();
}

// Tries the declared extensions first, then the system's MIME type for the extension, and makes a
// dynamic identifier last. If mime.types lists "jfif" under "image/jpeg", "jfif" gives
// "public.jpeg" although no row names that extension.
String TypeDatabase::identifierForFilenameExtension(const String& extension) const
{
    if (extension.isNull())
        return {};
    std::string key = lowered(extension);
    if (auto found = m_tables->byExtension.find(key); found != m_tables->byExtension.end())
        return found->second->identifier;
    std::string mimeType;
    if (auto found = m_tables->systemMIMETypeForExtension.find(key);
        found != m_tables->systemMIMETypeForExtension.end()) {
        mimeType = found->second;
        if (auto declared = m_tables->byMIMEType.find(mimeType); declared != m_tables->byMIMEType.end())
            return declared->second->identifier;
    }
    // The MIME type goes in too when the system knows one, so mimeTypes() can later read it from
    // the identifier itself.
    return String(dynamicIdentifier(key, mimeType));
}

// The whole text is the key, parameters included: "text/plain;charset=utf-8" has its own row and
// gives "public.utf8-plain-text", while "text/plain" gives "public.plain-text".
String TypeDatabase::identifierForMIMEType(const String& mimeType) const
{
    if (mimeType.isNull())
        return {};
    std::string key = lowered(mimeType);
    if (auto found = m_tables->byMIMEType.find(key); found != m_tables->byMIMEType.end())
        return found->second->identifier;
    std::string extension;
    if (auto found = m_tables->systemExtensionsForMIMEType.find(key);
        found != m_tables->systemExtensionsForMIMEType.end()) {
        // Any of the extensions may lead to a declared type, and the first that does decides.
        // Without one, the first extension goes into the dynamic identifier.
        for (const auto& candidate : found->second) {
            if (auto declared = m_tables->byExtension.find(candidate); declared != m_tables->byExtension.end())
                return declared->second->identifier;
        }
        // The list is empty for a MIME type that mime.types names without extensions, and front()
        // would then be undefined.
        if (!found->second.empty())
            extension = found->second.front();
    }
    return String(dynamicIdentifier(extension, key));
}

bool TypeDatabase::conformsTo(const String& identifier, const String& conformsToIdentifier) const
{
    if (identifier.isNull() || conformsToIdentifier.isNull())
        return false;
    // Comes before the lookup, so an undeclared identifier still conforms to itself.
    if (identifier.equalsIgnoringCase(conformsToIdentifier))
        return true;
    const Declaration* declaration = m_tables->declaration(identifier);
    if (!declaration) {
        // An undeclared type has no parents to follow. Dynamic ones count as data, and so as
        // items, but not as "public.content"; other unknown identifiers conform to nothing but
        // themselves.
        std::string parent = lowered(conformsToIdentifier);
        return isDynamic(identifier) && (parent == "public.data" || parent == "public.item");
    }
    // Climbs through the direct parents, depth first: "public.jpeg" reaches "public.item" by way
    // of "public.image" and "public.data". The rows must not form a cycle, as nothing here
    // remembers the types already visited.
    for (const char* parent : declaration->conformsTo) {
        if (conformsTo(parent, conformsToIdentifier))
            return true;
    }
    return false;
}

} // namespace Orvex
