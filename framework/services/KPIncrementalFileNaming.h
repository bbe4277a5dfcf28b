#pragma once

#include "runtime/String.h"
#include <unordered_map>

// Numbered file names for one naming run (the attachments of one message, say): the first request for
// a name gives it as it is, later ones "name-1", "name-2", ... before the extension. One caller at a time.
class KPIncrementalFileNaming final {
public:
    KPIncrementalFileNaming() = default;

    // The name with the extension appended (a null extension appends nothing), numbered from its
    // second request on.
    Orvex::String nextFileName(const Orvex::String& name, const Orvex::String& extension);
    // The first of those names that no file in the folder has; taken names still advance the counter.
    Orvex::String nextFileName(const Orvex::String& name, const Orvex::String& extension, const Orvex::String& folder);

private:
    // The last number handed out per full file name.
    std::unordered_map<Orvex::String, int32_t> m_counters;
};
