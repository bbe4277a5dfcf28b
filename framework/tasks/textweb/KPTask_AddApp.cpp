/*
 * Looks an app up by its store id and files it in the user's app directory. perform sends the
 * request and keeps the answering service in m_service; done then builds the entry from it, loads
 * the icon and stores both. getAppDirectoryEntry reads m_service, so it gives null until a lookup
 * has run.
 */
#include "tasks/textweb/KPTask_AddApp.h"

#include "engine/KPRuntimeActionContext.h"
#include "tasks/textweb/KPShownProgress.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPAppActionIcon.h"
#include "model/KPIconDataSource.h"
#include "net/URL.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPAppStoreService.h"
#include "tasks/textweb/KPAppStoreRequest.h"
#include "tasks/textweb/KPWebDocuments.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_AddApp,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Add App" });
    table.transient<&KPTask_AddApp::m_appID>("appID"))

KPTask_AddApp::~KPTask_AddApp() = default;

RefPtr<KPTask_AddApp> KPTask_AddApp::appWithAppID(const String& appID)
{
    auto task = make<KPTask_AddApp>();
    task->initWithAppID(appID);
    return task;
}

RefPtr<KPAppDirectoryEntry> KPTask_AddApp::getAppDirectoryEntry() const
{
    if (!m_service || m_service->appUID().isEmpty())
        return nullptr;
    auto entry = make<KPAppDirectoryEntry>();
    entry->setUid(m_service->appUID());
    entry->setName(m_service->appName());
    entry->setBuiltIn(false);
    if (auto* owner = dynamic_cast<KPAction*>(action().get()); owner && !owner->testURL().isEmpty()) {
        if (RefPtr<URL> test = URL::create(owner->testURL()))
            entry->setUrlScheme(test->scheme());
    }
    return entry;
}

// Each step passes null on, so a bad link, a failed download or undecodable bytes all end as "no
// icon" rather than as an error.
RefPtr<Image> KPTask_AddApp::loadAppIcon(const String& link)
{
    if (link.isEmpty())
        return nullptr;
    RefPtr<URL> url = URL::create(link);
    RefPtr<Data> bytes = url ? KPWebDocuments::fetchBytes(*url, KPAppStoreService::timeoutSeconds) : nullptr;
    RefPtr<Image> image = bytes ? ImageCodec::decode(bytes->span()) : nullptr;
    return image ? UIImageExtended::resizeImageToFit(image, Size { 120, 120 }, 1) : nullptr;
}

void KPTask_AddApp::done()
{
    auto shown = progress();
    RefPtr<KPAppDirectoryEntry> entry = getAppDirectoryEntry();
    if (!entry) {
        if (shown)
            shown->setTitle("Failed");
        return;
    }
    if (shown)
        shown->setTitle("Saving New App");
    // An entry exists only when m_service is set, so it can be used here unchecked. A null icon
    // does not stop the entry from being added.
    RefPtr<Image> icon = loadAppIcon(m_service->appIconURL());
    auto directory = KPAppDirectory::appDirectory();
    directory->addEntry(entry, icon.get());
    directory->storeUserAppDirectory();
    KPIconDataSource::iconDataSource()->appIcons(true);
    if (shown)
        shown->setTitle("Done");
}

KPTaskResult KPTask_AddApp::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    {
        // The inner scope hides the progress display before the result is set. Success is reported
        // whatever the lookup finds; a missing app shows only in the display's title.
        KPShownProgress shown(*this, "Looking for App...");
        auto outcome = KPAppStoreRequest::send(*run, m_appID, true);
        m_service = outcome.service;
        if (outcome.answered)
            done();
    }
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}
