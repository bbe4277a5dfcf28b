#pragma once

#include "image/Image.h"
#include <memory>
#include <optional>
#include <vector>

namespace Orvex {

enum class BlendMode { Normal, Copy, SourceIn, SourceAtop, DestinationIn, DestinationOut, Clear, Multiply, Screen };
enum class InterpolationQuality { Default, None, Low, Medium, High };
enum class FillRule { NonZero, EvenOdd };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class GraphicsBackend;
class TextLayout;

struct GradientStop {
    double location { 0 };
    RefPtr<Color> color;
};

// A bitmap drawing context of a size in points and a scale (pixels per point), as images are drawn
// into: the origin is the top left corner and y grows downwards. It starts transparent, or black
// when opaque. Clips (rectangles, rounded rectangles, paths, an image's alpha) hold until the state
// they were set in is restored. A context whose size has no pixels is invalid: it draws nothing and
// makes no image. The drawing is cairo's, in the drawing module (image/DrawingModule.h); without the
// module every context is invalid. One thread at a time.
class GraphicsContext final {
public:
    GraphicsContext(Size, double scale, bool opaque = false);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    bool isValid() const { return m_backend != nullptr; }
    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    int pixelWidth() const;
    int pixelHeight() const;

    void saveState();
    void restoreState();

    void setFillColor(const Color&);
    void setStrokeColor(const Color&);
    void setLineWidth(double);
    // How strokes end and turn: butt ends and mitred corners unless set.
    void setLineCap(LineCap);
    void setLineJoin(LineJoin);
    void setBlendMode(BlendMode);
    // Opacity applied to everything drawn from now on (0 to 1).
    void setAlpha(double);
    void setInterpolationQuality(InterpolationQuality);
    void translate(double x, double y);
    void scaleBy(double x, double y);
    void rotateBy(double radians);
    // Applies the matrix (x' = a x + c y + tx, y' = b x + d y + ty) to what is drawn from now on.
    void concatenate(double a, double b, double c, double d, double tx, double ty);
    // Dash lengths (on, off, …) in points for the strokes to come; empty for solid lines.
    void setLineDash(const std::vector<double>& lengths, double phase = 0);

    // Makes the area transparent (black in an opaque context), within the current clip.
    void clearRect(Rect);
    void clear();
    void fillRect(Rect);
    void fillRoundedRect(Rect, double cornerRadius);

    // The current path, built up by these calls and used up by fillPath, strokePath and clipToPath.
    void beginPath();
    void moveTo(Point);
    void lineTo(Point);
    void closePath();
    void addRect(Rect);
    void addRoundedRect(Rect, double cornerRadius);
    void addEllipse(Rect);
    void fillPath(FillRule = FillRule::NonZero);
    void strokePath();
    void clipToPath(FillRule = FillRule::NonZero);

    void clipToRect(Rect);
    void clipToRoundedRect(Rect, double cornerRadius);
    // Restricts drawing to the image's shape: what is drawn afterwards keeps the image's alpha
    // (the image stretched upright over the rectangle; outside it nothing is drawn).
    void clipToImageMask(Rect, const Image&);

    // The image stretched over the rectangle.
    void drawImage(const Image&, Rect);
    // The text with the top left corner of its first line at the point.
    void drawText(const TextLayout&, Point);
    // Blurs what was drawn so far inside the rectangle (a gaussian of about the radius, in points).
    void blur(Rect, double radius);
    // A gradient between two points over the whole clip, colours placed at their locations (0 to 1).
    void drawLinearGradient(Point start, Point end, const std::vector<GradientStop>&);

    // The size in device pixels that a size in points covers under the current transform; nothing when
    // the transform turns or skews it.
    std::optional<Size> deviceSize(Size) const;
    // The rectangle of device pixels that a rectangle in points covers under the current transform;
    // nothing when the transform turns or skews it.
    std::optional<Rect> deviceRect(Rect) const;

    // What was drawn, as an image of the context's scale, or null for an invalid context.
    RefPtr<Image> makeImage() const;
    // The same without a copy of the pixels: the context is invalid afterwards.
    RefPtr<Image> takeImage();
    // The pixels drawn so far, for a caller that shows them at once; valid until the next drawing.
    const Bitmap* pixels() const;
    // A copy of the pixels drawn so far (premultiplied, see Bitmap).
    RefPtr<Bitmap> copyBitmap() const;

private:
    Size m_size;
    double m_scale;
    std::unique_ptr<GraphicsBackend> m_backend;
};

} // namespace Orvex
