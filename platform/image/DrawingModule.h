#pragma once

#include "image/GraphicsContext.h"
#include "image/TextLayout.h"
#include "modules/ModuleLoader.h"
#include "text/AttributedString.h"
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

// A text layout as the drawing module (pango) makes it; see TextLayout.
class TextLayoutBackend {
public:
    virtual ~TextLayoutBackend() = default;

    virtual void setWidth(std::optional<double>) = 0;
    virtual void setAlignment(TextAlignment) = 0;
    virtual void setLineBreakMode(LineBreakMode) = 0;
    virtual void setMaximumNumberOfLines(int) = 0;
    virtual void setFontScale(double) = 0;
    virtual Size size() const = 0;
    virtual int lineCount() const = 0;
    virtual bool isTruncated() const = 0;
    virtual Rect rectForIndex(size_t) const = 0;
    virtual size_t indexAtPoint(Point) const = 0;
};

// A valid drawing context as the drawing module (cairo) makes it; see GraphicsContext, whose calls these
// are. After takeImage nothing more is asked of it.
class GraphicsBackend {
public:
    virtual ~GraphicsBackend() = default;

    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    virtual void setFillColor(const Color&) = 0;
    virtual void setStrokeColor(const Color&) = 0;
    virtual void setLineWidth(double) = 0;
    virtual void setLineCap(LineCap) = 0;
    virtual void setLineJoin(LineJoin) = 0;
    virtual void setBlendMode(BlendMode) = 0;
    virtual void setAlpha(double) = 0;
    virtual void setInterpolationQuality(InterpolationQuality) = 0;
    virtual void translate(double x, double y) = 0;
    virtual void scaleBy(double x, double y) = 0;
    virtual void rotateBy(double radians) = 0;
    virtual void concatenate(double a, double b, double c, double d, double tx, double ty) = 0;
    virtual void setLineDash(const std::vector<double>& lengths, double phase) = 0;
    virtual void clearRect(Rect) = 0;
    virtual void fillRect(Rect) = 0;
    virtual void fillRoundedRect(Rect, double cornerRadius) = 0;
    virtual void beginPath() = 0;
    virtual void moveTo(Point) = 0;
    virtual void lineTo(Point) = 0;
    virtual void closePath() = 0;
    virtual void addRect(Rect) = 0;
    virtual void addRoundedRect(Rect, double cornerRadius) = 0;
    virtual void addEllipse(Rect) = 0;
    virtual void fillPath(FillRule) = 0;
    virtual void strokePath() = 0;
    virtual void clipToPath(FillRule) = 0;
    virtual void clipToRect(Rect) = 0;
    virtual void clipToRoundedRect(Rect, double cornerRadius) = 0;
    virtual void clipToImageMask(Rect, const Image&) = 0;
    virtual void drawImage(const Image&, Rect) = 0;
    // A layout of the same module.
    virtual void drawText(const TextLayoutBackend&, Point) = 0;
    virtual void blur(Rect, double radius) = 0;
    virtual void drawLinearGradient(Point start, Point end, const std::vector<GradientStop>&) = 0;
    virtual std::optional<Size> deviceSize(Size) const = 0;
    virtual std::optional<Rect> deviceRect(Rect) const = 0;
    virtual RefPtr<Bitmap> takeBitmap() = 0;
    virtual const Bitmap* pixels() const = 0;
    virtual RefPtr<Bitmap> copyBitmap() const = 0;
};

// What the drawing module (cairo and pango, with fontconfig, FreeType, HarfBuzz and X11's client
// libraries that cairo links) offers; see modules/ModuleLoader.h.
struct DrawingModule {
    static constexpr ModuleLoader::Description description { "liborvex-drawing.so", "orvexDrawingModule", 2,
        "Drawing and text layout" };

    int version { 0 };
    // Null when the size has no pixels.
    std::unique_ptr<GraphicsBackend> (*createContext)(Size, double scale, bool opaque) { nullptr };
    std::unique_ptr<TextLayoutBackend> (*createTextLayout)(const String&, const std::vector<AttributedString::Run>&,
        const Font& baseFont, RefPtr<Color> baseColor) { nullptr };
};

} // namespace Orvex
