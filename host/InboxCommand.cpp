#include "HostCommands.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPActionBase.h"
#include "model/KPActionDataSource.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPSharedData.h"
#include "services/KPSharedDataItem.h"
#include "types/TypeIdentifiers.h"
#include <cstdio>

using namespace Orvex;

namespace {

int listInbox(KPSharedData& inbox)
{
    for (const auto& item : inbox.items())
        std::printf("%s  %s\n", item->fileName().utf8().c_str(), item->type().utf8().c_str());
    if (String title = inbox.shareTitle(); !title.isNull())
        std::printf("Text: %s\n", title.utf8().c_str());
    return 0;
}

// Action documents join the store as `orvex import` adds them; anything else, and an action document
// that holds no action, is saved into local file storage under its inbox name, links as their ".url" files, and the typed text as "description.txt".
// What was taken leaves the inbox; what could not be taken stays for another try.
int importInbox(KPSharedData& inbox)
{
    RefPtr<KPActionDataSource> store = HostStore::open();
    if (!store)
        return HostStore::fail(1, "the action store cannot be opened");
    String folder = KPSharedData::sharedDataFolder();
    std::vector<RefPtr<KPSharedDataItem>> taken;
    int status = 0;
    for (const auto& item : inbox.items()) {
        String path = Paths::join(folder, item->fileName());
        if (item->type().equalsIgnoringCase("com.61lanterns.orvex.Action") || item->type().equalsIgnoringCase("com.61lanterns.orvex.Actions")) {
            RefPtr<Array> added = store->importActionsFromFile(path);
            if (added && added->count()) {
                for (const Value& element : *added) {
                    if (auto* object = element.as<KPActionBase>())
                        std::printf("Imported %s  %s\n", object->uid().utf8().c_str(), object->displayName().utf8().c_str());
                }
                taken.push_back(item);
                continue;
            }
            // Kept as a file like any other, so that it neither stays in the inbox for ever nor is lost.
            status = HostStore::fail(1, "'" + item->fileName().utf8() + "' holds no action");
        }
        RefPtr<Data> bytes = FileSystem::readFile(path);
        String stored = bytes ? KPLocalStorageDataSource::localStorageDataSource()->addFile(item->fileName(), *bytes) : String();
        if (stored.isNull()) {
            status = HostStore::fail(1, "'" + item->fileName().utf8() + "' could not be saved to local storage");
            continue;
        }
        std::printf("Saved %s  %s\n", item->fileName().utf8().c_str(), stored.utf8().c_str());
        taken.push_back(item);
    }
    // The text typed with the items leaves with the last of them: it is kept first.
    String title = inbox.shareTitle();
    bool titleKept = title.isNull();
    if (!titleKept) {
        std::string text = title.utf8();
        String stored = KPLocalStorageDataSource::localStorageDataSource()->addFile(FILE_DESCRIPTION, *Data::create(std::string_view(text)));
        titleKept = !stored.isNull();
        if (titleKept)
            std::printf("Saved %s  %s\n", FILE_DESCRIPTION, stored.utf8().c_str());
        else
            status = HostStore::fail(1, std::string("'") + FILE_DESCRIPTION + "' could not be saved to local storage");
    }
    if (titleKept) {
        inbox.clearItems(taken);
        // An inbox of the text alone has no item to take it along.
        if (taken.empty() && !title.isNull())
            FileSystem::removeItem(Paths::join(folder, FILE_DESCRIPTION));
    } else {
        // Cleared without its text, the items' share would lose it: the items go, the text stays.
        for (const auto& item : taken)
            FileSystem::removeItem(Paths::join(folder, item->fileName()));
    }
    return status;
}

} // namespace

int inboxCommand(const HostArguments& arguments)
{
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0] != "import" && arguments[0] != "clear"))
        return HostStore::fail(2, "usage: orvex inbox [import|clear]");
    auto inbox = KPSharedData::sharedData();
    inbox->synchronize();
    // An inbox that cannot be read is not an empty one.
    String error;
    if (!KPSharedData::sharedDataFiles(&error))
        return HostStore::fail(1, "the share inbox cannot be read: " + error.utf8());
    if (arguments.empty())
        return listInbox(*inbox);
    if (arguments[0] == "clear") {
        inbox->clear();
        return 0;
    }
    return importInbox(*inbox);
}
