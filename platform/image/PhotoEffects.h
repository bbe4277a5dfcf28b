#pragma once

#include "image/Image.h"

namespace Orvex {

// The looks of the photo filter task, each a fixed pixel operation of our own: deterministic, the same
// pixels give the same result everywhere. Colour looks work on straight colour and keep alpha; the
// blurs are three box passes (a close gaussian) whatever the radius, then saturation and a tint.
namespace PhotoEffects {

enum class Effect {
    None,
    Linear, // sRGB to linear light
    Vignette,
    Instant,
    Process,
    Transfer,
    Sepia,
    Chrome,
    Fade,
    Curve, // linear light to sRGB
    Tonal,
    Noir,
    Mono,
    Invert,
    BlurLight,
    BlurExtraLight,
    BlurDark,
};

// The image with the effect, at the image's scale; None answers the image itself. Null when the image
// is smaller than a pixel.
RefPtr<Image> apply(const Image&, Effect);

// The blur alone: a close gaussian of about the radius in pixels, on premultiplied pixels.
RefPtr<Bitmap> boxBlur(const Bitmap&, double radius);

} // namespace PhotoEffects
} // namespace Orvex
