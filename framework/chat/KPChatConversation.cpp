/*
 * Keeps a conversation's message list, reports its changes to a delegate, and converts it to and
 * from the exchange forms. The add, update and remove operations alter the list first and call the
 * delegate afterwards, whereas construction, setMessagesValue and pasting fill it silently.
 * Copying puts the record from store and the text from asString on the pasteboard; paste looks for
 * the record first and otherwise hands the text to parseMessages. Writer and reader of each form
 * depend on the same keys, marker and date pattern, so they have to change together. The lock
 * covers only the custom data reference, not the message list.
 */
#include "chat/KPChatConversation.h"

#include "chat/KPChatConstants.h"
#include "crypto/UUID.h"
#include "model/KPJSONSerializer.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "serialization/JSONReader.h"
#include "services/KPUtils.h"
#include "time/Calendar.h"
#include "time/DateFormatter.h"
#include "ui/Pasteboard.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/NSStringExtended.h"
#include <set>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPChatConversation,
    b.property<&KPChatConversation::messagesValue, &KPChatConversation::setMessagesValue>(PROP_CHAT_CONVERSATION_MESSAGES, "@\"NSArray\"");
    b.property<&KPChatConversation::uid, &KPChatConversation::setUid>(PROP_CHAT_CONVERSATION_UID);
    b.property<&KPChatConversation::draftMessage, &KPChatConversation::setDraftMessage>("draftMessage");
    b.property<&KPChatConversation::customData, &KPChatConversation::setCustomData>(PROP_CHAT_CONVERSATION_CUSTOM_DATA, "@\"NSDictionary\"");
    b.property<&KPChatConversation::startDate>("startDate", "@\"NSDate\"");
    b.property<&KPChatConversation::endDate>("endDate", "@\"NSDate\"");
    b.property<&KPChatConversation::tokenCount>("tokenCount");
    b.property<&KPChatConversation::bestQuestion>("bestQuestion");
    b.property<&KPChatConversation::bestAnswer>("bestAnswer");
    b.property<&KPChatConversation::lastImageMessage>("lastImageMessage");
    b.property<&KPChatConversation::asStringValue>("asString", "@\"NSString\"");
    b.property<&KPChatConversation::asJSON>("asJSON");
    b.conforms(KPSerializableProtocols::serializable);
    b.conforms(KPSerializableProtocols::cloneable);
    b.conforms(KPValueHolderContainer::protocolName))
// clang-format on

KPChatConversation::KPChatConversation()
    : m_messages(Array::create())
    , m_uid(KPUtils::nextUIDAsString())
{
}

// Null messages are skipped, so the list starts without gaps. The custom data is copied, so keys
// the caller later sets in its own dictionary do not appear here.
KPChatConversation::KPChatConversation(std::vector<RefPtr<KPChatMessage>> messages, const Dictionary* customData)
    : KPChatConversation()
{
    for (auto& message : messages) {
        if (message)
            m_messages->append(Value(std::move(message)));
    }
    if (customData)
        m_customData = customData->mutableCopy();
}

KPChatConversation::~KPChatConversation() = default;

RefPtr<KPChatConversation> KPChatConversation::conversationWithMessages(
    std::vector<RefPtr<KPChatMessage>> messages, const Dictionary* customData)
{
    return make<KPChatConversation>(std::move(messages), customData);
}

RefPtr<Dictionary> KPChatConversation::customData() const
{
    // A const reader may create the dictionary here, so the lock keeps two threads from each
    // making one. It guards the reference only: callers receive the shared dictionary itself, and
    // their changes to it are made outside the lock.
    std::lock_guard lock(m_customDataLock);
    if (!m_customData)
        m_customData = Dictionary::create();
    return m_customData;
}

void KPChatConversation::setCustomData(RefPtr<Dictionary> data)
{
    std::lock_guard lock(m_customDataLock);
    // A mutable dictionary is taken over as it is and stays shared with the caller, while an
    // immutable one is copied so that it can be changed later. After null, the next call of
    // customData makes an empty one.
    m_customData = data ? (data->isMutable() ? data : data->mutableCopy()) : nullptr;
}

// Elements that are not messages are dropped, and a value that is not an array gives an empty
// list. A new array takes the place of the old one, so whoever still holds the old array keeps the
// old messages.
void KPChatConversation::setMessagesValue(const Value& value)
{
    auto list = Array::create();
    if (Array* given = value.asArray()) {
        for (const auto& element : *given) {
            if (element.as<KPChatMessage>())
                list->append(element);
        }
    }
    m_messages = list;
}

