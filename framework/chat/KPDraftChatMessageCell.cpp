/*
 * Draws one draft as a picture, a text or both, and sends a press of its button back to the strip
 * that hosts it. The strip hands over itself and then the message; the message decides which of
 * the two views are hidden, and layout reads those hidden flags to divide the tile. The picture
 * comes from the strip's thumbnail cache, so the cell keeps no images of its own beyond the one on
 * display.
 */
#include "chat/KPDraftChatMessageCell.h"

#include "chat/KPDraftChatMessagesViewController.h"
#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDraftChatMessageCell)

KPDraftChatMessageCell::KPDraftChatMessageCell()
    : m_imageView(make<ImageView>())
    , m_label(make<Label>())
    , m_btnRemove(make<Button>())
{
    setReuseIdentifier(KPDraftChatMessagesViewController::cellIdentifier);
    setBorderColor(SystemColors::gray());
    setBorderWidth(0.5);
    setCornerRadius(4.5);
    setClipsToBounds(true);
    // Half of the button's 28-point side, which makes it a circle.
    m_btnRemove->setCornerRadius(14);
    m_btnRemove->setBorderColor(SystemColors::white());
    m_btnRemove->setBorderWidth(1.5);
    m_btnRemove->setClipsToBounds(true);
    m_btnRemove->setTintColor(SystemColors::white());
    m_btnRemove->setTitleColor(SystemColors::white());
    m_btnRemove->setTitle(u"\u2715");
    m_btnRemove->setAccessibilityIdentifier("removeDraft");
    RefPtr<Color> grey = SystemColors::darkGray();
    m_btnRemove->setBackgroundColor(Color::create(grey->red(), grey->green(), grey->blue(), 0.5));
    m_imageView->setContentMode(ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_label->setLineBreakMode(LineBreakMode::CharWrap);
    m_label->setNumberOfLines(0);
    m_label->setFont(Font::named("System", 10));
    m_label->setClipsToBounds(true);
    contentView().insertSubview(m_label, 0);
    // Also inserted at index 0, so the picture ends up beneath the label; the button is added last
    // and stays above both.
    contentView().insertSubview(m_imageView, 0);
    contentView().addSubview(m_btnRemove);
    WeakPtr<KPDraftChatMessageCell> weak(this);
    m_btnRemove->addTarget([weak](Control&) {
        if (RefPtr<KPDraftChatMessageCell> cell = weak.strongRef())
            cell->remove();
    }, ControlEvent::TouchUpInside);
}

KPDraftChatMessagesViewController* KPDraftChatMessageCell::host() const
{
    // Held weakly because the strip owns the collection view that holds its cells. The pointer
    // returned carries no ownership.
    RefPtr<Object> host = m_host.strongRef();
    return host ? dynamic_cast<KPDraftChatMessagesViewController*>(host.get()) : nullptr;
}

void KPDraftChatMessageCell::setHost(KPDraftChatMessagesViewController* host)
{
    m_host = host;
}

void KPDraftChatMessageCell::remove()
{
    KPDraftChatMessagesViewController* strip = host();
    if (strip && m_message)
        strip->removeMessage(*m_message);
}

void KPDraftChatMessageCell::setMessage(RefPtr<KPChatMessage> message)
{
    m_message = std::move(message);
    KPDraftChatMessagesViewController* strip = host();
    // Needs the host to be set already: without a strip there is no cache, and the picture stays
    // hidden. A draft with no image never reaches the cache.
    RefPtr<Image> thumbnail = strip && m_message && m_message->image() ? strip->thumbnailImageCache().thumbnailForValue(Value(m_message)) : nullptr;
    m_imageView->setImage(thumbnail);
    m_imageView->setHidden(!thumbnail);
    String text = m_message ? m_message->message() : String();
    m_label->setText(text);
    m_label->setHidden(text.isEmpty());
    setNeedsLayout();
    setNeedsDisplay();
}

void KPDraftChatMessageCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    Rect area = contentView().bounds();
    double x = area.origin.x;
    double y = area.origin.y;
    double w = area.size.width;
    double h = area.size.height;
    // In a 100 × 100 tile with both parts, the picture is about 66.7 high and the label starts
    // near 70.7, 92 wide and 25.3 high, after its margin of 4 on every side.
    if (!m_imageView->isHidden() && !m_label->isHidden()) {
        m_imageView->setFrame({ { x, y }, { w, 2 * h / 3 } });
        double below = y + 2 * h / 3;
        m_label->setFrame({ { x + 4, below + 4 }, { w - 8, h / 3 - 8 } });
    } else {
        m_imageView->setFrame({ { x, y }, { w, h } });
        m_label->setFrame({ { x + 4, y + 4 }, { w - 8, h - 8 } });
    }
    m_btnRemove->setFrame({ { w - 28 - 4, 4 }, { 28, 28 } });
}
