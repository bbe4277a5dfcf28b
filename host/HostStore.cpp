/*
 * Opens the action store for the commands and gives their failures one form. openAndFind builds on
 * the other two functions: it returns the store, the object found and, on failure, status 1 with
 * the message already printed.
 */
#include "HostCommands.h"

#include "defaults/UserDefaults.h"
#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
#include "services/KPStorageConstants.h"
#include <cstdio>

using namespace Orvex;

namespace HostStore {

RefPtr<KPActionDataSource> open()
{
    // Decided before the store is made: making it may migrate a legacy layout into the suite.
    bool isNewRoot = !KPActionDataSource::userDefaults()->objectForKey(ACTION_DATA_SOURCE_KEY_INDEX)
        && !KPActionDataSource::needsMigrationToUserDefaults();
    RefPtr<KPActionDataSource> store = KPActionDataSource::dataSource();
    // Samples go only into a root with neither an index nor a legacy layout to migrate, so a store
    // awaiting migration gets none.
    if (isNewRoot && store)
        store->installSampleActions();
    return store;
}

// Hands the status back unchanged, so a command can report and leave in one statement.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "orvex: %s\n", message.c_str());
    return status;
}

Found openAndFind(const std::string& identifier)
{
    Found found;
    found.store = open();
    if (!found.store) {
        found.status = fail(1, "the action store cannot be opened");
        return found;
    }
    found.object = found.store->actionByUIDOrShortUID(String::fromUTF8(identifier));
    if (!found.object)
        found.status = fail(1, "no action with the uid or short uid '" + identifier + "'");
    return found;
}

} // namespace HostStore
