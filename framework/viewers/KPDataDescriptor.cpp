#include "viewers/KPDataDescriptor.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor)

RefPtr<KPDataDescriptor> KPDataDescriptor::obtainDataDescriptorForType(int64_t)
{
    return make<KPDataDescriptor>();
}

String KPDataDescriptor::titleForData(const Value& value) const
{
    return value ? value.description() : String();
}
