#include "services/KPEventStoreSupport.h"

#include "calendar/EventStore.h"
#include "runtime/ClassBuilder.h"
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPEventStoreSupport)

RefPtr<KPEventStoreSupport> KPEventStoreSupport::eventStoreSupport()
{
    static std::mutex lock;
    static RefPtr<KPEventStoreSupport> support;
    std::lock_guard guard(lock);
    if (!support)
        support = make<KPEventStoreSupport>();
    return support;
}

RefPtr<EventStore> KPEventStoreSupport::eventStore() const
{
    // The store follows the data root, so a changed root (tests, a restored backup) is seen at once.
    return EventStore::shared();
}
