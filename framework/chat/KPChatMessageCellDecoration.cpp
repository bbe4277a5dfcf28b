/*
 * Draws a round, blurred badge around a small tinted picture, keeping the picture as it was given
 * and making the tinted copy anew when the picture or the appearance changes.
 */
#include "chat/KPChatMessageCellDecoration.h"

#include "runtime/ClassBuilder.h"
#include "ui/ImageView.h"
#include "ui/SystemColors.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatMessageCellDecoration)

KPChatMessageCellDecoration::KPChatMessageCellDecoration()
    : m_blur(make<BlurView>(BlurView::Style::Regular))
    , m_imageView(make<ImageView>())
{
    setClipsToBounds(true);
    addSubview(m_blur);
    m_blur->contentView().addSubview(m_imageView);
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
}

RefPtr<Image> KPChatMessageCellDecoration::image() const
{
    return m_image;
}

void KPChatMessageCellDecoration::setImage(RefPtr<Image> image)
{
    m_image = std::move(image);
    updateTint();
}

void KPChatMessageCellDecoration::updateTint()
{
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    RefPtr<Color> tint = dark ? SystemColors::lightGray() : SystemColors::darkGray();
    // Tinting starts from the untouched m_image, so going from light to dark does not tint a
    // tinted copy; a null picture empties the view.
    m_imageView->setImage(m_image ? UIImageExtended::imageWithTintColor(*m_image, *tint) : nullptr);
}

void KPChatMessageCellDecoration::traitCollectionDidChange(InterfaceStyle)
{
    updateTint();
}

void KPChatMessageCellDecoration::layoutSubviews()
{
    Rect area = bounds();
    // Half the width makes a circle when the frame is square; a 30 by 30 badge puts the picture at
    // 5, 5.
    setCornerRadius(area.size.width / 2);
    m_blur->setFrame(area);
    m_blur->setCornerRadius(area.size.width / 2);
    m_imageView->setFrame({ { (area.size.width - 20) / 2, (area.size.height - 20) / 2 }, { 20, 20 } });
}
