/*
 * Holds the content and flags of one chat message and turns them into records, copies and
 * key-value properties. Text has two forms, a plain string or a list of variants with an index;
 * message(), clone() and store() use the list as soon as it has an entry, and addMessage() moves a
 * message from the first form to the second. Custom data is created on demand behind its own lock.
 * The other fields have no lock, so callers must keep concurrent changes to them apart.
 */
#include "chat/KPChatMessage.h"

#include "chat/KPChatConstants.h"
#include "crypto/Base64.h"
#include "image/Image.h"
#include "model/KPSerializer.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "services/KPUtils.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSDateExtended.h"
#include "utilities/NSStringExtended.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPChatMessage,
    b.property<&KPChatMessage::uid, &KPChatMessage::setUid>(PROP_CHAT_MESSAGE_UID);
    b.property<&KPChatMessage::contact, &KPChatMessage::setContact>(PROP_CHAT_MESSAGE_CONTACT);
    b.property<&KPChatMessage::date, &KPChatMessage::setDate>(PROP_CHAT_MESSAGE_DATE);
    b.property<&KPChatMessage::message, &KPChatMessage::setMessage>(PROP_CHAT_MESSAGE_MESSAGE);
    b.property<&KPChatMessage::messagesValue, &KPChatMessage::setMessagesValue>(PROP_CHAT_MESSAGE_MESSAGES, "@\"NSArray\"");
    b.property<&KPChatMessage::messageIndex, &KPChatMessage::setMessageIndex>(PROP_CHAT_MESSAGE_MESSAGE_INDEX);
    b.property<&KPChatMessage::imageValue, &KPChatMessage::setImageValue>(PROP_CHAT_MESSAGE_IMAGE, "@\"KPImageValueHolder\"");
    b.property<&KPChatMessage::imageAsBase64EncodedString, &KPChatMessage::setImageAsBase64EncodedString>(
        PROP_CHAT_MESSAGE_IMAGE_AS_BASE64_ENCODED_STRING);
    b.property<&KPChatMessage::liked, &KPChatMessage::setLiked>(PROP_CHAT_MESSAGE_LIKED);
    b.property<&KPChatMessage::draft, &KPChatMessage::setDraft>(PROP_CHAT_MESSAGE_DRAFT);
    b.property<&KPChatMessage::drafts, &KPChatMessage::setDrafts>("drafts");
    b.property<&KPChatMessage::unread, &KPChatMessage::setUnread>(PROP_CHAT_MESSAGE_UNREAD);
    b.property<&KPChatMessage::typing, &KPChatMessage::setTyping>(PROP_CHAT_MESSAGE_TYPING);
    b.property<&KPChatMessage::temporary, &KPChatMessage::setTemporary>(PROP_CHAT_MESSAGE_TEMPORARY);
    b.property<&KPChatMessage::type, &KPChatMessage::setType>(PROP_CHAT_MESSAGE_TYPE);
    b.property<&KPChatMessage::customData, &KPChatMessage::setCustomData>(PROP_CHAT_MESSAGE_CUSTOM_DATA, "@\"NSDictionary\"");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPSerializableProtocols::cloneable);
    b.conforms(KPValueHolderContainer::protocolName))
// clang-format on

KPChatMessage::KPChatMessage()
    : m_uid(KPUtils::nextUIDAsString())
    , m_date(Clock::now())
{
}

KPChatMessage::KPChatMessage(String message, String contact) : KPChatMessage()
{
    m_message = std::move(message);
    m_contact = std::move(contact);
}

KPChatMessage::KPChatMessage(RefPtr<KPImageValueHolder> image) : KPChatMessage()
{
    m_image = std::move(image);
}

KPChatMessage::~KPChatMessage() = default;

RefPtr<KPChatMessage> KPChatMessage::messageWithMessage(String message, String contact)
{
    return make<KPChatMessage>(std::move(message), std::move(contact));
}

RefPtr<KPChatMessage> KPChatMessage::messageWithImage(RefPtr<KPImageValueHolder> image)
{
    return make<KPChatMessage>(std::move(image));
}

String KPChatMessage::message() const
{
    if (m_messages && !m_messages->isEmpty()) {
        // The list has entries here, so a negative index falls back to 0; a variant that is no
        // string reads as a null text.
        Value variant = m_messages->at(static_cast<size_t>(std::max(0, m_messageIndex)));
        return variant.isString() ? variant.string() : String();
    }
    return m_message;
}

