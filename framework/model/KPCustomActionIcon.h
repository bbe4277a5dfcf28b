#pragma once

#include "model/KPActionIcon.h"
#include "runtime/Color.h"

// A glyph of the glyph set drawn in a foreground colour on a background colour (kind 1). Its image is
// the glyph shown a third larger: the same pixels at three quarters of their scale.
class KPCustomActionIcon final : public KPActionIcon {
    ORVEX_OBJECT(KPCustomActionIcon, KPActionIcon)
public:
    KPCustomActionIcon() = default;

    using KPActionIcon::iconWithFileName;
    static Orvex::RefPtr<KPCustomActionIcon> iconWithFileName(const Orvex::String& fileName,
        Orvex::RefPtr<Orvex::Color> foregroundColor, Orvex::RefPtr<Orvex::Color> backgroundColor);
    // An icon of glyph symbols (kept in memory only), without a file name, of kind 0.
    static Orvex::RefPtr<KPCustomActionIcon> entryWithGlyphSymbols(const Orvex::String& glyphSymbols,
        Orvex::RefPtr<Orvex::Color> foregroundColor, Orvex::RefPtr<Orvex::Color> backgroundColor);

    // Whether the background is one flat colour rather than a gradient.
    bool flat() const;
    void setFlat(bool);
    Orvex::String glyphSymbols() const;
    void setGlyphSymbols(Orvex::String);

    Orvex::RefPtr<Orvex::Object> clone() const override;
    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    // "male, (FFFFFF, 2B6CC4)": the glyph's words and the two colours in hexadecimal.
    Orvex::String description() const override;

    // The same pixels with the scale multiplied by the factor.
    static Orvex::RefPtr<Orvex::Image> scaledImage(const Orvex::Image&, double scaleFactor);
    // A new image of the size at the main screen's scale, filled with the background colour, with the
    // glyph drawn unscaled in its centre; null without a glyph. The tint is not applied.
    static Orvex::RefPtr<Orvex::Image> imageWithGlyph(
        const Orvex::Image* glyph, Orvex::Size, const Orvex::Color* tintColor, const Orvex::Color* backgroundColor);

protected:
    Orvex::RefPtr<Orvex::Image> imageToCache(Orvex::RefPtr<Orvex::Image> loaded) const override;

private:
    bool m_flat { false };
    Orvex::String m_glyphSymbols;
};
