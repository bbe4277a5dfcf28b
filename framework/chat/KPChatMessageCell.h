#pragma once

#include "chat/KPChatMessage.h"
#include "text/StyleBook.h"
#include "ui/TableViewCell.h"

class KPChatMessageCell_Image;
class KPChatMessageCell_Text;
class KPChatMessageCellDecoration;
class KPChatMessagesViewController;
class KPToggleAccessoryView;
namespace Orvex {
class AttributedString;
class Button;
class Label;
}

// One row of the message table: the bubble (the text view and the picture), the status line above it
// (sender, time, a variant counter or "DRAFT"), the like badge, a draft's delete button, the expand
// button of a long message and, in selection mode, the check mark. A contact's message hugs the left
// side, the person's own the right. Taps on the bubble go to the chat screen that holds the table.
//
// The insets are kept as the constants and active flags of the cell's layout: the fixed and flexible
// left and right insets of the message, and the status line's insets.
class KPChatMessageCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPChatMessageCell, Orvex::TableViewCell)
public:
    struct Inset {
        double constant { 0 };
        bool active { false };
    };
    static constexpr double statusHeight = 18;
    static constexpr double bubbleCornerRadius = 12;
    static constexpr double rowPadding = 4;

    KPChatMessageCell();
    ~KPChatMessageCell() override;

    // The status style book: b, i and the counter chip, light or dark.
    static const Orvex::StyleBook& lightAttributedStatusStyles();
    static const Orvex::StyleBook& darkAttributedStatusStyles();
    static const Orvex::StyleBook& attributedStatusStyles();
    static Orvex::RefPtr<Orvex::AttributedString> attributedStatusForString(const Orvex::String&);
    // The status line's markup for a message ("Bot ・ 10:30 ・ <counter>  2 / 3  </counter>").
    static Orvex::String statusMarkup(const KPChatMessage&);

    const Orvex::RefPtr<KPChatMessage>& message() const { return m_message; }
    void setMessage(Orvex::RefPtr<KPChatMessage>);
    KPChatMessagesViewController* host() const;
    void setHost(KPChatMessagesViewController*);
    Orvex::RefPtr<Orvex::Color> messageColor() const { return m_messageColor; }
    void setMessageColor(Orvex::RefPtr<Orvex::Color> color) { m_messageColor = std::move(color); }
    void setAccessoryView(Orvex::RefPtr<Orvex::View>);
    void toggleSelectedMessage();

    // What a typing indicator shows: "%@" replaced by the animation frame, else the text, a blank and
    // the frame.
    Orvex::String typingMessage() const;
    void tap();
    void doubleTap();
    void doExpand();

    KPChatMessageCell_Text& messageView() { return *m_messageView; }
    KPChatMessageCell_Image& imageArea() { return *m_imageArea; }
    Orvex::Label& statusView() { return *m_status; }
    Orvex::View& viewChatMessageHost() { return *m_host; }
    Orvex::View& viewChatMessage() { return *m_bubble; }
    KPChatMessageCellDecoration& decoration() { return *m_decoration; }
    Orvex::Button& btnDelete() { return *m_btnDelete; }
    Orvex::Button& btnExpandIncoming() { return *m_btnExpandIncoming; }
    Orvex::Button& btnExpandOutgoing() { return *m_btnExpandOutgoing; }
    // The bubble's rounded corners (PreviewShape's corner bits).
    uint8_t roundedCorners() const { return m_roundedCorners; }
    const Inset& insetLeft() const { return m_insetLeft; }
    const Inset& insetLeftFlex() const { return m_insetLeftFlex; }
    const Inset& insetRight() const { return m_insetRight; }
    const Inset& insetRightFlex() const { return m_insetRightFlex; }
    double statusInsetLeft() const { return m_statusInsetLeft; }
    double statusInsetRight() const { return m_statusInsetRight; }

    // The row height this cell's message takes at the table's width.
    double heightForWidth(double width);

    void prepareForReuse() override;
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

protected:
    void layoutSubviews() override;

private:
    void setupMessageView();
    void setupImageView();
    void updateExpandButtons();
    // The bubble's size for a row of the width.
    Orvex::Size bubbleSize(double rowWidth) const;
    double maximumBubbleWidth(double rowWidth) const;
    Orvex::Size pictureSize(double maximumWidth) const;

    Orvex::RefPtr<KPChatMessage> m_message;
    Orvex::WeakPtr<Orvex::Object> m_hostObject;
    Orvex::RefPtr<Orvex::Color> m_messageColor;
    Orvex::RefPtr<Orvex::View> m_host;
    Orvex::RefPtr<Orvex::View> m_bubble;
    Orvex::RefPtr<Orvex::Label> m_status;
    Orvex::RefPtr<KPChatMessageCell_Text> m_messageView;
    Orvex::RefPtr<KPChatMessageCell_Image> m_imageArea;
    Orvex::RefPtr<KPChatMessageCellDecoration> m_decoration;
    Orvex::RefPtr<Orvex::Button> m_btnDelete;
    Orvex::RefPtr<Orvex::Button> m_btnExpandIncoming;
    Orvex::RefPtr<Orvex::Button> m_btnExpandOutgoing;
    uint8_t m_roundedCorners { 15 };
    Inset m_insetLeft;
    Inset m_insetLeftFlex;
    Inset m_insetRight;
    Inset m_insetRightFlex;
    double m_statusInsetLeft { 0 };
    double m_statusInsetRight { 0 };
};
