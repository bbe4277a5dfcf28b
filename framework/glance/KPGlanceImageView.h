#pragma once

#include "glance/KPGlanceObjectView.h"

namespace Orvex {
class Image;
class ImageView;
} // namespace Orvex

class KPGlanceImage;

// Draws a photo leaf: the image brought to the leaf's size (a centred square for the square sizes,
// fitted to the custom size, or as it is), clipped round when asked, filling its place.
class KPGlanceImageView final : public KPGlanceObjectView {
    ORVEX_OBJECT(KPGlanceImageView, KPGlanceObjectView)
public:
    KPGlanceImageView();
    ~KPGlanceImageView() override;

    const Orvex::RefPtr<KPGlanceImage>& glanceImage() const { return m_glanceImage; }
    void setGlanceImage(Orvex::RefPtr<KPGlanceImage> image) { m_glanceImage = std::move(image); }
    // The image as shown, prepared from the one given.
    Orvex::RefPtr<Orvex::Image> image() const;
    void setImage(const Orvex::RefPtr<Orvex::Image>&);
    Orvex::ImageView& imageView() const { return *m_imageView; }

    double contentInset() const override;
    Orvex::Size sizeThatFits(Orvex::Size) const override;
    Orvex::Size intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    double dimension() const;
    Orvex::Size imageSize() const;

    Orvex::RefPtr<KPGlanceImage> m_glanceImage;
    Orvex::RefPtr<Orvex::ImageView> m_imageView;
};
