/*
 * Forwards drawing calls to a backend made by the drawing module, which holds the pixels, path and
 * graphics state. The constructor asks for the backend and takeImage gives it up; in between, the
 * context keeps only its size and scale beside it. Without a backend, drawing and state calls are
 * dropped, not remembered, and queries answer zero, null or nothing. Callers can therefore draw
 * without checking isValid first, but should expect no image.
 */
#include "image/GraphicsContext.h"

#include "image/DrawingModule.h"
#include "modules/ModuleLoader.h"

namespace Orvex {

// A scale that is zero, negative or not a number becomes 1, and the backend gets that corrected
// value.
GraphicsContext::GraphicsContext(Size size, double scale, bool opaque) : m_size(size), m_scale(scale > 0 ? scale : 1)
{
    // The backend stays null when the module cannot be loaded or when createContext finds no
    // pixels in the size. No error string is passed, so a caller sees only that isValid is false.
    if (const DrawingModule* module = loadModule<DrawingModule>())
        m_backend = module->createContext(size, m_scale, opaque);
}

// Defined here because the header only forward-declares GraphicsBackend, and the unique_ptr needs
// the complete type to delete it.
GraphicsContext::~GraphicsContext() = default;

int GraphicsContext::pixelWidth() const
{
    // Zero for an invalid context, although size() still gives the size that was asked for.
    return m_backend ? m_backend->pixelWidth() : 0;
}

int GraphicsContext::pixelHeight() const
{
    return m_backend ? m_backend->pixelHeight() : 0;
}

void GraphicsContext::saveState()
{
    if (m_backend)
        m_backend->saveState();
}

void GraphicsContext::restoreState()
{
    if (m_backend)
        m_backend->restoreState();
}

void GraphicsContext::setFillColor(const Color& color)
{
    if (m_backend)
        m_backend->setFillColor(color);
}

void GraphicsContext::setStrokeColor(const Color& color)
{
    if (m_backend)
        m_backend->setStrokeColor(color);
}

void GraphicsContext::setLineWidth(double width)
{
    if (m_backend)
        m_backend->setLineWidth(width);
}

void GraphicsContext::setLineCap(LineCap cap)
{
    if (m_backend)
        m_backend->setLineCap(cap);
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    if (m_backend)
        m_backend->setLineJoin(join);
}

void GraphicsContext::setBlendMode(BlendMode mode)
{
    if (m_backend)
        m_backend->setBlendMode(mode);
}

void GraphicsContext::setAlpha(double alpha)
{
    if (m_backend)
        m_backend->setAlpha(alpha);
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality)
{
    if (m_backend)
        m_backend->setInterpolationQuality(quality);
}

void GraphicsContext::translate(double x, double y)
{
    if (m_backend)
        m_backend->translate(x, y);
}

void GraphicsContext::scaleBy(double x, double y)
{
    if (m_backend)
        m_backend->scaleBy(x, y);
}

void GraphicsContext::rotateBy(double radians)
{
    if (m_backend)
        m_backend->rotateBy(radians);
}

void GraphicsContext::concatenate(double a, double b, double c, double d, double tx, double ty)
{
    // With a = d = 2, b = c = 0, tx = 10 and ty = 5, the point (1, 1) lands on (12, 7).
    if (m_backend)
        m_backend->concatenate(a, b, c, d, tx, ty);
}

void GraphicsContext::setLineDash(const std::vector<double>& lengths, double phase)
{
    if (m_backend)
        m_backend->setLineDash(lengths, phase);
}

void GraphicsContext::clearRect(Rect rect)
{
    if (m_backend)
        m_backend->clearRect(rect);
}

void GraphicsContext::fillRect(Rect rect)
{
    if (m_backend)
        m_backend->fillRect(rect);
}

void GraphicsContext::fillRoundedRect(Rect rect, double cornerRadius)
{
    if (m_backend)
        m_backend->fillRoundedRect(rect, cornerRadius);
}

void GraphicsContext::beginPath()
{
    if (m_backend)
        m_backend->beginPath();
}

void GraphicsContext::moveTo(Point point)
{
    if (m_backend)
        m_backend->moveTo(point);
}

void GraphicsContext::lineTo(Point point)
{
    if (m_backend)
        m_backend->lineTo(point);
}

void GraphicsContext::closePath()
{
    if (m_backend)
        m_backend->closePath();
}

void GraphicsContext::addRect(Rect rect)
{
    if (m_backend)
        m_backend->addRect(rect);
}

void GraphicsContext::addRoundedRect(Rect rect, double cornerRadius)
{
    if (m_backend)
        m_backend->addRoundedRect(rect, cornerRadius);
}

void GraphicsContext::addEllipse(Rect rect)
{
    if (m_backend)
        m_backend->addEllipse(rect);
}

void GraphicsContext::fillPath(FillRule rule)
{
    if (m_backend)
        m_backend->fillPath(rule);
}

void GraphicsContext::strokePath()
{
    if (m_backend)
        m_backend->strokePath();
}

void GraphicsContext::clipToPath(FillRule rule)
{
    if (m_backend)
        m_backend->clipToPath(rule);
}

void GraphicsContext::clipToRect(Rect rect)
{
    if (m_backend)
        m_backend->clipToRect(rect);
}

void GraphicsContext::clipToRoundedRect(Rect rect, double cornerRadius)
{
    if (m_backend)
        m_backend->clipToRoundedRect(rect, cornerRadius);
}

void GraphicsContext::clipToImageMask(Rect rect, const Image& image)
{
    if (m_backend)
        m_backend->clipToImageMask(rect, image);
}

void GraphicsContext::drawImage(const Image& image, Rect rect)
{
    if (m_backend)
        m_backend->drawImage(image, rect);
}

void GraphicsContext::blur(Rect rect, double radius)
{
    if (m_backend)
        m_backend->blur(rect, radius);
}

void GraphicsContext::drawLinearGradient(Point start, Point end, const std::vector<GradientStop>& stops)
{
    if (m_backend)
        m_backend->drawLinearGradient(start, end, stops);
}

void GraphicsContext::clear()
{
    // Goes through clearRect with the full size in points, not pixels, so the current clip limits
    // it as well.
    clearRect({ { 0, 0 }, m_size });
}

void GraphicsContext::drawText(const TextLayout& layout, Point origin)
{
    // The layout has a backend of its own that may be null, so both are tested before the layout's
    // is dereferenced.
    if (m_backend && layout.m_backend)
        m_backend->drawText(*layout.m_backend, origin);
}

std::optional<Rect> GraphicsContext::deviceRect(Rect rect) const
{
    // Nothing can mean an invalid context as well as a transform that turns or skews; isValid
    // tells them apart.
    return m_backend ? m_backend->deviceRect(rect) : std::nullopt;
}

std::optional<Size> GraphicsContext::deviceSize(Size size) const
{
    return m_backend ? m_backend->deviceSize(size) : std::nullopt;
}

RefPtr<Image> GraphicsContext::makeImage() const
{
    // The pixels are copied, so later drawing leaves the image unchanged. For an invalid context
    // copyBitmap gives null, and that null is what Image::create receives.
    return Image::create(copyBitmap(), m_scale);
}

RefPtr<Image> GraphicsContext::takeImage()
{
    if (!m_backend)
        return nullptr;
    // The bitmap must be taken before the backend is destroyed. The reset then makes the context
    // invalid, so later drawing cannot reach pixels the image now holds, and a second takeImage
    // returns null.
    RefPtr<Bitmap> bitmap = m_backend->takeBitmap();
    m_backend.reset();
    return Image::create(std::move(bitmap), m_scale);
}

const Bitmap* GraphicsContext::pixels() const
{
    // The pointer is borrowed from the backend; copyBitmap is the call for pixels that must
    // outlast further drawing.
    return m_backend ? m_backend->pixels() : nullptr;
}

RefPtr<Bitmap> GraphicsContext::copyBitmap() const
{
    return m_backend ? m_backend->copyBitmap() : nullptr;
}

} // namespace Orvex
