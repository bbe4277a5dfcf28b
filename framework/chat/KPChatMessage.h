#pragma once

#include "model/KPSerializable.h"
#include "runtime/Date.h"
#include "runtime/Dictionary.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPValueHolderContainer.h"
#include <mutex>

namespace Orvex {
class Array;
}

// One message of a chat: its author (empty for the person using the chat), its text or text variants
// (alternative answers, one shown), an optional picture and the flags the chat screen keeps. Messages
// are equal when they are of the same class and have the same uid, so a clone stands for the message it
// was cloned from. Stored with the "$class$" serializer; `unread` and `drafts` are not stored.
class KPChatMessage final : public Orvex::Object, public KPSerializable, public KPValueHolderContainer {
    ORVEX_OBJECT(KPChatMessage, Orvex::Object)
public:
    // The kinds of message, as stored in "type".
    enum Type : int64_t { Message = 0, FunctionCall = 1, FunctionResult = 2 };

    KPChatMessage();
    explicit KPChatMessage(Orvex::String message, Orvex::String contact = {});
    explicit KPChatMessage(Orvex::RefPtr<KPImageValueHolder>);
    ~KPChatMessage() override;
    static Orvex::RefPtr<KPChatMessage> messageWithMessage(Orvex::String message, Orvex::String contact = {});
    static Orvex::RefPtr<KPChatMessage> messageWithImage(Orvex::RefPtr<KPImageValueHolder>);

    const Orvex::String& uid() const { return m_uid; }
    void setUid(Orvex::String uid) { m_uid = std::move(uid); }
    const Orvex::String& contact() const { return m_contact; }
    void setContact(Orvex::String contact) { m_contact = std::move(contact); }
    // The person's own message: no author.
    bool isFromMe() const { return m_contact.isEmpty(); }
    Orvex::Date date() const { return m_date; }
    void setDate(Orvex::Date date) { m_date = date; }

    // The variant at `messageIndex` when there are variants, else the plain text.
    Orvex::String message() const;
    // Sets the plain text only.
    void setMessage(Orvex::String text) { m_message = std::move(text); }
    // A new variant, shown from now on: the plain text, when there is one, becomes the first variant. A
    // text equal to an existing variant changes nothing.
    void addMessage(const Orvex::String&);
    // The variants (an immutable copy), null when there are none.
    Orvex::RefPtr<Orvex::Array> messages() const;
    // Keeps a mutable copy.
    void setMessages(const Orvex::Array*);
    Orvex::Value messagesValue() const;
    void setMessagesValue(const Orvex::Value&);
    size_t variantCount() const;
    int32_t messageIndex() const { return m_messageIndex; }
    // Raises "MessageIndexOutOfBounds" for a negative index and, with variants, one past the last.
    void setMessageIndex(int32_t);

    Orvex::RefPtr<KPImageValueHolder> image() const { return m_image; }
    void setImage(Orvex::RefPtr<KPImageValueHolder> image) { m_image = std::move(image); }
    // What key-value assignment of "image" takes: a holder as it is, a picture (or a list whose first
    // element is either) in a new holder; anything else leaves no picture.
    Orvex::Value imageValue() const;
    void setImageValue(const Orvex::Value&);
    // The picture as JPEG (quality 1) in Base64 without line breaks; null without a picture. Setting it
    // decodes the text into a picture in a new holder; an empty text, or one that is no Base64 of a
    // picture, leaves the picture as it was.
    Orvex::String imageAsBase64EncodedString() const;
    void setImageAsBase64EncodedString(const Orvex::String&);

    bool liked() const { return m_liked; }
    void setLiked(bool liked) { m_liked = liked; }
    bool draft() const { return m_draft; }
    // YES also clears `drafts`.
    void setDraft(bool);
    bool drafts() const { return m_drafts; }
    void setDrafts(bool drafts) { m_drafts = drafts; }
    bool unread() const { return m_unread; }
    void setUnread(bool unread) { m_unread = unread; }
    bool typing() const { return m_typing; }
    void setTyping(bool typing) { m_typing = typing; }
    bool temporary() const { return m_temporary; }
    void setTemporary(bool temporary) { m_temporary = temporary; }
    int64_t type() const { return m_type; }
    void setType(int64_t type) { m_type = type; }
    // Made empty at the first read, also when two threads read at once.
    Orvex::RefPtr<Orvex::Dictionary> customData() const;
    void setCustomData(Orvex::RefPtr<Orvex::Dictionary>);
    // Whether custom data with entries exists, without making it.
    bool hasCustomData() const;

    bool isEqual(const Orvex::Object&) const override;
    size_t hash() const override { return m_uid.hash(); }
    // "%@, %@: %@": the author or "Me", the date in short styles, the picture's description and the text
    // cut to 32 characters.
    Orvex::String description() const override;

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Array> valueHolders() const override;

private:
    Orvex::String m_uid;
    Orvex::String m_contact;
    Orvex::String m_message;
    Orvex::Date m_date;
    Orvex::RefPtr<KPImageValueHolder> m_image;
    bool m_liked { false };
    bool m_draft { false };
    bool m_drafts { false };
    bool m_unread { false };
    bool m_typing { false };
    bool m_temporary { false };
    int64_t m_type { Message };
    mutable std::mutex m_customDataLock;
    mutable Orvex::RefPtr<Orvex::Dictionary> m_customData;
    Orvex::RefPtr<Orvex::Array> m_messages;
    int32_t m_messageIndex { 0 };
};
