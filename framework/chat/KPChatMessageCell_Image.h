#pragma once

#include "ui/ImageView.h"

// The picture of a message bubble, filling its area (aspect fill, clipped); without a picture it has no
// height.
class KPChatMessageCell_Image final : public Orvex::View {
    ORVEX_OBJECT(KPChatMessageCell_Image, Orvex::View)
public:
    KPChatMessageCell_Image();

    Orvex::RefPtr<Orvex::Image> image() const;
    void setImage(Orvex::RefPtr<Orvex::Image>);
    // The zero-height constraint is active exactly without a picture, the edge constraints with one.
    bool zeroHeightActive() const { return !image(); }
    Orvex::ImageView& imageView() { return *m_imageView; }

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
};
