#pragma once

#include "runtime/String.h"

// Small helpers of the storage code: the type identifiers and file extensions of the system's own
// documents, new identifiers, and copying a link as text.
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
};
