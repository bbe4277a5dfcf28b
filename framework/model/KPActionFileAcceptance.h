#pragma once

#include "runtime/String.h"
#include <vector>

// Which files and shared items an action takes as input. An action declares them in one text
// ("acceptFileExtensions"): items separated by ",", each a key or a display text with its key in "<" and
// ">", a key holding alternatives separated by "|". A key is "*" (everything), a group ("url", "image",
// "txt"), a type identifier (it holds a "."), or else a file extension. Keys compare in lower case with
// blanks removed. Pure computations: any thread may ask.
class KPActionFileAcceptance final {
public:
    KPActionFileAcceptance() = delete;

    // The extensions and groups the editor offers, in the order it shows them.
    static const std::vector<Orvex::String>& acceptableExtensions();
    // The keys of a declaration, in order, empty pieces included; none for a null or empty text.
    static std::vector<Orvex::String> expandExtensions(const Orvex::String& extensions);
    // The type identifiers a declaration accepts: just "*" when it accepts everything, else each key's
    // group, identifier or the identifier of its extension, in order, duplicates kept.
    static std::vector<Orvex::String> utisForExtensions(const Orvex::String& extensions);
    // Whether an item offering these identifiers suits the declaration. An accepted public.image takes
    // every image identifier.
    static bool isAvailableForUTIs(const std::vector<Orvex::String>& utis, const Orvex::String& extensions);
    // One of the fourteen identifiers of the "image" group (exact comparison).
    static bool isImageUTI(const Orvex::String& uti);
    // The identifiers of a group key ("url", "image", "txt"); empty for any other key.
    static const std::vector<Orvex::String>& utisForGroup(const Orvex::String& key);

    // The per-action questions, asked of the action's declaration.
    // A file by its extension (any letter case) or "*"; groups are not expanded here.
    static bool isAcceptsFile(const Orvex::String& extensions, const Orvex::String& path);
    // A MIME type equal to the one the platform gives a file with one of the keys as its extension.
    static bool isAvailableForMimeTypes(const Orvex::String& extensions, const std::vector<Orvex::String>& mimeTypes);
    // Which of the offered identifiers (in the input's order) to read as the action's input, given the
    // identifiers the action accepts (utisForExtensions of its declaration); null when none suits.
    static Orvex::String supportedUTI(
        const std::vector<Orvex::String>& acceptableUTIs, const std::vector<Orvex::String>& offeredUTIs);
};
