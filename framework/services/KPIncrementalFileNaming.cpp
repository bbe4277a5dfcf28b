/*
 * Hands out file names that do not repeat within one object, using a counter per full name; the
 * folder variant draws from the same counters until a name is free on disk.
 */
#include "services/KPIncrementalFileNaming.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/PathText.h"
#include "runtime/Format.h"

using namespace Orvex;

namespace {

String withExtension(const String& name, const String& extension)
{
    return extension.isNull() ? name : PathText::appendingPathExtension(name, extension);
}

} // namespace

String KPIncrementalFileNaming::nextFileName(const String& name, const String& extension)
{
    String key = withExtension(name, extension);
    auto [entry, isNew] = m_counters.try_emplace(key, 0);
    if (isNew)
        return key;
    // The entry starts at 0, so the second request for "photo" with "jpg" gives "photo-1.jpg".
    ++entry->second;
    return withExtension(format("%@-%d", { name, entry->second }), extension);
}

String KPIncrementalFileNaming::nextFileName(const String& name, const String& extension, const String& folder)
{
    while (true) {
        String candidate = nextFileName(name, extension);
        if (!FileSystem::fileExists(Paths::join(folder, candidate)))
            return candidate;
    }
}
