#pragma once

#include "chat/KPChatMessage.h"
#include "ui/CollectionViewCell.h"

class KPDraftChatMessagesViewController;
namespace Orvex {
class Button;
class ImageView;
class Label;
}

// One tile of the drafts strip: the draft's picture on the top two thirds and its text below, or either
// filling the tile, and the remove button.
class KPDraftChatMessageCell final : public Orvex::CollectionViewCell {
    ORVEX_OBJECT(KPDraftChatMessageCell, Orvex::CollectionViewCell)
public:
    KPDraftChatMessageCell();

    const Orvex::RefPtr<KPChatMessage>& message() const { return m_message; }
    void setMessage(Orvex::RefPtr<KPChatMessage>);
    KPDraftChatMessagesViewController* host() const;
    void setHost(KPDraftChatMessagesViewController*);
    // The remove button's action.
    void remove();

    Orvex::ImageView& imageView() { return *m_imageView; }
    Orvex::Label& messageLabel() { return *m_label; }
    Orvex::Button& btnRemove() { return *m_btnRemove; }

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPChatMessage> m_message;
    Orvex::WeakPtr<Orvex::Object> m_host;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
    Orvex::RefPtr<Orvex::Label> m_label;
    Orvex::RefPtr<Orvex::Button> m_btnRemove;
};
