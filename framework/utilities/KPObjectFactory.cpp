#include "utilities/KPObjectFactory.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPObjectFactory,
    b.property<&KPObjectFactory::newChatMessage>("newChatMessage", "@\"KPChatMessage\"");
    b.property<&KPObjectFactory::newChatConversation>("newChatConversation", "@\"KPChatConversation\""))
// clang-format on

// The chat classes live in another subsystem; they are found by name so this one does not link to it.
static Value makeInstanceOf(const char* className)
{
    const ClassInfo* info = ClassInfo::named(className);
    return info ? Value(info->make()) : Value();
}

Value KPObjectFactory::newChatMessage() const
{
    return makeInstanceOf("KPChatMessage");
}

Value KPObjectFactory::newChatConversation() const
{
    return makeInstanceOf("KPChatConversation");
}
