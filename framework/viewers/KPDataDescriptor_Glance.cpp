#include "viewers/KPDataDescriptor_Glance.h"

#include "glance/KPGlance.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_Glance)

const ClassInfo& KPDataDescriptor_Glance::dataClass() const
{
    return KPGlance::staticClass();
}

RefPtr<Image> KPDataDescriptor_Glance::thumbnailForData(const Value&)
{
    return KPBundleImage::named("glance");
}
