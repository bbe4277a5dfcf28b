#pragma once

#include "chat/KPChatConversationGroup.h"
#include "viewers/KPListEditor.h"

// The conversation history as a list grouped by how long ago each conversation's last message was:
// "Today", "Yesterday", the previous 7 and 30 days, and "Older", which also takes conversations older
// than any period and those without messages. A tap hands the conversation to the delegate (without
// selecting the row: the row of the open conversation is selected when the chat screen has switched).
// Every row but the open conversation's can be deleted, unless the list is read-only.
class KPChatConversationListViewController final : public KPListEditor {
    ORVEX_OBJECT(KPChatConversationListViewController, KPListEditor)
public:
    static Orvex::RefPtr<KPChatConversationListViewController> newInstance();

    KPChatConversationListViewController();

    void setList(const Orvex::Array*);
    void buildGroups();
    const std::vector<Orvex::RefPtr<KPChatConversationGroup>>& groups() const { return m_groups; }
    Orvex::RefPtr<KPChatConversation> selectedChatConversation() const;
    void setSelectedChatConversation(KPChatConversation*);
    void updateSelection();
    std::optional<Orvex::IndexPath> indexPathForData(const KPChatConversation&) const;

    Orvex::Value dataAtIndexPath(Orvex::IndexPath) override;
    void deleteData(Orvex::IndexPath) override;

    size_t numberOfSections(Orvex::TableView&) override;
    Orvex::String titleForHeaderInSection(Orvex::TableView&, size_t) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    bool canEditRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    bool canMoveRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { return false; }
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override { }
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingSwipeActionsForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::vector<Orvex::RefPtr<KPChatConversationGroup>> m_groups;
    Orvex::WeakPtr<KPChatConversation> m_selectedConversation;
};
