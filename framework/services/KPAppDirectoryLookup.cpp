/*
 * Answers the model's questions about apps by passing them on to the current app directory. The
 * model sees entries only as plain values: the finders wrap them, and the accessors turn such a
 * value back into an entry to read from it.
 */
#include "services/KPAppDirectoryLookup.h"

#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"

using namespace Orvex;

namespace {

// Wraps the entries one by one, keeping their number and order.
std::vector<Value> values(const std::vector<RefPtr<KPAppDirectoryEntry>>& entries)
{
    return std::vector<Value>(entries.begin(), entries.end());
}

} // namespace

Value KPAppDirectoryLookup::entryByUID(const String& uid) const
{
    return KPAppDirectory::appDirectory()->entryByUID(uid);
}

Value KPAppDirectoryLookup::entryByURLScheme(const String& schemes) const
{
    return KPAppDirectory::appDirectory()->entryByURLScheme(schemes);
}

std::vector<Value> KPAppDirectoryLookup::mainAppDirectoryEntries() const
{
    return values(KPAppDirectory::appDirectory()->mainAppDirectoryEntries());
}

std::vector<Value> KPAppDirectoryLookup::userAppDirectoryEntries() const
{
    return values(KPAppDirectory::appDirectory()->userAppDirectoryEntries());
}

String KPAppDirectoryLookup::uid(const Value& entry) const
{
    // A value that is no directory entry gives a null text instead of an error, so callers may
    // pass on whatever a finder returned.
    auto* known = entry.as<KPAppDirectoryEntry>();
    return known ? known->uid() : String();
}

String KPAppDirectoryLookup::name(const Value& entry) const
{
    auto* known = entry.as<KPAppDirectoryEntry>();
    return known ? known->name() : String();
}

bool KPAppDirectoryLookup::isBuiltIn(const Value& entry) const
{
    // Anything that is not an entry counts as not built in.
    auto* known = entry.as<KPAppDirectoryEntry>();
    return known && known->builtIn();
}
