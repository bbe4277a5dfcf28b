#pragma once

#include "chat/KPChatConversationDelegate.h"
#include "chat/KPChatMessage.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/WeakPtr.h"
#include <optional>

// A chat conversation: its messages in order, oldest first, an identity of its own, the text the person
// had typed and not sent, and free data. Every change of the list is told to the delegate (held weakly)
// after the change. Conversations are equal when they are of the same class and have the same uid.
//
// The exchange forms: the stored record ("$class$" serializer), a text form people and other programs
// read and that can be read back, a JSON form for workflows, and the pasteboard copy that carries the
// record and the text. The text form writes each date as "yyyy-MM-dd HH:mm" in the current zone, which
// reads back the same in every locale.
class KPChatConversation final : public Orvex::Object, public KPSerializable, public KPValueHolderContainer {
    ORVEX_OBJECT(KPChatConversation, Orvex::Object)
public:
    // The pasteboard type of the copied record.
    static constexpr const char* pasteboardType = "com.61lanterns.orvex.chat-conversation";
    // The 16 hyphens that open and close a message of the text form.
    static constexpr const char16_t* textMarker = u"----------------";

    KPChatConversation();
    explicit KPChatConversation(std::vector<Orvex::RefPtr<KPChatMessage>>, const Orvex::Dictionary* customData = nullptr);
    ~KPChatConversation() override;
    static Orvex::RefPtr<KPChatConversation> conversationWithMessages(
        std::vector<Orvex::RefPtr<KPChatMessage>>, const Orvex::Dictionary* customData = nullptr);

    const Orvex::String& uid() const { return m_uid; }
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    const Orvex::String& draftMessage() const { return m_draftMessage; }
    void setDraftMessage(Orvex::String text) { m_draftMessage = std::move(text); }
    Orvex::RefPtr<Orvex::Dictionary> customData() const;
    void setCustomData(Orvex::RefPtr<Orvex::Dictionary>);

    // The list itself (KPChatMessage values), for readers; changes go through the operations below.
    const Orvex::RefPtr<Orvex::Array>& messages() const { return m_messages; }
    Orvex::Value messagesValue() const { return Orvex::Value(m_messages); }
    // Replaces the list without telling anybody (loading a record).
    void setMessagesValue(const Orvex::Value&);
    size_t count() const { return m_messages->count(); }
    bool isEmpty() const { return m_messages->isEmpty(); }
    Orvex::RefPtr<KPChatMessage> messageAtIndex(size_t) const;
    std::vector<Orvex::RefPtr<KPChatMessage>> messageList() const;
    // The first position of an equal message (same uid); -1 when none.
    int64_t indexOfMessage(const KPChatMessage&) const;
    bool containsMessage(const KPChatMessage& message) const { return indexOfMessage(message) >= 0; }

    KPChatConversationDelegate* delegate() const;
    void setDelegate(KPChatConversationDelegate*);

    void addMessage(const Orvex::RefPtr<KPChatMessage>&);
    void addMessages(const std::vector<Orvex::RefPtr<KPChatMessage>>&);
    // Out-of-range positions are left out.
    void updateMessage(const Orvex::RefPtr<KPChatMessage>&, size_t index);
    void updateMessages(const std::vector<Orvex::RefPtr<KPChatMessage>>&, const std::vector<size_t>& indices);
    // Removes every message equal to the given one (or ones) and tells which rows went; nothing is told
    // when none was there.
    void removeMessage(const KPChatMessage&);
    void removeMessages(const std::vector<Orvex::RefPtr<KPChatMessage>>&);
    void clear();
    // Reads the text form and adds the messages it holds; answers them.
    std::vector<Orvex::RefPtr<KPChatMessage>> addMessagesFromString(const Orvex::String&);

    Orvex::Value startDate() const;
    Orvex::Value endDate() const;
    uint32_t tokenCount() const;
    Orvex::RefPtr<KPChatMessage> bestQuestion() const;
    Orvex::RefPtr<KPChatMessage> bestAnswer() const;
    Orvex::RefPtr<KPChatMessage> lastImageMessage() const;

    // The text form of the messages; empty for none.
    static Orvex::String asString(const std::vector<Orvex::RefPtr<KPChatMessage>>&);
    Orvex::String asString() const;
    Orvex::Value asStringValue() const;
    // New messages read from a text form (see the .cpp for the rules); a message left open is dropped.
    static std::vector<Orvex::RefPtr<KPChatMessage>> parseMessages(const Orvex::String&);
    // {"messages": [{"contact", "date" ("dd-MM-yyyy HH:mm:ss"), "liked", "message"}, ...]}, pretty-printed;
    // null when it cannot be written.
    Orvex::String asJSON() const;
    // The date of a message's header in the text form, and the date such a header names (null for none).
    static Orvex::String textFormDate(Orvex::Date);
    static std::optional<Orvex::Date> dateForTextFormHeader(const Orvex::String&);

    // Replaces the general pasteboard's items with the compact record (pictures in Base64) and the text form.
    static void copy(const KPChatConversation&);
    // A conversation from the general pasteboard: a copied record, read as plain data of conversations
    // and messages only, else the text form's messages in a new conversation; null for neither.
    static Orvex::RefPtr<KPChatConversation> paste();
    // The conversation a copied record holds (the bytes of the pasteboard type); null when it holds none.
    static Orvex::RefPtr<KPChatConversation> conversationFromCopiedRecord(const Orvex::Data&);

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return m_uid.hash(); }
    Orvex::String description() const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Array> valueHolders() const override;

private:
    Orvex::RefPtr<Orvex::Array> m_messages;
    Orvex::String m_uid;
    Orvex::String m_draftMessage;
    KPChatConversationDelegate* m_delegate { nullptr };
    Orvex::WeakPtr<Orvex::Object> m_delegateObject;
    mutable std::mutex m_customDataLock;
    mutable Orvex::RefPtr<Orvex::Dictionary> m_customData;
};
