/*
 * Presents a conversation by its best question and best answer, and opens it in the message table.
 * previewData and editData both go through showData, where the preview flag decides whether the
 * table is read-only and whether this presenter becomes its delegate. After an edit the table
 * calls chatMessagesViewControllerFinished, which reports under the index that editData stored.
 */
#include "viewers/KPDataDescriptor_ChatConversation.h"

#include "chat/KPChatConversation.h"
#include "chat/KPChatMessagesViewController.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataDescriptor_ChatConversation)

const ClassInfo& KPDataDescriptor_ChatConversation::dataClass() const
{
    return KPChatConversation::staticClass();
}

String KPDataDescriptor_ChatConversation::textOfMessage(const KPChatMessage* message)
{
    if (!message)
        return {};
    // Text wins over a picture: the image's description is used only when the text is empty, and a
    // message with neither gives an empty string.
    String text = message->message();
    if (!text.isEmpty())
        return NSStringExtended::clippedString(text, 100);
    if (message->image())
        return message->image()->description();
    return {};
}

String KPDataDescriptor_ChatConversation::titleForData(const Value& value)
{
    auto* conversation = value.as<KPChatConversation>();
    if (!conversation)
        return KPDataDescriptor::titleForData(value);
    if (conversation->isEmpty())
        return "Empty Conversation";
    RefPtr<KPChatMessage> question = conversation->bestQuestion();
    // textOfMessage accepts null, so a conversation without a best question gets an empty title.
    return textOfMessage(question.get());
}

String KPDataDescriptor_ChatConversation::subTitleForData(const Value& value)
{
    auto* conversation = value.as<KPChatConversation>();
    if (!conversation || conversation->isEmpty())
        return {};
    RefPtr<KPChatMessage> answer = conversation->bestAnswer();
    return textOfMessage(answer.get());
}

RefPtr<Image> KPDataDescriptor_ChatConversation::thumbnailForData(const Value&)
{
    return KPBundleImage::named("chat-bubbles");
}

void KPDataDescriptor_ChatConversation::previewData(const Value& value, const String&, ViewController* parent)
{
    showData(value, parent, true);
}

void KPDataDescriptor_ChatConversation::editData(const Value& value, uint64_t index, ViewController* parent)
{
    // Kept because the table's finishing call does not carry an index; it must be set before the
    // table is shown.
    m_editedIndex = index;
    showData(value, parent, false);
}

void KPDataDescriptor_ChatConversation::showData(const Value& value, ViewController* parent, bool preview)
{
    auto* conversation = value.as<KPChatConversation>();
    if (!conversation)
        return;
    auto table = KPChatMessagesViewController::newInstance();
    table->setReadOnly(preview);
    // Only an edit sets the delegate, so closing a preview reports nothing.
    if (!preview)
        table->setDelegate(this);
    table->setToolbarHidden(true);
    table->setChatConversation(RefPtr<KPChatConversation>(conversation));
    table->setTitle("Chat Conversation");
    presentViewController(table, parent);
}

void KPDataDescriptor_ChatConversation::chatMessagesViewControllerFinished(KPChatMessagesViewController& table, bool dirty)
{
    // The conversation is taken from the table, not from the value that was opened, and an
    // unchanged one is reported too, with dirty false.
    reportEdited(Value(table.chatConversation()), m_editedIndex, dirty);
}
