#include "services/KPOrvexSupport.h"

#include "runtime/ClassBuilder.h"
#include "ui/Presenter.h"
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPOrvexSupport)

namespace {

std::mutex s_supportLock;
RefPtr<KPOrvexSupport> s_support;

} // namespace

RefPtr<KPOrvexSupport> KPOrvexSupport::orvexSupport()
{
    std::lock_guard lock(s_supportLock);
    if (!s_support)
        s_support = make<KPOrvexSupport>();
    return s_support;
}

void KPOrvexSupport::setOrvexSupport(RefPtr<KPOrvexSupport> support)
{
    std::lock_guard lock(s_supportLock);
    s_support = std::move(support);
}

RefPtr<ViewController> KPOrvexSupport::rootViewController() const
{
    return Presenter::current()->rootViewController();
}

RefPtr<ViewController> KPOrvexSupport::topmostPresentedViewController() const
{
    return ViewController::topmostPresented(rootViewController());
}
