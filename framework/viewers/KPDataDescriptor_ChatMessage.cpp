#include "viewers/KPDataDescriptor_ChatMessage.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ChatMessage)

const ClassInfo& KPDataDescriptor_ChatMessage::dataClass() const
{
    const ClassInfo* info = ClassInfo::named("KPChatMessage");
    return info ? *info : KPDataDescriptor::dataClass();
}

RefPtr<Image> KPDataDescriptor_ChatMessage::thumbnailForData(const Value&)
{
    return KPBundleImage::named("chat");
}
