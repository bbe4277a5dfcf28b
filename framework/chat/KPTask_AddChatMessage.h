#pragma once

#include "engine/KPTask.h"
#include "tasks/KPOptionTable.h"

// Add Chat Message: appends a message, a function call or a function result to the conversation a chat
// turn's workflow received (the variable named by `conversation`). Its text is the task's own text with
// macros, else the input when it is text; its picture the named variable's, else the input's. Custom
// data is JSON read as plain data.
class KPTask_AddChatMessage final : public KPTask {
    ORVEX_OBJECT(KPTask_AddChatMessage, KPTask)
public:
    KPTask_AddChatMessage() = default;
    // 0 "Chat Message", 1 "Chat Function", 2 "Chat Function Result".
    KP_OPTION_TABLE(chatMessageTypeTable, chatMessageTypes, chatMessageTypeNames, chatMessageTypeNamesMap, chatMessageTypeName)

    const Orvex::String& conversation() const { return m_conversation; }
    void setConversation(Orvex::String name) { setField<&KPTask_AddChatMessage::m_conversation>(std::move(name)); }
    const Orvex::String& contact() const { return m_contact; }
    void setContact(Orvex::String text) { setField<&KPTask_AddChatMessage::m_contact>(std::move(text)); }
    const Orvex::String& date() const { return m_date; }
    void setDate(Orvex::String name) { setField<&KPTask_AddChatMessage::m_date>(std::move(name)); }
    const Orvex::String& message() const { return m_message; }
    void setMessage(Orvex::String text) { setField<&KPTask_AddChatMessage::m_message>(std::move(text)); }
    const Orvex::String& image() const { return m_image; }
    void setImage(Orvex::String name) { setField<&KPTask_AddChatMessage::m_image>(std::move(name)); }
    bool liked() const { return m_liked; }
    void setLiked(bool value) { setField<&KPTask_AddChatMessage::m_liked>(value); }
    bool draft() const { return m_draft; }
    void setDraft(bool value) { setField<&KPTask_AddChatMessage::m_draft>(value); }
    bool drafts() const { return m_drafts; }
    void setDrafts(bool value) { setField<&KPTask_AddChatMessage::m_drafts>(value); }
    int64_t type() const { return m_type; }
    void setType(int64_t value) { setField<&KPTask_AddChatMessage::m_type>(value); }
    const Orvex::String& customData() const { return m_customData; }
    void setCustomData(Orvex::String text) { setField<&KPTask_AddChatMessage::m_customData>(std::move(text)); }

    Orvex::String defaultTitle() const override;
    bool isValid() const override { return KPTask::isValid() && !m_conversation.isEmpty(); }
    Orvex::RefPtr<KPVariableClass> primaryVariableType() const override;
    KPTaskResult perform(const Orvex::RefPtr<KPActionContext>&, const Orvex::Value& parent) override;
    Orvex::String descriptionMarkup() const override;

private:
    KPTaskResult fail(KPRuntimeActionContext&, const Orvex::String& message);

    Orvex::String m_conversation;
    Orvex::String m_contact;
    Orvex::String m_message;
    Orvex::String m_image;
    Orvex::String m_date;
    Orvex::String m_customData;
    bool m_liked { false };
    bool m_draft { false };
    bool m_drafts { false };
    int64_t m_type { 0 };
};
