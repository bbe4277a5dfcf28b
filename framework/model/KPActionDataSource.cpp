#include "model/KPActionDataSource.h"

#include "model/KPActionBase.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPActionDataSource)

RefPtr<KPActionBase> KPActionDataSource::loadAction(const String&)
{
    return nullptr;
}
