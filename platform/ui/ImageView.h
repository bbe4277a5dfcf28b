#pragma once

#include "ui/View.h"

namespace Orvex {

class Image;

// How content fills a view: stretched, scaled to fit or to fill keeping its aspect, or unscaled and
// centred ("UIViewContentMode", the platform's numbers).
enum class ContentMode : uint8_t { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

// A view showing an image ("UIImageView"), placed by its content mode.
class ImageView : public View {
    ORVEX_OBJECT(ImageView, View)
public:
    ImageView() = default;
    explicit ImageView(RefPtr<Image>);

    RefPtr<Image> image() const { return m_image; }
    void setImage(RefPtr<Image>);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }

    // Where the image lands in the bounds.
    static Rect placement(Size image, Rect bounds, ContentMode);

    Size sizeThatFits(Size) const override;
    Size intrinsicContentSize() const override;

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    // The image resampled to the pixels it covers, kept while the image and that size stay: scaling
    // with a good filter is costly, and a screen draws the same image view again and again.
    RefPtr<Image> rendition(Size pixels);

    RefPtr<Image> m_image;
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    RefPtr<Image> m_rendition;
};

} // namespace Orvex
