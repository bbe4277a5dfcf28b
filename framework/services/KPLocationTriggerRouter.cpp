#include "services/KPLocationTriggerRouter.h"

#include "engine/KPActionPerformer.h"
#include "net/URL.h"
#include "services/KPOrvexSupport.h"
#include <mutex>

using namespace Orvex;

namespace {

std::mutex triggerRouterLock;
RefPtr<KPLocationTriggerRouter>& installedRouter()
{
    static RefPtr<KPLocationTriggerRouter> router;
    return router;
}

} // namespace

RefPtr<KPLocationTriggerRouter> KPLocationTriggerRouter::router()
{
    std::lock_guard lock(triggerRouterLock);
    auto& router = installedRouter();
    if (!router)
        router = make<KPLocationTriggerRouter>();
    return router;
}

void KPLocationTriggerRouter::setRouter(RefPtr<KPLocationTriggerRouter> router)
{
    std::lock_guard lock(triggerRouterLock);
    installedRouter() = std::move(router);
}

int64_t KPLocationTriggerRouter::projectType() const
{
    return KPOrvexSupport::orvexSupport()->projectType();
}

int64_t KPLocationTriggerRouter::applicationState() const
{
    return KPOrvexSupport::orvexSupport()->applicationState();
}

void KPLocationTriggerRouter::initResourcesForBackgroundActionPerforming()
{
    KPActionPerformer::actionPerformer()->initResourcesForBackgroundActionPerforming();
}

void KPLocationTriggerRouter::releaseResourcesForBackgroundActionPerforming()
{
    KPActionPerformer::actionPerformer()->releaseResourcesForBackgroundActionPerforming();
}

bool KPLocationTriggerRouter::queueActionURL(const String& link)
{
    RefPtr<URL> url = URL::create(link);
    return url && KPActionPerformer::actionPerformer()->queueActionURL(url);
}
