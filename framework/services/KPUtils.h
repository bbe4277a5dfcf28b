#pragma once

#include "runtime/String.h"
#include <optional>
#include <vector>

inline constexpr double POINTS_PER_INCH = 72;

// Small helpers of the storage code: the type identifiers and file extensions of the system's own
// documents, new identifiers, pixel and point conversion, and copying a link as text.
class KPUtils final {
public:
    // Puts the link's text on the general pasteboard as plain text, replacing what was there.
    static void copyURL(const Orvex::String& link);
    // A new UUID in the platform's upper-case text form.
    static Orvex::String nextUIDAsString();

    // The type database's preferred extension, else (compared without regard to case) "action",
    // "actions", "task", "orvexBackup.zip" or "url" for the system's own document types and links;
    // null for anything else.
    static Orvex::String extensionForUti(const Orvex::String& uti);
    // The system's own document types by their extensions (any case), else the type of the path as the
    // string helper gives it (links, backup archives, the type database).
    static Orvex::String utiForPath(const Orvex::String& path);

    // The screen's pixels per inch by the device's idiom: 132 on a tablet, 163 on a phone and where the
    // idiom is not known, 160 on any other device.
    static float pixelPerInch();
    static double pixelToPoints(double pixels);
    static double pointsToPixel(double points);

    // The app group's container followed by one folder, made when missing; null when it cannot be.
    static Orvex::String containerFolder(const Orvex::String& groupName, const Orvex::String& folderName);
    // The names in a folder in name order, ".DS_Store" and files still being written
    // (`FileSystem::isTemporaryName`) left out; nothing (and the reason) when the folder
    // cannot be listed.
    static std::optional<std::vector<Orvex::String>> folderEntryNames(
        const Orvex::String& folder, Orvex::String* error = nullptr);
};
