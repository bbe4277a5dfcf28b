#include "viewers/KPDataDescriptor_ChatConversation.h"

#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ChatConversation)

const ClassInfo& KPDataDescriptor_ChatConversation::dataClass() const
{
    const ClassInfo* info = ClassInfo::named("KPChatConversation");
    return info ? *info : KPDataDescriptor::dataClass();
}

RefPtr<Image> KPDataDescriptor_ChatConversation::thumbnailForData(const Value&)
{
    return KPBundleImage::named("chat-bubbles");
}
