/*
 * Turns an app store search into a saved entry of the user's app directory. The base class is set
 * up with the name as its term; done then builds the entry from the service's result, loads the
 * icon, adds both and stores the directory.
 */
#include "services/KPAddAppWorkerTask.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPAppStoreService.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAddAppWorkerTask)

RefPtr<KPAddAppWorkerTask> KPAddAppWorkerTask::taskWithAppName(const String& name)
{
    auto task = make<KPAddAppWorkerTask>();
    task->initWithAppName(name);
    return task;
}

void KPAddAppWorkerTask::initWithAppName(const String& name)
{
    initWithTerm(name, false);
}

RefPtr<KPAppDirectoryEntry> KPAddAppWorkerTask::getAppDirectoryEntry() const
{
    RefPtr<KPAppStoreService> service = appStoreService();
    String uid = service ? service->appUID() : String();
    if (uid.isEmpty())
        return nullptr;
    auto entry = make<KPAppDirectoryEntry>();
    entry->setUid(uid);
    entry->setName(service->appName());
    entry->setBuiltIn(false);
    return entry;
}

void KPAddAppWorkerTask::done()
{
    RefPtr<KPAppDirectoryEntry> entry = getAppDirectoryEntry();
    // Set before the check, so a failed task carries null as its result data.
    setResultData(Value(entry));
    if (!entry) {
        failWithNoApp();
        return;
    }
    setTitle("Saving New App");
    // The service is not null here: without it there would be no entry.
    RefPtr<Image> icon = loadAppIcon(appStoreService()->appIconURL());
    RefPtr<KPAppDirectory> directory = KPAppDirectory::appDirectory();
    // A uid that is already known leaves the directory unchanged, and the task still succeeds.
    directory->addEntry(entry, icon.get());
    directory->storeUserAppDirectory();
    setTitle("Done");
    setResult(resultSuccess);
}
