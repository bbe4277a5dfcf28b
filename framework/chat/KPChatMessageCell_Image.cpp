/*
 * Shows one picture across the whole area, cropping what overflows, and gives the inner view no
 * height while there is no picture.
 */
#include "chat/KPChatMessageCell_Image.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPChatMessageCell_Image)

KPChatMessageCell_Image::KPChatMessageCell_Image()
    : m_imageView(make<ImageView>())
{
    m_imageView->setContentMode(ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    addSubview(m_imageView);
}

RefPtr<Image> KPChatMessageCell_Image::image() const
{
    return m_imageView->image();
}

void KPChatMessageCell_Image::setImage(RefPtr<Image> image)
{
    m_imageView->setImage(std::move(image));
    // The inner frame depends on whether a picture is present, so a change needs a new layout.
    setNeedsLayout();
}

void KPChatMessageCell_Image::layoutSubviews()
{
    m_imageView->setFrame(image() ? bounds() : Rect { { 0, 0 }, { bounds().size.width, 0 } });
}