// With the plain text "A", adding "B" gives the variants ["A", "B"], index 1 and an empty plain
// text; adding "A" after that finds a match and leaves the index at 1. Without earlier text the
// new one becomes the sole variant, at index 0.
void KPChatMessage::addMessage(const String& text)
{
    if (m_messages) {
        for (const auto& variant : *m_messages) {
            if (variant.isString() && variant.string() == text)
                return;
        }
    }
    if (!m_message.isEmpty()) {
        m_messages = Array::create({ Value(m_message) });
        m_message = String();
    }
    if (!m_messages)
        m_messages = Array::create();
    m_messages->append(Value(text));
    m_messageIndex = static_cast<int32_t>(m_messages->count() - 1);
}

RefPtr<Array> KPChatMessage::messages() const
{
    return m_messages ? m_messages->copy() : nullptr;
}

void KPChatMessage::setMessages(const Array* messages)
{
    m_messages = messages ? messages->mutableCopy() : nullptr;
}

Value KPChatMessage::messagesValue() const
{
    return Value(messages());
}

void KPChatMessage::setMessagesValue(const Value& value)
{
    setMessages(value.asArray());
}

size_t KPChatMessage::variantCount() const
{
    return m_messages ? m_messages->count() : 0;
}

void KPChatMessage::setMessageIndex(int32_t index)
{
    // Signed arithmetic gives -1 for an empty list instead of wrapping. With three variants last
    // is 2, so index 3 raises; without variants the upper check is skipped and 3 is accepted, so
    // an index can be set ahead of its list.
    int64_t last = static_cast<int64_t>(variantCount()) - 1;
    if (index < 0 || (variantCount() && index > last)) {
        throw Exception("MessageIndexOutOfBounds",
            format("Message index: %@ out of bounds: [0, %@]", { Value(index), Value(last) }));
    }
    m_messageIndex = index;
}

Value KPChatMessage::imageValue() const
{
    return Value(m_image);
}

void KPChatMessage::setImageValue(const Value& value)
{
    // A list is reduced to its first element before the type tests, so both input forms share
    // them.
    Value element = value;
    if (Array* list = value.asArray())
        element = list->first();
    if (auto* holder = element.as<KPImageValueHolder>()) {
        m_image = RefPtr<KPImageValueHolder>(holder);
        return;
    }
    if (auto* picture = element.as<Image>()) {
        m_image = KPImageValueHolder::holderWithImage(RefPtr<Image>(picture));
        return;
    }
    m_image = nullptr;
}

String KPChatMessage::imageAsBase64EncodedString() const
{
    RefPtr<Image> picture = m_image ? m_image->image() : nullptr;
    if (!picture)
        return {};
    RefPtr<Data> jpeg = KPImageValueHolder::imageData(*picture, nullptr, nullptr, nullptr, 0);
    if (!jpeg)
        return {};
    return String::fromUTF8(Base64::encode(jpeg->span()));
}

// The holder is replaced in the last step, after decoding and picture creation have both worked,
// so a failure on the way keeps the old picture. An Exception raised here is logged and does not
// reach the caller.
void KPChatMessage::setImageAsBase64EncodedString(const String& text)
{
    if (text.isEmpty())
        return;
    try {
        auto bytes = Base64::decode(text.view());
        if (!bytes) {
            Log::write("Exception occurred: %@, %@", { Value(String("The picture text is no Base64")), Value() });
            return;
        }
        RefPtr<Image> picture = UIImageExtended::imageWithValue(Value(Data::create(std::move(*bytes))));
        if (!picture) {
            Log::write("Exception occurred: %@, %@", { Value(String("The picture text holds no picture")), Value() });
            return;
        }
        m_image = KPImageValueHolder::holderWithImage(picture);
    } catch (const Exception& exception) {
        Log::exception(exception);
    }
}

// Clearing draft leaves drafts alone. Code that sets both must set draft first, as clone() does.
void KPChatMessage::setDraft(bool draft)
{
    m_draft = draft;
    if (draft)
        m_drafts = false;
}

RefPtr<Dictionary> KPChatMessage::customData() const
{
    // Reading can create the dictionary, hence a lock in a const method: two first readers get the
    // same one. It covers the pointer, not later changes to the entries of the shared dictionary.
    std::lock_guard lock(m_customDataLock);
    if (!m_customData)
        m_customData = Dictionary::create();
    return m_customData;
}

void KPChatMessage::setCustomData(RefPtr<Dictionary> data)
{
    std::lock_guard lock(m_customDataLock);
    // A mutable dictionary is kept as it is, so the caller's later changes show here; an immutable
    // one is copied so that readers of customData() can add entries. After null the next read
    // starts with an empty dictionary.
    m_customData = data ? (data->isMutable() ? data : data->mutableCopy()) : nullptr;
}

