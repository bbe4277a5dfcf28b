#pragma once

#include "ui/BlurView.h"

namespace Orvex {
class ImageView;
}

// The like badge of a message: a round blur with a 20-point picture in its middle, tinted light grey in
// the dark appearance and dark grey in the light one.
class KPChatMessageCellDecoration final : public Orvex::View {
    ORVEX_OBJECT(KPChatMessageCellDecoration, Orvex::View)
public:
    KPChatMessageCellDecoration();

    Orvex::RefPtr<Orvex::Image> image() const;
    void setImage(Orvex::RefPtr<Orvex::Image>);
    void traitCollectionDidChange(Orvex::InterfaceStyle) override;

protected:
    void layoutSubviews() override;

private:
    void updateTint();

    Orvex::RefPtr<Orvex::BlurView> m_blur;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
    Orvex::RefPtr<Orvex::Image> m_image;
};
