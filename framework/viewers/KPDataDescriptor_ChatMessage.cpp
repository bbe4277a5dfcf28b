/*
 * Presents a chat message by its text, author and date, and previews it in a read-only text
 * screen. Values of another class get the base class title, an empty subtitle and no preview.
 */
#include "viewers/KPDataDescriptor_ChatMessage.h"

#include "chat/KPChatMessage.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "utilities/NSDateExtended.h"
#include "viewers/KPTextViewController.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ChatMessage)

const ClassInfo& KPDataDescriptor_ChatMessage::dataClass() const
{
    return KPChatMessage::staticClass();
}

String KPDataDescriptor_ChatMessage::titleForData(const Value& value)
{
    auto* message = value.as<KPChatMessage>();
    return message ? message->message() : KPDataDescriptor::titleForData(value);
}

String KPDataDescriptor_ChatMessage::subTitleForData(const Value& value)
{
    auto* message = value.as<KPChatMessage>();
    if (!message)
        return {};
    // An empty contact stands for the user's own message, so its subtitle starts with "Me, "
    // followed by the date.
    return format("%@, %@\n", { message->contact().isEmpty() ? String("Me") : message->contact(),
                                  NSDateExtended::descriptionWithFormat(message->date(), "%s,s") });
}

RefPtr<Image> KPDataDescriptor_ChatMessage::thumbnailForData(const Value&)
{
    return KPBundleImage::named("chat");
}

void KPDataDescriptor_ChatMessage::previewData(const Value& value, const String&, ViewController* parent)
{
    auto* message = value.as<KPChatMessage>();
    if (!message)
        return;
    auto screen = KPTextViewController::newInstance();
    screen->setReadOnly(true);
    screen->setText(message->message());
    // titleForData returns the message text here, so the screen's title and its body hold the same
    // text.
    screen->setTitle(titleForData(value));
    presentViewController(screen, parent);
}
