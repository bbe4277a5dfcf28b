/*
 * Builds still and animated images over shared bitmaps. An animation nests images: the outer one
 * takes the first frame's bitmap and its list holds one still image per frame, so rescaling makes
 * new image objects at both levels while the bitmaps are reused. Frames, durations and loop count
 * are filled in after construction but before the image is handed out.
 */
#include "image/Image.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include <numeric>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Image, "UIImage")

Image::Image(RefPtr<Bitmap> bitmap, double scale) : m_bitmap(std::move(bitmap)), m_scale(scale > 0 ? scale : 1)
{
}

RefPtr<Image> Image::create(RefPtr<Bitmap> bitmap, double scale)
{
    if (!bitmap)
        return nullptr;
    return make<Image>(std::move(bitmap), scale);
}

RefPtr<Image> Image::createAnimated(
    std::vector<RefPtr<Bitmap>> frames, std::vector<double> durations, double scale, int loopCount)
{
    if (frames.empty() || !frames.front())
        return nullptr;
    auto image = make<Image>(frames.front(), scale);
    // A single frame stays a still image, so its duration and the loop count are dropped.
    if (frames.size() == 1)
        return image;
    // Missing durations become 0.1 seconds and surplus ones are cut: {0.5} for three frames gives
    // {0.5, 0.1, 0.1}.
    durations.resize(frames.size(), 0.1);
    for (auto& frame : frames) {
        // One null frame, or one whose pixel size differs from the first, fails the whole
        // animation.
        if (!frame || frame->width() != image->pixelWidth() || frame->height() != image->pixelHeight())
            return nullptr;
        image->m_frames.push_back(make<Image>(std::move(frame), scale));
    }
    image->m_durations = std::move(durations);
    image->m_loopCount = loopCount;
    return image;
}

double Image::duration() const
{
    return std::accumulate(m_durations.begin(), m_durations.end(), 0.0);
}

RefPtr<Image> Image::withScale(double scale) const
{
    auto image = make<Image>(m_bitmap, scale);
    for (const auto& frame : m_frames)
        image->m_frames.push_back(make<Image>(frame->m_bitmap, scale));
    image->m_durations = m_durations;
    image->m_loopCount = m_loopCount;
    return image;
}

String Image::description() const
{
    Size points = size();
    return format("<UIImage:%p anonymous {%g, %g}>",
        { Value(static_cast<int64_t>(reinterpret_cast<uintptr_t>(this))), Value(points.width), Value(points.height) });
}

} // namespace Orvex
