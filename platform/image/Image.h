#pragma once

#include "image/Bitmap.h"
#include "runtime/Color.h"
#include <vector>

namespace Orvex {

// An image ("UIImage"): a bitmap and a scale, the number of pixels per point; its size is in points.
// Decoders apply the encoded orientation to the pixels, so an image is always upright. An animated
// image also holds its frames (each an image of the same size and scale) with their display times;
// its own bitmap is the first frame's. Images are immutable and may be shared between threads.
class Image final : public Object {
    ORVEX_OBJECT(Image, Object)
public:
    // Null without a bitmap; a scale that is not positive counts as 1.
    static RefPtr<Image> create(RefPtr<Bitmap>, double scale = 1);
    // An animated image of the frames' bitmaps, each shown for its duration in seconds.
    static RefPtr<Image> createAnimated(
        std::vector<RefPtr<Bitmap>> frames, std::vector<double> durations, double scale = 1, int loopCount = 0);

    const Bitmap& bitmap() const { return *m_bitmap; }
    RefPtr<Bitmap> bitmapRef() const { return m_bitmap; }
    int pixelWidth() const { return m_bitmap->width(); }
    int pixelHeight() const { return m_bitmap->height(); }
    double scale() const { return m_scale; }
    Size size() const { return { m_bitmap->width() / m_scale, m_bitmap->height() / m_scale }; }

    bool isAnimated() const { return !m_frames.empty(); }
    // The frames of an animated image (empty for a still one) and each frame's time on screen.
    const std::vector<RefPtr<Image>>& images() const { return m_frames; }
    const std::vector<double>& frameDurations() const { return m_durations; }
    double duration() const;
    // How often the animation repeats; 0 is for ever.
    int loopCount() const { return m_loopCount; }

    // The same pixels (and frames) at another scale.
    RefPtr<Image> withScale(double scale) const;

    String description() const override;

    Image(RefPtr<Bitmap>, double scale);

private:
    RefPtr<Bitmap> m_bitmap;
    double m_scale;
    std::vector<RefPtr<Image>> m_frames;
    std::vector<double> m_durations;
    int m_loopCount { 0 };
};

} // namespace Orvex
