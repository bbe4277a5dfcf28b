/*
 * Searches the App Store for a term and hands the apps found to the task's output variable as an
 * array. perform shows progress, sends the request, then copies the service's entries over.
 */
#include "tasks/textweb/KPTask_ListAppStoreApps.h"

#include "engine/KPRuntimeActionContext.h"
#include "tasks/textweb/KPShownProgress.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "services/KPAppStoreEntry.h"
#include "services/KPAppStoreService.h"
#include "tasks/textweb/KPAppStoreRequest.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ListAppStoreApps,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "List AppStore Apps" });
    table.transient<&KPTask_ListAppStoreApps::m_searchTerm>("searchTerm"))

KPTask_ListAppStoreApps::~KPTask_ListAppStoreApps() = default;

RefPtr<KPTask_ListAppStoreApps> KPTask_ListAppStoreApps::appsWithSearchTerm(const String& searchTerm)
{
    auto task = make<KPTask_ListAppStoreApps>();
    task->initWithSearchTerm(searchTerm);
    return task;
}

KPTaskResult KPTask_ListAppStoreApps::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Being a local, it lives until perform returns, covering both the request and the building of
    // the list.
    KPShownProgress shown(*this, "Looking for Apps...");
    auto outcome = KPAppStoreRequest::send(*run, m_searchTerm, false);
    m_service = outcome.service;
    // The service's apps are read only after an answer. An answer with no apps still sets the
    // variable, to an empty array.
    if (outcome.answered) {
        auto apps = Array::create();
        for (const auto& app : m_service->apps())
            apps->append(Value(app));
        setValueForOutVariable(Value(apps));
    }
    run->setTaskResult(KPTaskResult::Success);
    return KPTaskResult::Success;
}
