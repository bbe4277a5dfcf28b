#include "services/KPLocationTriggerRouter.h"

#include "services/KPOrvexSupport.h"
#include <mutex>

using namespace Orvex;

namespace {

std::mutex routerLock;
RefPtr<KPLocationTriggerRouter>& installedRouter()
{
    static RefPtr<KPLocationTriggerRouter> router;
    return router;
}

} // namespace

RefPtr<KPLocationTriggerRouter> KPLocationTriggerRouter::router()
{
    std::lock_guard lock(routerLock);
    auto& router = installedRouter();
    if (!router)
        router = make<KPLocationTriggerRouter>();
    return router;
}

void KPLocationTriggerRouter::setRouter(RefPtr<KPLocationTriggerRouter> router)
{
    std::lock_guard lock(routerLock);
    installedRouter() = std::move(router);
}

int32_t KPLocationTriggerRouter::projectType() const
{
    return KPOrvexSupport::orvexSupport()->projectType();
}
