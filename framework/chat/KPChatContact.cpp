/*
 * Registers the contact class with its single readable and writable property, "name".
 */
#include "chat/KPChatContact.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatContact,
    b.property<&KPChatContact::name, &KPChatContact::setName>("name"))
