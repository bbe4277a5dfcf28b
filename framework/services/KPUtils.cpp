/*
 * Translates between type identifiers and file extensions, converts pixels and points, and makes
 * and lists storage folders. Both type lookups combine the string helper with a table of document
 * types, but in opposite order: identifier to extension asks the helper first, path to identifier
 * asks the table first. Both conversions rest on one density chosen by the device's idiom. No
 * state is kept between calls.
 */
#include "services/KPUtils.h"

#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "types/TypeIdentifiers.h"
#include "ui/DeviceProfile.h"
#include "ui/Pasteboard.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <filesystem>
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
    // Reached only when the helper has no extension for the identifier, so these tables fill its
    // gaps and do not override it.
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
        // The whole extension is compared, so "actions" is not taken for "action".
        if (extension.equalsIgnoringCase(type.extension))
            return type.uti;
    }
    return NSStringExtended::utiForPath(path);
}

float KPUtils::pixelPerInch()
{
    switch (DeviceProfile::current().idiom) {
    case UserInterfaceIdiom::Pad:
        return 132;
    case UserInterfaceIdiom::Phone:
    case UserInterfaceIdiom::Unspecified:
        return 163;
    }
    return 160;
}

double KPUtils::pixelToPoints(double pixels)
{
    // On a tablet 264 pixels give 264 * 72 / 132 = 144 points; pointsToPixel uses the same density
    // and turns 144 back into 264.
    return pixels * POINTS_PER_INCH / pixelPerInch();
}

double KPUtils::pointsToPixel(double points)
{
    return pixelPerInch() * points / POINTS_PER_INCH;
}

String KPUtils::containerFolder(const String& groupName, const String& folderName)
{
    String container = Paths::containerForGroup(groupName);
    // Leaves before anything is created, so a folder is made only inside a container that was
    // found.
    if (container.isNull())
        return {};
    String folder = Paths::join(container, folderName);
    return FileSystem::createDirectory(folder) ? folder : String();
}

std::optional<std::vector<String>> KPUtils::folderEntryNames(const String& folder, String* error)
{
    std::vector<String> names;
    std::error_code code;
    if (folder.isNull())
        code = std::make_error_code(std::errc::no_such_file_or_directory);
    // The constructor and increment report through the code instead of throwing: a folder that
    // cannot be opened skips the loop, and a failure part way ends it.
    for (std::filesystem::directory_iterator entry(folder.isNull() ? std::string() : folder.utf8(), code), end;
         !code && entry != end; entry.increment(code)) {
        String name = String::fromUTF8(entry->path().filename().string());
        if (name != ".DS_Store" && !FileSystem::isTemporaryName(name))
            names.push_back(name);
    }
    // Names gathered before a failure are dropped, so a caller cannot take a partial list for the
    // whole folder.
    if (code) {
        if (error)
            *error = String::fromUTF8(code.message());
        return std::nullopt;
    }
    // The iterator gives entries in no set order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
