/*
 * Stores a newly loaded icon for one app and announces it. The app's uid goes in as the base
 * task's term, and the finishing step reads it back both to key the directory entry and as the
 * notification's value.
 */
#include "services/KPRefreshAppIconWorkerTask.h"

#include "image/Image.h"
#include "loop/RunLoop.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPAppStoreService.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPRefreshAppIconWorkerTask)

RefPtr<KPRefreshAppIconWorkerTask> KPRefreshAppIconWorkerTask::taskWithAppUID(const String& uid)
{
    auto task = make<KPRefreshAppIconWorkerTask>();
    task->initWithAppUID(uid);
    return task;
}

void KPRefreshAppIconWorkerTask::initWithAppUID(const String& uid)
{
    initWithTerm(uid, true);
}

void KPRefreshAppIconWorkerTask::done()
{
    String iconURL = appStoreService()->appIconURL();
    if (iconURL.isEmpty()) {
        failWithNoApp();
        return;
    }
    setTitle("Saving Icon");
    // An icon that does not load skips the store step, yet the notification is still posted and
    // the task still ends in success.
    if (RefPtr<Image> icon = loadAppIcon(iconURL)) {
        auto entry = make<KPAppDirectoryEntry>();
        entry->setUid(term());
        KPAppDirectory::appDirectory()->storeIcon(*entry, icon.get());
    }
    // Observers are screens: they hear of it on the main queue, before the job's completion.
    RunLoop::main().post([uid = term()] {
        // The closure has its own copy of the uid, so it does not need the task to be alive when
        // the main queue runs it.
        NotificationCenter::defaultCenter().post(appIconRefreshedNotification, Value(uid));
    });
    setTitle("Done");
    setResult(resultSuccess);
}