bool KPChatMessage::hasCustomData() const
{
    std::lock_guard lock(m_customDataLock);
    return m_customData && !m_customData->isEmpty();
}

bool KPChatMessage::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (&other.classInfo() != &classInfo())
        return false;
    return static_cast<const KPChatMessage&>(other).m_uid == m_uid;
}

String KPChatMessage::description() const
{
    String author = m_contact.isEmpty() ? String("Me") : m_contact;
    String date = NSDateExtended::descriptionWithFormat(m_date, "%s,s");
    StringBuilder parts;
    if (m_image)
        parts.append(m_image->description());
    String text = message();
    if (!text.isEmpty()) {
        if (!parts.isEmpty())
            parts.append(", ");
        parts.append(NSStringExtended::clippedString(text));
    }
    return format("%@, %@: %@", { author, date, parts.toString() });
}

RefPtr<Object> KPChatMessage::clone() const
{
    // The new object starts with a fresh uid and date, both overwritten so that the clone equals
    // its source. The picture holder is shared, while custom data and variants get their own
    // containers.
    auto copy = make<KPChatMessage>();
    copy->m_uid = m_uid;
    copy->m_contact = m_contact;
    copy->m_date = m_date;
    copy->m_liked = m_liked;
    // The setter runs before drafts is copied, because a true draft resets drafts in the copy.
    copy->setDraft(m_draft);
    copy->m_drafts = m_drafts;
    copy->m_type = m_type;
    copy->m_unread = m_unread;
    copy->m_typing = m_typing;
    copy->m_temporary = m_temporary;
    copy->m_image = m_image;
    {
        // Guards the source's dictionary; the copy is not yet visible to another thread and needs
        // no lock.
        std::lock_guard lock(m_customDataLock);
        copy->m_customData = m_customData ? m_customData->mutableCopy() : nullptr;
    }
    if (m_messages && !m_messages->isEmpty()) {
        copy->m_messageIndex = m_messageIndex;
        copy->m_messages = m_messages->mutableCopy();
    } else {
        copy->m_message = m_message;
    }
    return copy;
}

RefPtr<Dictionary> KPChatMessage::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set(PROP_CHAT_MESSAGE_CONTACT, ValueTraits<String>::toValue(m_contact));
    record->set(PROP_CHAT_MESSAGE_UID, ValueTraits<String>::toValue(m_uid));
    record->set(PROP_CHAT_MESSAGE_DATE, KPSerializer::objectForDateValue(Value(m_date)));
    record->set(PROP_CHAT_MESSAGE_LIKED, Value(m_liked));
    record->set(PROP_CHAT_MESSAGE_DRAFT, Value(m_draft));
    record->set(PROP_CHAT_MESSAGE_TYPING, Value(m_typing));
    record->set(PROP_CHAT_MESSAGE_TEMPORARY, Value(m_temporary));
    record->set(PROP_CHAT_MESSAGE_TYPE, Value(m_type));
    // A message without custom data stores an empty dictionary, made by this call. customData()
    // takes the non-recursive lock itself, so store() must not hold it here.
    record->set(PROP_CHAT_MESSAGE_CUSTOM_DATA, Value(customData()));
    if (m_messages && !m_messages->isEmpty()) {
        record->set(PROP_CHAT_MESSAGE_MESSAGE_INDEX, Value(m_messageIndex));
        // The copy keeps the record unchanged when addMessage() later extends the list.
        record->set(PROP_CHAT_MESSAGE_MESSAGES, Value(m_messages->copy()));
    } else {
        record->set(PROP_CHAT_MESSAGE_MESSAGE, ValueTraits<String>::toValue(m_message));
    }
    if (m_image) {
        // The context picks the form of the picture: Base64 text when it is a dictionary with a
        // true number under this key, otherwise the serialized holder. A missing context or a flag
        // that is a string gives the holder.
        auto* options = context.asDictionary();
        Value base64 = options ? options->get("storeTipBase64Images") : Value();
        if (base64.isNumber() && base64.boolValue())
            record->set(PROP_CHAT_MESSAGE_IMAGE_AS_BASE64_ENCODED_STRING, ValueTraits<String>::toValue(imageAsBase64EncodedString()));
        else
            record->set(PROP_CHAT_MESSAGE_IMAGE, KPSerializer().serialize(Value(m_image), context));
    }
    return record;
}

RefPtr<Array> KPChatMessage::valueHolders() const
{
    // Null, not an empty list, stands for no picture, so callers must check before iterating.
    return m_image ? Array::create({ Value(m_image) }) : nullptr;
}
