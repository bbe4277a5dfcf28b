#pragma once

#include "engine/KPTask.h"
#include <functional>

class KPResourceValueHolder;

// The base of the tasks that send something to people (E-mail, SMS, Share): the recipients text and
// the message text, the text operations on recipients that recipient groups use too, and the
// gathering of attachments from variables.
//
// A recipients text lists recipients separated by ";", each an address or a display name followed by
// the address in angle brackets ("Ann<ann@example.com>"); the address part of a group holds addresses
// separated by ", ". Separators and brackets inside a double-quoted display name are part of the name
// (`"Doe; Ann <home>" <ann@example.com>`).
class KPTask_Messaging : public KPTask {
    ORVEX_OBJECT(KPTask_Messaging, KPTask)
public:
    // The name, "<", the recipient and ">" run together.
    static Orvex::String composeRecipient(const Orvex::String& recipient, const Orvex::String& name);
    // The text between the first "<" and the first ">" after it, outside quotes, when both occur; else
    // the item itself.
    static Orvex::String extractRecipient(const Orvex::String& item);
    // The text before that "<" (not trimmed; a quoted name unquoted), else the item itself.
    static Orvex::String extractRecipientName(const Orvex::String& item);
    // Split at ";" outside quotes and brackets, each part trimmed; joined with ";".
    static Orvex::RefPtr<Orvex::Array> splitRecipients(const Orvex::String&);
    static Orvex::String joinRecipients(const Orvex::Array*);
    // Split at ", " outside quotes and brackets, each part trimmed; the texts joined by ", " (the empty
    // text for an empty list).
    static Orvex::RefPtr<Orvex::Array> splitGroupRecipients(const Orvex::String&);
    static Orvex::String joinGroupRecipients(const Orvex::Array* recipients);

    // The text as one value of a link's query: everything but unreserved characters percent-encoded,
    // so that "&", "=", "#" or "+" in a message cannot end or split it.
    static Orvex::String encodedQueryValue(const Orvex::String&);

    // Whether the text's macros name the input ("$in", "input" or "action_in").
    static bool textNamesInput(const Orvex::String&);
    // The texts that `single` gives for the list's elements, empty ones left out, joined by ","; the
    // first element's alone when `firstOnly`; null when none.
    static Orvex::String joinedForElements(const Orvex::Array&, bool firstOnly, const std::function<Orvex::String(const Orvex::Value&)>& single);

    const Orvex::String& to() const { return m_to; }
    void setTo(Orvex::String text) { setField<&KPTask_Messaging::m_to>(std::move(text)); }
    const Orvex::String& text() const { return m_text; }
    void setText(Orvex::String text) { setField<&KPTask_Messaging::m_text>(std::move(text)); }

    // The first address of the text expanded against the task's context; null when there is none.
    Orvex::String recipient() const { return recipient(m_to); }
    Orvex::String recipient(const Orvex::String& text) const;
    // Every address of the expanded text, group addresses split, in order; null for an empty text.
    Orvex::RefPtr<Orvex::Array> recipients() const { return recipients(m_to); }
    Orvex::RefPtr<Orvex::Array> recipients(const Orvex::String& text) const;
    // The name of each recipient (its address when it has none), trimmed; null for an empty text.
    Orvex::RefPtr<Orvex::Array> recipientNames() const { return recipientNames(m_to, true); }
    Orvex::RefPtr<Orvex::Array> recipientNames(const Orvex::String& text, bool expandMacro) const;

    // "To: " and the recipient names, unless the person wrote a description.
    Orvex::String description() const override;
    virtual Orvex::String shortDisplayTitle() const { return displayTitle(); }
    // The way the message goes, for the description; null for none.
    virtual Orvex::String messagingTypeName() const { return {}; }
    bool takesInput() const override;
    Orvex::String descriptionMarkup() const override;

    // One attachment: its holder and its file name; NO ends the list the value came from.
    using AttachmentCompletion = std::function<bool(const Orvex::RefPtr<KPResourceValueHolder>&, const Orvex::String& fileName)>;
    // Gathers the attachments: the input variable's list ("name" or "name=file name", separated by
    // ","), each variable's value (each element of a list) as a holder with a file name that is safe
    // and unique within the call.
    void addAttachments(const Orvex::String& defaultAttachmentName, bool loadFiles, const AttachmentCompletion&);
    // The list of attachment variables: the input variable, else "input" when the text leaves the input
    // alone, else none.
    Orvex::String attachmentList() const;

protected:
    // Only its kinds are tasks of their own.
    KPTask_Messaging() = default;

    // The text with its macros expanded in the task's context (missing variables give empty text).
    Orvex::String expanded(const Orvex::String&) const;

private:
    Orvex::String m_to;
    Orvex::String m_text;
};
