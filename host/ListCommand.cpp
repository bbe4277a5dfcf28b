/*
 * Prints the action store's index as a two-level listing, folders' children indented under them.
 * listCommand walks the entries and printEntry asks the store for what each one shows. An empty
 * index is a success with its own message, while a store that cannot be opened fails.
 */
#include "HostCommands.h"

#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "runtime/Array.h"
#include <cstdio>

using namespace Orvex;

namespace {

void printEntry(KPActionDataSource& store, KPActionEntry& entry, const char* indent)
{
    KPActionDataSource::Listing listing = store.listingOfEntry(entry);
    // A dash stands in for an empty short UID, so the columns stay aligned; a UID longer than 14
    // characters pushes its row to the right.
    std::string shortUID = entry.actionShortUID().isEmpty() ? "-" : entry.actionShortUID().utf8();
    // An entry whose record is not found is still listed, with its UID, and a folder named Work
    // prints as "Work/".
    std::string name = listing.found ? listing.displayName.utf8() : std::string("(record missing)");
    if (listing.isFolder)
        name += "/";
    std::printf("%s%-14s %s  %s\n", indent, shortUID.c_str(), entry.actionUID().utf8().c_str(), name.c_str());
}

} // namespace

int listCommand(const HostArguments& arguments)
{
    if (!arguments.empty())
        return HostStore::fail(2, "usage: orvex list");
    RefPtr<KPActionDataSource> store = HostStore::open();
    if (!store)
        return HostStore::fail(1, "the action store cannot be opened");
    RefPtr<Array> entries = store->actionEntries();
    if (!entries || !entries->count()) {
        std::printf("No actions.\n");
        return 0;
    }
    // A copy: another process's change may reload the index while this walks it.
    RefPtr<Array> topLevel = entries->copy();
    for (const Value& element : *topLevel) {
        auto* entry = element.as<KPActionEntry>();
        if (!entry)
            continue;
        printEntry(*store, *entry, "");
        // Children are copied for the same reason as the top level. An entry without a child list
        // gives null and is passed over.
        if (RefPtr<Array> children = entry->actionEntries() ? entry->actionEntries()->copy() : nullptr) {
            for (const Value& child : *children) {
                if (auto* childEntry = child.as<KPActionEntry>())
                    printEntry(*store, *childEntry, "  ");
            }
        }
    }
    return 0;
}