RefPtr<KPChatMessage> KPChatConversation::messageAtIndex(size_t index) const
{
    return RefPtr<KPChatMessage>(m_messages->at(index).as<KPChatMessage>());
}

// Gives a separate vector of references, so a caller can go through it while the conversation's
// own list changes.
std::vector<RefPtr<KPChatMessage>> KPChatConversation::messageList() const
{
    std::vector<RefPtr<KPChatMessage>> list;
    list.reserve(m_messages->count());
    for (const auto& element : *m_messages) {
        if (auto* message = element.as<KPChatMessage>())
            list.emplace_back(message);
    }
    return list;
}

// The index counts places in the stored array, so it fits updateMessage and messageAtIndex
// directly. The same object matches at once, before isEqual is asked.
int64_t KPChatConversation::indexOfMessage(const KPChatMessage& message) const
{
    const auto& items = m_messages->items();
    for (size_t index = 0; index < items.size(); ++index) {
        auto* element = items[index].as<KPChatMessage>();
        if (element && (element == &message || element->isEqual(message)))
            return static_cast<int64_t>(index);
    }
    return -1;
}

// The raw pointer is used only while the weak reference beside it still finds its object. Every
// notification goes through here, so a delegate that has been destroyed counts as none.
KPChatConversationDelegate* KPChatConversation::delegate() const
{
    if (!m_delegate || m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void KPChatConversation::setDelegate(KPChatConversationDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<Object*>(delegate);
    // A delegate that is not an Object cannot be watched for its end, so it is refused and the
    // conversation has no delegate.
    if (delegate && m_delegateObject.isNull())
        m_delegate = nullptr;
}

void KPChatConversation::addMessage(const RefPtr<KPChatMessage>& message)
{
    if (!message)
        return;
    m_messages->append(Value(message));
    if (auto* told = delegate())
        told->chatConversationMessageAdded(*this, *message);
}

void KPChatConversation::addMessages(const std::vector<RefPtr<KPChatMessage>>& messages)
{
    // The delegate gets the messages really appended, without the nulls. It is called even when
    // that leaves an empty list.
    std::vector<RefPtr<KPChatMessage>> added;
    for (const auto& message : messages) {
        if (!message)
            continue;
        m_messages->append(Value(message));
        added.push_back(message);
    }
    if (auto* told = delegate())
        told->chatConversationMessagesAdded(*this, added);
}

void KPChatConversation::updateMessage(const RefPtr<KPChatMessage>& message, size_t index)
{
    // A null message or a position past the end changes nothing and tells nothing.
    if (!message || index >= m_messages->count())
        return;
    m_messages->replace(index, Value(message));
    if (auto* told = delegate())
        told->chatConversationMessageUpdated(*this, *message, index);
}

// Pairs messages with indices up to the end of the shorter list, so three messages with two
// indices give two pairs. Pairs with a null message or a position past the end are skipped, and
// the two lists handed to the delegate stay in step.
void KPChatConversation::updateMessages(const std::vector<RefPtr<KPChatMessage>>& messages, const std::vector<size_t>& indices)
{
    std::vector<RefPtr<KPChatMessage>> updated;
    std::vector<size_t> positions;
    for (size_t at = 0; at < messages.size() && at < indices.size(); ++at) {
        if (!messages[at] || indices[at] >= m_messages->count())
            continue;
        m_messages->replace(indices[at], Value(messages[at]));
        updated.push_back(messages[at]);
        positions.push_back(indices[at]);
    }
    if (auto* told = delegate())
        told->chatConversationMessagesUpdated(*this, updated, positions);
}

// The const is cast away only to hold a counted reference for the call; removeMessages reads
// nothing but the uid.
void KPChatConversation::removeMessage(const KPChatMessage& message)
{
    removeMessages({ RefPtr<KPChatMessage>(const_cast<KPChatMessage*>(&message)) });
}

// Rows are matched by uid and not by object, so a clone of a message removes the original, and one
// uid can remove several rows.
void KPChatConversation::removeMessages(const std::vector<RefPtr<KPChatMessage>>& messages)
{
    std::set<std::u16string> uids;
    for (const auto& message : messages) {
        if (message)
            uids.insert(message->uid().toU16());
    }
    // Every row that goes, with the position it had, so that a table deletes exactly those rows.
    std::vector<RefPtr<KPChatMessage>> removed;
    std::vector<size_t> positions;
    auto kept = Array::create();
    const auto& items = m_messages->items();
    for (size_t index = 0; index < items.size(); ++index) {
        auto* element = items[index].as<KPChatMessage>();
        // Besides the uid, the element must be of exactly the class KPChatMessage; an instance of
        // a subclass would stay.
        if (element && uids.contains(element->uid().toU16()) && &element->classInfo() == &KPChatMessage::staticClass()) {
            removed.emplace_back(element);
            // Positions are those before the removal: taking B and D out of A, B, C, D reports 1
            // and 3, not 1 and 2.
            positions.push_back(index);
            continue;
        }
        kept->append(items[index]);
    }
    if (removed.empty())
        return;
    // The same array is emptied and refilled, so holders of messages() see the change. This has to
    // wait until the loop is over, because the loop reads this array's items.
    m_messages->removeAll();
    m_messages->appendAll(*kept);
    auto* told = delegate();
    if (!told)
        return;
    if (removed.size() == 1)
        told->chatConversationMessageRemoved(*this, *removed.front(), positions.front());
    else
        told->chatConversationMessagesRemoved(*this, removed, positions);
}

// Goes through removeMessages, so the delegate hears of all the rows in one call, and an empty
// conversation tells nothing.
void KPChatConversation::clear()
{
    removeMessages(messageList());
}

std::vector<RefPtr<KPChatMessage>> KPChatConversation::addMessagesFromString(const String& text)
{
    auto parsed = parseMessages(text);
    // addMessages would call the delegate even with an empty list, so text without messages is
    // stopped here. The messages returned are the same objects that were added.
    if (!parsed.empty())
        addMessages(parsed);
    return parsed;
}

Value KPChatConversation::startDate() const
{
    RefPtr<KPChatMessage> first = messageAtIndex(0);
    return first ? Value(first->date()) : Value();
}

Value KPChatConversation::endDate() const
{
    // The empty case is tested first because count() is unsigned, and 0 - 1 would wrap round to
    // the largest index.
    RefPtr<KPChatMessage> last = m_messages->isEmpty() ? nullptr : messageAtIndex(m_messages->count() - 1);
    return last ? Value(last->date()) : Value();
}

// An estimate of one token for four units of text length, rounded down for each message: lengths
// 10 and 7 give 2 + 1 = 3, though their sum of 17 would give 4. A text shorter than four adds
// nothing.
uint32_t KPChatConversation::tokenCount() const
{
    uint32_t count = 0;
    for (const auto& element : *m_messages) {
        if (auto* message = element.as<KPChatMessage>())
            count += static_cast<uint32_t>(message->message().length() / 4);
    }
    return count;
}

// The latest liked message from the person wins; without one the fallback is the person's first
// message, not the last. description builds its summary from this choice.
RefPtr<KPChatMessage> KPChatConversation::bestQuestion() const
{
    auto list = messageList();
    for (auto message = list.rbegin(); message != list.rend(); ++message) {
        if ((*message)->isFromMe() && (*message)->liked())
            return *message;
    }
    for (const auto& message : list) {
        if (message->isFromMe())
            return message;
    }
    return nullptr;
}

// As with the question, the latest liked message wins, but here the fallback is the latest answer.
RefPtr<KPChatMessage> KPChatConversation::bestAnswer() const
{
    auto list = messageList();
    for (auto message = list.rbegin(); message != list.rend(); ++message) {
        if (!(*message)->isFromMe() && (*message)->liked())
            return *message;
    }
    for (auto message = list.rbegin(); message != list.rend(); ++message) {
        if (!(*message)->isFromMe())
            return *message;
    }
    return nullptr;
}

RefPtr<KPChatMessage> KPChatConversation::lastImageMessage() const
{
    auto list = messageList();
    for (auto message = list.rbegin(); message != list.rend(); ++message) {
        if ((*message)->image())
            return *message;
    }
    return nullptr;
}

namespace {

// The fixed POSIX locale keeps the person's own language and clock settings from altering how
// these patterns are written or read.
DateFormatter fixedPatternFormatter(const char* pattern)
{
    DateFormatter formatter;
    formatter.setLocaleIdentifier("en_US_POSIX");
    formatter.setDateFormat(pattern);
    return formatter;
}

// This form stops at minutes, so a message sent at 21:30:45 reads back from the text as 21:30.
constexpr const char* textFormPattern = "yyyy-MM-dd HH:mm";
constexpr const char* jsonFormPattern = "dd-MM-yyyy HH:mm:ss";

} // namespace

String KPChatConversation::textFormDate(Date date)
{
    return fixedPatternFormatter(textFormPattern).string(date);
}

// Tries the strictest forms first and stops at the first that fits, so a looser form is asked only
// when the ones before it failed. With no result, parseMessages leaves the date the new message
// already has.
std::optional<Date> KPChatConversation::dateForTextFormHeader(const String& text)
{
    String part = NSStringExtended::trim(text);
    // The form this chat writes, then the forms with seconds, then the current locale's short styles
    // (texts of other programs), then a time of day alone, which means today.
    for (const char* pattern : { textFormPattern, "yyyy-MM-dd HH:mm:ss" }) {
        if (auto date = fixedPatternFormatter(pattern).date(part))
            return date;
    }
    // The locale's own forms put a narrow no-break space before "AM" and "PM"; people and other
    // programs write a plain one. Both are read.
    std::vector<String> spellings { part, part.replaceAll(u"\u202F", u" ").replaceAll(u"\u00A0", u" ") };
    // For "9:05 PM" typed with a plain space, this adds a third spelling with the narrow space
    // before "PM". Only the last space is changed, so one between date and time stays as it was.
    if (size_t blank = spellings[1].view().rfind(u' '); blank != std::u16string_view::npos)
        spellings.push_back(spellings[1].substring(0, blank) + String(u"\u202F") + spellings[1].substring(blank + 1));
    DateFormatter styled;
    styled.setDateStyle(DateFormatter::Style::Short);
    styled.setTimeStyle(DateFormatter::Style::Short);
    for (const auto& spelling : spellings) {
        if (auto date = styled.date(spelling))
            return date;
    }
    // Without a date style the same formatter accepts a time alone; its day means nothing, so only
    // the clock fields are used below.
    styled.setDateStyle(DateFormatter::Style::None);
    std::optional<Date> time;
    for (const auto& spelling : spellings) {
        if ((time = styled.date(spelling)))
            break;
    }
    if (!time)
        return std::nullopt;
    RefPtr<Calendar> calendar = Calendar::current();
    DateComponents clock = calendar->components(*time);
    // Today's date receives the clock fields that were read: at 17:40 on 12 March, "9:05 AM" gives
    // 12 March, 09:05. A time later than now still means today, not yesterday.
    DateComponents today = calendar->components(Clock::now());
    today.hour = clock.hour;
    today.minute = clock.minute;
    today.second = clock.second;
    // The weekday and week fields still describe the present moment; clearing them keeps them out
    // of the making of the date.
    today.weekday = DateComponents::undefined;
    today.weekdayOrdinal = DateComponents::undefined;
    today.weekOfMonth = DateComponents::undefined;
    return calendar->dateFromComponents(today);
}

// A message "hi" from Anna becomes three lines: the marker followed by " Anna, 2024-03-12 09:05",
// then "hi", then the bare marker. The closing marker has no line end of its own, so the loop puts
// one before each later message.
String KPChatConversation::asString(const std::vector<RefPtr<KPChatMessage>>& messages)
{
    StringBuilder text;
    for (const auto& message : messages) {
        if (!text.isEmpty())
            text.append(u'\n');
        text.append(textMarker);
        // "Me" stands for an empty contact, and parseMessages turns it back by leaving the contact
        // unset.
        text.append(format(" %@, %@\n", { message->contact().isEmpty() ? String("Me") : message->contact(), textFormDate(message->date()) }));
        String body = message->message();
        if (!body.isEmpty())
            text.append(body);
        if (message->image())
            text.append(message->image()->description());
        text.append(u'\n');
        text.append(textMarker);
    }
    return text.toString();
}

String KPChatConversation::asString() const
{
    return asString(messageList());
}

Value KPChatConversation::asStringValue() const
{
    return Value(asString());
}

// Reads line by line in two states, outside and inside a message. Outside, lines that do not start
// with the marker are skipped, so other text may surround the messages; inside, each line belongs
// to the body until a line that is exactly the marker.
std::vector<RefPtr<KPChatMessage>> KPChatConversation::parseMessages(const String& text)
{
    std::vector<RefPtr<KPChatMessage>> parsed;
    if (text.isEmpty())
        return parsed;
    const String marker(textMarker);
    bool inside = false;
    RefPtr<KPChatMessage> reading;
    StringBuilder buffer;
    auto units = text.view();
    size_t start = 0;
    while (start <= units.size()) {
        // Lines end at LF, CR, CR LF and the other line terminators.
        size_t end = start;
        while (end < units.size() && units[end] != u'\n' && units[end] != u'\r' && units[end] != 0x2028 && units[end] != 0x2029
            && units[end] != 0x85 && units[end] != 0x0B && units[end] != 0x0C)
            ++end;
        String line(units.substr(start, end - start));
        size_t next = end + 1;
        // CR LF counts as one line end; otherwise the LF would give an extra empty line in the
        // body.
        if (end < units.size() && units[end] == u'\r' && end + 1 < units.size() && units[end + 1] == u'\n')
            ++next;
        bool lastLine = end >= units.size();
        if (!inside) {
            // A line that merely starts with the marker opens a message, as the header follows on
            // the same line. A bare marker opens one too, with neither author nor date read.
            if (line.startsWith(marker)) {
                reading = make<KPChatMessage>();
                inside = true;
                buffer = StringBuilder();
                String header = NSStringExtended::trimSpacesAndTabs(line.substring(marker.length()));
                // Only the first comma parts author from date, so a date with a comma of its own,
                // as in "Me, 3/12/24, 9:05 PM", arrives whole.
                int32_t comma = header.find(u',');
                if (comma >= 0) {
                    String author = NSStringExtended::trimSpacesAndTabs(header.substring(0, size_t(comma)));
                    if (!author.equalsIgnoringCase("Me"))
                        reading->setContact(author);
                    if (auto date = dateForTextFormHeader(header.substring(size_t(comma) + 1)))
                        reading->setDate(*date);
                }
            }
        } else if (line == marker) {
            reading->setMessage(buffer.toString());
            buffer = StringBuilder();
            parsed.push_back(reading);
            reading = nullptr;
            inside = false;
        } else {
            // Line ends inside the body become LF. Nothing is added while the buffer is empty, so
            // blank lines at the start vanish and later ones stay: "", "a", "", "b" gives "a", a
            // blank line and "b".
            if (!buffer.isEmpty())
                buffer.append(u'\n');
            buffer.append(line);
        }
        if (lastLine)
            break;
        start = next;
    }
    return parsed;
}

// Contact and liked are written only when they say something, so a reader has to take a missing
// contact as empty and a missing liked as false.
String KPChatConversation::asJSON() const
{
    try {
        DateFormatter formatter = fixedPatternFormatter(jsonFormPattern);
        auto list = Array::create();
        for (const auto& message : messageList()) {
            auto entry = Dictionary::create();
            if (!message->contact().isEmpty())
                entry->set("contact", Value(message->contact()));
            entry->set("date", Value(formatter.string(message->date())));
            if (message->liked())
                entry->set("liked", Value(true));
            String text = message->message();
            // Tests for null and not for empty, so an empty text is still written as "message".
            if (!text.isNull())
                entry->set("message", Value(text));
            list->append(Value(entry));
        }
        auto graph = Dictionary::create({ { Value("messages"), Value(list) } });
        String json = KPJSONSerializer().serializeToString(Value(graph), true);
        return json.isNull() ? String() : json;
    } catch (const Exception& exception) {
        Log::exception(exception);
        return {};
    }
}

// Puts two items on the pasteboard, the record under its own type and the text for other programs.
// When the record cannot be made, the text goes alone.
void KPChatConversation::copy(const KPChatConversation& conversation)
{
    // Travels through the serializer into store and on to the messages, asking for the pictures
    // inside the record, since a paste reads them from there alone.
    auto context = Dictionary::create({ { Value("storeTipBase64Images"), Value(true) } });
    RefPtr<Data> record = KPJSONSerializer().serializeToNSData(Value(RefPtr<KPChatConversation>(const_cast<KPChatConversation*>(&conversation))), false, Value(context));
    std::vector<RefPtr<Dictionary>> items;
    if (record)
        items.push_back(Dictionary::create({ { Value(pasteboardType), Value(record) } }));
    items.push_back(Dictionary::create({ { Value("public.utf8-plain-text"), Value(Data::create(conversation.asString().utf8())) } }));
    Pasteboard::generalPasteboard()->setItems(items);
}

namespace {

// A copied picture may be large, but not without bound: the pasteboard is outside input.
constexpr size_t maximumPastedPictureText = 32 * 1024 * 1024;

// A missing key or a value of another type gives a null string, so the callers need no type check
// of their own.
String plainText(const Dictionary& record, const char* key)
{
    Value value = record.get(Value(key));
    return value.isString() ? value.string() : String();
}

// Only a number can set a flag; the string "true" reads as false.
bool plainFlag(const Dictionary& record, const char* key)
{
    Value value = record.get(Value(key));
    return value.isNumber() && value.boolValue();
}

// Returns null for anything but a dictionary, and for a dictionary with a "$class$" key, which
// marks a stored object and not free data.
RefPtr<Dictionary> plainDataCopy(const Value& value)
{
    auto* dictionary = value.asDictionary();
    if (!dictionary || dictionary->contains(Value("$class$")))
        return nullptr;
    return dictionary->mutableCopy();
}

// A well-formed uid is kept, so a pasted conversation is equal to the one it was copied from. Any
// other text is replaced, so the result still has an identity.
String identityOrNew(const String& uid)
{
    return UUID::isUUIDShaped(uid) ? uid : KPUtils::nextUIDAsString();
}

// Only the members a message record of the copy holds, read as plain data: no class chosen by the
// record, no picture file named by it.
RefPtr<KPChatMessage> messageFromCopiedRecord(const Value& value)
{
    auto* record = value.asDictionary();
    if (!record || plainText(*record, "$class$") != "KPChatMessage")
        return nullptr;
    auto message = make<KPChatMessage>();
    message->setUid(identityOrNew(plainText(*record, PROP_CHAT_MESSAGE_UID)));
    message->setContact(plainText(*record, PROP_CHAT_MESSAGE_CONTACT));
    Value date = KPSerializer::valueForString(plainText(*record, PROP_CHAT_MESSAGE_DATE));
    // Without a readable date the message keeps the one it was made with.
    if (date.isDate())
        message->setDate(date.date());
    message->setLiked(plainFlag(*record, PROP_CHAT_MESSAGE_LIKED));
    message->setDraft(plainFlag(*record, PROP_CHAT_MESSAGE_DRAFT));
    message->setTyping(plainFlag(*record, PROP_CHAT_MESSAGE_TYPING));
    message->setTemporary(plainFlag(*record, PROP_CHAT_MESSAGE_TEMPORARY));
    // A number outside the known types moves to the nearest end of the range, and a value that is
    // not a number leaves the type as it was.
    if (Value type = record->get(Value(PROP_CHAT_MESSAGE_TYPE)); type.isNumber())
        message->setType(std::clamp<int64_t>(type.longLongValue(), KPChatMessage::Message, KPChatMessage::FunctionResult));
    message->setCustomData(plainDataCopy(record->get(Value(PROP_CHAT_MESSAGE_CUSTOM_DATA))));
    if (auto* variants = record->get(Value(PROP_CHAT_MESSAGE_MESSAGES)).asArray()) {
        auto texts = Array::create();
        for (const auto& variant : *variants) {
            if (variant.isString())
                texts->append(variant);
        }
        // An empty list has to be ruled out here, because count - 1 would be -1 and the clamp's
        // upper bound would fall below its lower one.
        if (!texts->isEmpty()) {
            message->setMessages(texts.get());
            Value index = record->get(Value(PROP_CHAT_MESSAGE_MESSAGE_INDEX));
            int64_t shown = index.isNumber() ? index.longLongValue() : 0;
            // The bound is the number of strings kept, not the number in the record: with three
            // texts, 7 becomes 2 and -1 becomes 0.
            message->setMessageIndex(static_cast<int32_t>(std::clamp<int64_t>(shown, 0, int64_t(texts->count()) - 1)));
        }
    } else {
        message->setMessage(plainText(*record, PROP_CHAT_MESSAGE_MESSAGE));
    }
    String picture = plainText(*record, PROP_CHAT_MESSAGE_IMAGE_AS_BASE64_ENCODED_STRING);
    // The limit counts Base64 text, where four characters carry three bytes, so 32 MiB of text is
    // a picture of about 24 MiB. A longer one is left out, and the message is kept without it.
    if (!picture.isEmpty() && picture.length() <= maximumPastedPictureText)
        message->setImageAsBase64EncodedString(picture);
    return message;
}

} // namespace

// Bytes that do not parse to a conversation record give null, while a bad element in its message
// list is merely skipped. Messages are appended directly, as the new conversation has no delegate
// to tell.
RefPtr<KPChatConversation> KPChatConversation::conversationFromCopiedRecord(const Data& bytes)
{
    SerializationError error;
    Value parsed = JSONReader::read(bytes, &error);
    auto* record = parsed.asDictionary();
    if (!record || plainText(*record, "$class$") != "KPChatConversation")
        return nullptr;
    auto conversation = make<KPChatConversation>();
    conversation->setUid(identityOrNew(plainText(*record, PROP_CHAT_CONVERSATION_UID)));
    conversation->setCustomData(plainDataCopy(record->get(Value(PROP_CHAT_CONVERSATION_CUSTOM_DATA))));
    if (auto* messages = record->get(Value(PROP_CHAT_CONVERSATION_MESSAGES)).asArray()) {
        for (const auto& element : *messages) {
            if (RefPtr<KPChatMessage> message = messageFromCopiedRecord(element))
                conversation->m_messages->append(Value(message));
        }
    }
    return conversation;
}

RefPtr<KPChatConversation> KPChatConversation::paste()
{
    try {
        RefPtr<Pasteboard> pasteboard = Pasteboard::generalPasteboard();
        // A record on the pasteboard decides the result: if it cannot be read, the answer is null
        // and the text is not tried.
        if (RefPtr<Data> record = pasteboard->dataForType(pasteboardType))
            return conversationFromCopiedRecord(*record);
        String text = pasteboard->string();
        if (text.isEmpty())
            return nullptr;
        auto messages = parseMessages(text);
        // Text without any message gives null, not an empty conversation.
        return messages.empty() ? nullptr : conversationWithMessages(std::move(messages));
    } catch (const Exception& exception) {
        Log::exception(exception);
        return nullptr;
    }
}

// Two conversations without a uid are equal only if they are the same object. The uid also feeds
// hash, so it must not change while the conversation is in a hashed collection.
bool KPChatConversation::isEqual(const Object& other) const
{
    if (&other == this)
        return true;
    if (&other.classInfo() != &classInfo())
        return false;
    const String& theirs = static_cast<const KPChatConversation&>(other).m_uid;
    return !m_uid.isNull() && !theirs.isNull() && theirs == m_uid;
}

String KPChatConversation::description() const
{
    RefPtr<KPChatMessage> question = bestQuestion();
    return format("Chat Conversation (%@ messages)%@", { Value(int64_t(count())),
        question ? Value(format(": %@", { NSStringExtended::clippedString(question->message()) })) : Value(String::empty()) });
}

// The copy has the same uid and so is equal to the original, but its messages are clones that can
// change on their own. The delegate is not carried over.
RefPtr<Object> KPChatConversation::clone() const
{
    auto copy = make<KPChatConversation>();
    // If the original has no uid, the copy keeps the new one its constructor made.
    if (!m_uid.isNull())
        copy->m_uid = m_uid;
    for (const auto& element : *m_messages) {
        if (auto* message = element.as<KPChatMessage>())
            copy->m_messages->append(Value(message->clone()));
    }
    copy->m_draftMessage = m_draftMessage;
    // Only the original is locked, since nobody else can reach the copy yet.
    std::lock_guard lock(m_customDataLock);
    copy->m_customData = m_customData ? m_customData->mutableCopy() : nullptr;
    return copy;
}

// The keys written here are the ones conversationFromCopiedRecord reads. The draft message is not
// among them, so it survives clone but not storing. customData() creates an empty dictionary when
// there is none, so that key holds a dictionary in every record.
RefPtr<Dictionary> KPChatConversation::store(const Value& context) const
{
    auto record = Dictionary::create();
    record->set("$class$", className());
    record->set(PROP_CHAT_CONVERSATION_UID, ValueTraits<String>::toValue(m_uid));
    record->set(PROP_CHAT_CONVERSATION_CUSTOM_DATA, Value(customData()));
    record->set(PROP_CHAT_CONVERSATION_MESSAGES, KPSerializer().serialize(Value(m_messages), context));
    return record;
}

// Gives the pictures of the messages themselves, not copies, in list order; messages without a
// picture add nothing.
RefPtr<Array> KPChatConversation::valueHolders() const
{
    auto holders = Array::create();
    for (const auto& element : *m_messages) {
        auto* message = element.as<KPChatMessage>();
        if (message && message->image())
            holders->append(Value(message->image()));
    }
    return holders;
}
