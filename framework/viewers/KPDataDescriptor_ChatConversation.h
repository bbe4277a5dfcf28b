#pragma once

#include "chat/KPChatMessagesViewControllerDelegate.h"
#include "viewers/KPDataDescriptor.h"

class KPChatMessage;

// Chat conversations (type 32): titled by the best question (clipped to 100 characters, or its
// picture's description) and subtitled by the best answer; shown in the chat's message table, read-only
// for a preview. An edit reports the table's conversation when the table goes, with its dirty flag as
// the success.
class KPDataDescriptor_ChatConversation final : public KPDataDescriptor, public KPChatMessagesViewControllerDelegate {
    ORVEX_OBJECT(KPDataDescriptor_ChatConversation, KPDataDescriptor)
public:
    KPDataDescriptor_ChatConversation() = default;

    // A message's text as the titles show it.
    static Orvex::String textOfMessage(const KPChatMessage*);

    const Orvex::ClassInfo& dataClass() const override;
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;
    void showData(const Orvex::Value&, Orvex::ViewController* parent, bool preview);

    void chatMessagesViewControllerFinished(KPChatMessagesViewController&, bool dirty) override;

private:
    uint64_t m_editedIndex { 0 };
};
