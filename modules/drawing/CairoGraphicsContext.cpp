// The drawing module: the one place that speaks to cairo (and, in PangoTextLayout, to pango); see
// image/DrawingModule.h.
#include "image/DrawingModule.h"

#include "PangoTextLayout.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace Orvex {

namespace {

// Cairo objects are reference counted: this gives up one reference, so a surface that a pattern or
// context still refers to outlives its SurfacePtr. The pixels under it are not covered by that
// count.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

double clamp01(double value)
{
    // NaN is tested first because std::clamp would hand it back unchanged; it becomes 0, as does
    // anything negative.
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

// A partly covered pixel counts, except for the rounding error of single-precision sizes (a fitted size
// of 48.0000038 points is 48 pixels, not 49 with an all but empty last row).
int pixelsFor(double points, double scale)
{
    // The tolerance is a millionth of the size, at least 1e-6. 48.0000038 at scale 1 loses
    // 0.000048 and rounds up to 48, while 10.5 still becomes 11.
    double exact = points * scale;
    double pixels = std::ceil(exact - std::max(1e-6, std::abs(exact) * 1e-6));
    // NaN fails both comparisons, so it yields 0 just like sizes that are empty, negative or a
    // million pixels and more. The range check also has to precede the cast, which is undefined
    // for values an int cannot hold.
    return pixels > 0 && pixels < 1e6 ? static_cast<int>(pixels) : 0;
}

// A surface over an image's pixels; the image keeps the bitmap alive while the surface is used.
SurfacePtr surfaceFor(const Bitmap& bitmap)
{
    // Cairo does not copy the pixels, so drawing on such a surface writes straight into the
    // bitmap; for masks and source images it is only read. The const_cast is there because cairo
    // takes a mutable pointer either way. ARGB32 means premultiplied colour in native-endian
    // 32-bit words, which blur relies on too.
    return SurfacePtr(cairo_image_surface_create_for_data(const_cast<uint8_t*>(bitmap.data()), CAIRO_FORMAT_ARGB32,
        bitmap.width(), bitmap.height(), static_cast<int>(bitmap.bytesPerRow())));
}

// SourceIn and DestinationIn are unbounded in cairo: they also change pixels outside the drawn
// shape, as far as the clip reaches. The other operators here leave those pixels alone when a
// shape is filled directly.
cairo_operator_t operatorFor(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::Copy:
        return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
        return CAIRO_OPERATOR_IN;
    case BlendMode::SourceAtop:
        return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::Clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_filter_t filterFor(InterpolationQuality quality)
{
    switch (quality) {
    case InterpolationQuality::None:
        return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::Low:
        return CAIRO_FILTER_BILINEAR;
    case InterpolationQuality::High:
        return CAIRO_FILTER_BEST;
    case InterpolationQuality::Default:
    case InterpolationQuality::Medium:
        break;
    }
    return CAIRO_FILTER_GOOD;
}

// Replaces whatever source the context had, so the drawing methods call it right before each fill
// or stroke.
void setSourceColor(cairo_t* cr, const Color& color)
{
    cairo_set_source_rgba(
        cr, clamp01(color.red()), clamp01(color.green()), clamp01(color.blue()), clamp01(color.alpha()));
}

void roundedRectPath(cairo_t* cr, Rect rect, double radius)
{
    double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    // Opposite corners may meet but not overlap: a radius of 30 on a 100 by 20 rectangle is cut to
    // 10, which turns the short sides into half circles.
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new sub-path, cairo_arc would draw a line from the current point of an earlier
    // contour to the first corner. Between the arcs that same joining line is wanted: it forms the
    // straight sides, running from the top right corner by way of bottom right and bottom left to
    // top left.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

// Draws into a bitmap through a cairo context, with coordinates in points. Settings that cairo
// keeps go straight to it; colours, opacity, image quality and the mask live in State and are
// applied when something is drawn, mostly through paint. Once there is no State, drawing calls do
// nothing and queries return 0, null or nullopt.
class CairoGraphicsContext final : public GraphicsBackend {
public:
    CairoGraphicsContext(Size, double scale, bool opaque);
    ~CairoGraphicsContext() override;

    bool isValid() const { return m_state != nullptr; }

    int pixelWidth() const override;
    int pixelHeight() const override;
    void saveState() override;
    void restoreState() override;
    void setFillColor(const Color&) override;
    void setStrokeColor(const Color&) override;
    void setLineWidth(double) override;
    void setLineCap(LineCap) override;
    void setLineJoin(LineJoin) override;
    void setBlendMode(BlendMode) override;
    void setAlpha(double) override;
    void setInterpolationQuality(InterpolationQuality) override;
    void translate(double x, double y) override;
    void scaleBy(double x, double y) override;
    void rotateBy(double radians) override;
    void concatenate(double a, double b, double c, double d, double tx, double ty) override;
    void setLineDash(const std::vector<double>& lengths, double phase) override;
    void clearRect(Rect) override;
    void fillRect(Rect) override;
    void fillRoundedRect(Rect, double cornerRadius) override;
    void beginPath() override;
    void moveTo(Point) override;
    void lineTo(Point) override;
    void closePath() override;
    void addRect(Rect) override;
    void addRoundedRect(Rect, double cornerRadius) override;
    void addEllipse(Rect) override;
    void fillPath(FillRule) override;
    void strokePath() override;
    void clipToPath(FillRule) override;
    void clipToRect(Rect) override;
    void clipToRoundedRect(Rect, double cornerRadius) override;
    void clipToImageMask(Rect, const Image&) override;
    void drawImage(const Image&, Rect) override;
    void drawText(const TextLayoutBackend&, Point) override;
    void blur(Rect, double radius) override;
    void drawLinearGradient(Point start, Point end, const std::vector<GradientStop>&) override;
    std::optional<Size> deviceSize(Size) const override;
    std::optional<Rect> deviceRect(Rect) const override;
    RefPtr<Bitmap> takeBitmap() override;
    const Bitmap* pixels() const override;
    RefPtr<Bitmap> copyBitmap() const override;

private:
    struct State;
    template<typename Draw> void paint(Draw&&);

    // Pixels per point, above zero. It is already part of cairo's matrix, so only code that
    // bypasses the matrix, such as blur, multiplies by it.
    double m_scale;
    bool m_opaque;
    // Null when construction failed and again after takeBitmap, which is why the public methods
    // check it first.
    std::unique_ptr<State> m_state;
};

// What cairo's own save/restore does not keep: colours, opacity, the image mask and its bitmap.
struct CairoGraphicsContext::State {
    struct Saved {
        RefPtr<Color> fill;
        RefPtr<Color> stroke;
        double alpha { 1 };
        InterpolationQuality quality { InterpolationQuality::Default };
        // Shared because saveState copies the whole struct: every saved level that has the same
        // mask refers to one pattern.
        std::shared_ptr<cairo_pattern_t> mask;
        // The pattern keeps its surface alive but not the pixels beneath, so this reference must
        // last as long as the mask does.
        RefPtr<Bitmap> maskBitmap;
    };
    // Declared before the surface so that it is destroyed after it: the surface points into these
    // pixels.
    RefPtr<Bitmap> bitmap;
    SurfacePtr surface;
    cairo_t* cr { nullptr };
    Saved current;
    std::vector<Saved> stack;
    // Runs before the members are destroyed, so the context goes first, then the surface, then the
    // bitmap.
    ~State()
    {
        if (cr)
            cairo_destroy(cr);
    }
};

// Every early return leaves m_state null, which isValid reports; whatever was created up to then
// is freed by the local State. A scale that is zero, negative or NaN counts as 1.
CairoGraphicsContext::CairoGraphicsContext(Size size, double scale, bool opaque)
    : m_scale(scale > 0 ? scale : 1)
    , m_opaque(opaque)
{
    auto bitmap = Bitmap::create(pixelsFor(size.width, m_scale), pixelsFor(size.height, m_scale));
    if (!bitmap)
        return;
    auto state = std::make_unique<State>();
    state->bitmap = std::move(bitmap);
    state->surface = surfaceFor(*state->bitmap);
    if (cairo_surface_status(state->surface.get()) != CAIRO_STATUS_SUCCESS)
        return;
    // cairo_create does not return null on failure but a context in an error state, hence the
    // status check. The context is stored first so that State destroys it in that case as well.
    state->cr = cairo_create(state->surface.get());
    if (cairo_status(state->cr) != CAIRO_STATUS_SUCCESS)
        return;
    // From here on callers draw in points: at scale 2, a rectangle 10 points wide covers 20
    // pixels.
    cairo_scale(state->cr, m_scale, m_scale);
    // The fill and stroke colours must never be null, since the drawing methods dereference them
    // unchecked.
    state->current.fill = Color::create(0, 0, 0, 1);
    state->current.stroke = Color::create(0, 0, 0, 1);
    if (opaque) {
        cairo_set_source_rgb(state->cr, 0, 0, 0);
        cairo_paint(state->cr);
    }
    m_state = std::move(state);
}

CairoGraphicsContext::~CairoGraphicsContext() = default;

int CairoGraphicsContext::pixelWidth() const
{
    return m_state ? m_state->bitmap->width() : 0;
}

int CairoGraphicsContext::pixelHeight() const
{
    return m_state ? m_state->bitmap->height() : 0;
}

// Runs a drawing callback with the current mask and opacity. The callback must build its own path
// and set its own source, because it may be drawing into a temporary group instead of the bitmap.
// With no mask and full opacity it draws directly, and the blend mode applies to the shape itself.
template<typename Draw> void CairoGraphicsContext::paint(Draw&& draw)
{
    cairo_t* cr = m_state->cr;
    double alpha = m_state->current.alpha;
    if (!m_state->current.mask && alpha >= 1) {
        draw(cr);
        return;
    }
    // Drawn into a group first, then composited through the mask and the opacity with the blend mode.
    cairo_operator_t op = cairo_get_operator(cr);
    // The group starts out transparent and inherits the matrix, clip and line settings. The
    // callback draws into it with OVER, as a blend mode such as SourceIn would find nothing there
    // to combine with; the caller's mode is put back for compositing.
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, op);
    auto applyMask = [&] {
        // The mask's matrix maps from device space (see clipToImageMask).
        cairo_save(cr);
        // Only the mask is affected by this change of matrix. The popped group became the source
        // under the earlier matrix, and cairo fixes a source's position at the time it is set.
        cairo_identity_matrix(cr);
        cairo_mask(cr, m_state->current.mask.get());
        cairo_restore(cr);
    };
    if (m_state->current.mask) {
        if (alpha < 1) {
            cairo_push_group(cr);
            applyMask();
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        } else
            applyMask();
    } else
        cairo_paint_with_alpha(cr, alpha);
}

// Cairo's state and our stack are pushed together and must stay equally deep. The path belongs to
// neither, so it survives both saving and restoring.
void CairoGraphicsContext::saveState()
{
    if (!m_state)
        return;
    cairo_save(m_state->cr);
    m_state->stack.push_back(m_state->current);
}

void CairoGraphicsContext::restoreState()
{
    // A restore without a matching save is ignored here; passed on to cairo, it would put the
    // context into an error state in which all further drawing is dropped.
    if (!m_state || m_state->stack.empty())
        return;
    cairo_restore(m_state->cr);
    m_state->current = std::move(m_state->stack.back());
    m_state->stack.pop_back();
}

void CairoGraphicsContext::setFillColor(const Color& color)
{
    // Stores a colour of its own, so the caller's object need not outlive the call.
    if (m_state)
        m_state->current.fill = Color::create(color.red(), color.green(), color.blue(), color.alpha());
}

void CairoGraphicsContext::setStrokeColor(const Color& color)
{
    if (m_state)
        m_state->current.stroke = Color::create(color.red(), color.green(), color.blue(), color.alpha());
}

// The width is in user units and is transformed by the matrix in force when the path is stroked,
// not by the one in force now.
void CairoGraphicsContext::setLineWidth(double width)
{
    if (m_state)
        cairo_set_line_width(m_state->cr, width);
}

void CairoGraphicsContext::setLineCap(LineCap cap)
{
    // In the order of LineCap and LineJoin.
    static constexpr cairo_line_cap_t caps[] = { CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE };
    if (m_state)
        cairo_set_line_cap(m_state->cr, caps[static_cast<size_t>(cap)]);
}

void CairoGraphicsContext::setLineJoin(LineJoin join)
{
    // The enumerator's value is used as the index, here and for the caps, so a new enumerator
    // needs an entry at the same position.
    static constexpr cairo_line_join_t joins[] = { CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL };
    if (m_state)
        cairo_set_line_join(m_state->cr, joins[static_cast<size_t>(join)]);
}

// Kept in cairo itself, so cairo_save covers it and State has no field for it; paint reads it back
// from there.
void CairoGraphicsContext::setBlendMode(BlendMode mode)
{
    if (m_state)
        cairo_set_operator(m_state->cr, operatorFor(mode));
}

// Takes effect per drawing call, not per layer: two overlapping fills at 0.5 in Normal mode cover
// an empty pixel to 0.75.
void CairoGraphicsContext::setAlpha(double alpha)
{
    if (m_state)
        m_state->current.alpha = clamp01(alpha);
}

void CairoGraphicsContext::setInterpolationQuality(InterpolationQuality quality)
{
    if (m_state)
        m_state->current.quality = quality;
}

void CairoGraphicsContext::translate(double x, double y)
{
    if (m_state)
        cairo_translate(m_state->cr, x, y);
}

void CairoGraphicsContext::scaleBy(double x, double y)
{
    // A factor of zero would make the matrix impossible to invert, which cairo answers with a
    // lasting error state, so the call is dropped.
    if (m_state && x && y)
        cairo_scale(m_state->cr, x, y);
}

void CairoGraphicsContext::rotateBy(double radians)
{
    if (m_state)
        cairo_rotate(m_state->cr, radians);
}

// The new matrix acts before the existing one: a point (x, y) first becomes (a*x + c*y + tx, b*x +
// d*y + ty) and then goes through the transformations set earlier.
void CairoGraphicsContext::concatenate(double a, double b, double c, double d, double tx, double ty)
{
    if (!m_state)
        return;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, a, b, c, d, tx, ty);
    cairo_transform(m_state->cr, &matrix);
}

// An empty list switches dashing off and gives solid lines again.
void CairoGraphicsContext::setLineDash(const std::vector<double>& lengths, double phase)
{
    if (m_state)
        cairo_set_dash(m_state->cr, lengths.data(), static_cast<int>(lengths.size()), phase);
}

// Erases to black in an opaque context and to transparent otherwise. The matrix and clip apply,
// but blend mode, opacity and mask do not, as this bypasses paint. The save and restore bring back
// the caller's operator and source.
void CairoGraphicsContext::clearRect(Rect rect)
{
    if (!m_state)
        return;
    cairo_t* cr = m_state->cr;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    if (m_opaque) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgb(cr, 0, 0, 0);
    } else
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CairoGraphicsContext::fillRect(Rect rect)
{
    if (!m_state)
        return;
    // Drops any path the caller has begun, which would otherwise be filled along with the
    // rectangle.
    cairo_new_path(m_state->cr);
    paint([&](cairo_t* cr) {
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        setSourceColor(cr, *m_state->current.fill);
        cairo_fill(cr);
    });
}

void CairoGraphicsContext::fillRoundedRect(Rect rect, double cornerRadius)
{
    beginPath();
    addRoundedRect(rect, cornerRadius);
    fillPath(FillRule::NonZero);
}

void CairoGraphicsContext::beginPath()
{
    if (m_state)
        cairo_new_path(m_state->cr);
}

void CairoGraphicsContext::moveTo(Point point)
{
    if (m_state)
        cairo_move_to(m_state->cr, point.x, point.y);
}

void CairoGraphicsContext::lineTo(Point point)
{
    if (m_state)
        cairo_line_to(m_state->cr, point.x, point.y);
}

void CairoGraphicsContext::closePath()
{
    if (m_state)
        cairo_close_path(m_state->cr);
}

void CairoGraphicsContext::addRect(Rect rect)
{
    if (m_state)
        cairo_rectangle(m_state->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void CairoGraphicsContext::addRoundedRect(Rect rect, double cornerRadius)
{
    if (m_state)
        roundedRectPath(m_state->cr, rect, cornerRadius);
}

// Adds a unit circle under a temporary matrix. Cairo transforms points as they are added, so the
// ellipse keeps its shape after the restore, and a later stroke is not distorted by the scaling.
// Empty rectangles are turned away because their scale would be zero.
void CairoGraphicsContext::addEllipse(Rect rect)
{
    if (!m_state || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_t* cr = m_state->cr;
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
    cairo_scale(cr, rect.size.width / 2, rect.size.height / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void CairoGraphicsContext::fillPath(FillRule rule)
{
    if (!m_state)
        return;
    cairo_t* cr = m_state->cr;
    // The path is taken out and added again inside the callback. It has to be emptied in between:
    // appended to itself, every contour would count twice, and the even-odd rule would fill
    // nothing. The copy is in user coordinates, which fit because the matrix is the same in the
    // group.
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    paint([&](cairo_t* cr) {
        cairo_append_path(cr, path);
        cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        setSourceColor(cr, *m_state->current.fill);
        cairo_fill(cr);
    });
    cairo_path_destroy(path);
}

void CairoGraphicsContext::strokePath()
{
    if (!m_state)
        return;
    cairo_t* cr = m_state->cr;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    // Line width, cap, join and dash come from the cairo context, and a group inherits them, so
    // only the colour has to be set here.
    paint([&](cairo_t* cr) {
        cairo_append_path(cr, path);
        setSourceColor(cr, *m_state->current.stroke);
        cairo_stroke(cr);
    });
    cairo_path_destroy(path);
}

// Uses up the current path and intersects it with the existing clip. The clip can only shrink this
// way; restoreState is what widens it again.
void CairoGraphicsContext::clipToPath(FillRule rule)
{
    if (!m_state)
        return;
    cairo_set_fill_rule(m_state->cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_state->cr);
}

void CairoGraphicsContext::clipToRect(Rect rect)
{
    if (!m_state)
        return;
    cairo_new_path(m_state->cr);
    cairo_rectangle(m_state->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(m_state->cr);
}

void CairoGraphicsContext::clipToRoundedRect(Rect rect, double cornerRadius)
{
    if (!m_state)
        return;
    cairo_new_path(m_state->cr);
    roundedRectPath(m_state->cr, rect, cornerRadius);
    // The rule is set explicitly because an earlier even-odd fill or clip may have left its own
    // behind.
    cairo_set_fill_rule(m_state->cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_state->cr);
}

void CairoGraphicsContext::clipToImageMask(Rect rect, const Image& image)
{
    if (!m_state || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_t* cr = m_state->cr;
    // Outside the rectangle nothing is drawn, as with a mask image that does not cover the context.
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    RefPtr<Bitmap> bitmap = image.bitmapRef();
    SurfacePtr surface = surfaceFor(*bitmap);
    // The mask pattern is built once, here, and used by paint for each later drawing. Its alpha
    // channel decides how much shows through, and its filter is the quality set at this moment,
    // whatever is chosen afterwards.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_matrix_t matrix;
    cairo_matrix_t userToDevice;
    cairo_get_matrix(cr, &userToDevice);
    // Composes mask pixels to rectangle to device, then inverts it, because a pattern matrix leads
    // from the drawing space to the pattern. A mask 100 pixels wide on a rectangle at x 10, 50
    // points wide, at scale 2: pixel 50 lies at point 35 and device 70, so the inverse takes 70
    // back to 50.
    cairo_matrix_init_translate(&matrix, rect.origin.x, rect.origin.y);
    cairo_matrix_scale(&matrix, rect.size.width / bitmap->width(), rect.size.height / bitmap->height());
    cairo_matrix_multiply(&matrix, &matrix, &userToDevice);
    cairo_matrix_invert(&matrix);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, filterFor(m_state->current.quality));
    // Repeats the edge pixels, so that smoothing does not blend the rim of the mask with
    // transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    m_state->current.mask = std::shared_ptr<cairo_pattern_t>(pattern, cairo_pattern_destroy);
    m_state->current.maskBitmap = std::move(bitmap);
}

void CairoGraphicsContext::drawImage(const Image& image, Rect rect)
{
    if (!m_state || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    const Bitmap& bitmap = image.bitmap();
    SurfacePtr surface = surfaceFor(bitmap);
    cairo_new_path(m_state->cr);
    paint([&](cairo_t* cr) {
        // The restore also removes the image as source, so the context does not hold on to a
        // surface whose pixels it does not own.
        cairo_save(cr);
        // The clip is what ends the image at the rectangle, since the padded source below goes on
        // without limit and cairo_paint fills everything it may.
        cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        cairo_clip(cr);
        cairo_translate(cr, rect.origin.x, rect.origin.y);
        // One unit is now one image pixel: 200 pixels across 100 points gives a factor of 0.5. The
        // source must be set after this, as it takes on the matrix of that moment.
        cairo_scale(cr, rect.size.width / bitmap.width(), rect.size.height / bitmap.height());
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_pattern_t* source = cairo_get_source(cr);
        cairo_pattern_set_filter(source, filterFor(m_state->current.quality));
        cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_restore(cr);
    });
}

void CairoGraphicsContext::drawText(const TextLayoutBackend& layout, Point origin)
{
    if (!m_state)
        return;
    cairo_new_path(m_state->cr);
    // The cast is unchecked: the layout must be one made by createTextLayout of this same module.
    paint([&](cairo_t* cr) { static_cast<const PangoTextLayout&>(layout).draw(cr, origin); });
}

namespace {

// One pass of a box blur along rows (or columns) of premultiplied pixels, from source to target.
void boxBlur(const uint32_t* source, uint32_t* target, int length, int count, size_t along, size_t across, int radius)
{
    // Each pixel becomes the average of itself and radius neighbours on either side. The two steps
    // are array distances, to the next pixel of a line and to the next line, which lets one
    // function do rows and columns. Source and target must differ, because pixels already passed
    // are read again when they leave the window.
    int window = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const uint32_t* in = source + across * line;
        uint32_t* out = target + across * line;
        uint32_t sums[4] = {};
        auto add = [&](int index, int sign) {
            // Beyond the ends the edge pixel repeats, so the window always holds the same number
            // of samples. A sign of -1 works on the unsigned sums because they wrap around and
            // come out right.
            uint32_t pixel = in[along * std::clamp(index, 0, length - 1)];
            for (int channel = 0; channel < 4; ++channel)
                sums[channel] += sign * ((pixel >> (channel * 8)) & 0xFF);
        };
        for (int index = -radius; index <= radius; ++index)
            add(index, 1);
        for (int index = 0; index < length; ++index) {
            uint32_t pixel = 0;
            // Half the window is added to round to the nearest value. With radius 1, a channel of
            // 0, 0, 9 becomes 0, 3, 6: the last sum is 0 + 9 + 9 = 18, and (18 + 1) / 3 = 6.
            // Colour stays at or below alpha, as premultiplied pixels require, because all
            // channels are averaged alike.
            for (int channel = 0; channel < 4; ++channel)
                pixel |= ((sums[channel] + window / 2) / window) << (channel * 8);
            out[along * index] = pixel;
            // Slides the window by one pixel instead of summing it anew, so the cost does not
            // depend on the radius.
            add(index + radius + 1, 1);
            add(index - radius, -1);
        }
    }
}

} // namespace

// Blurs pixels already drawn, in place. The rectangle is scaled by m_scale only: matrix, clip,
// mask and opacity play no part.
void CairoGraphicsContext::blur(Rect rect, double radius)
{
    if (!m_state || radius <= 0)
        return;
    // The pixels are accessed behind cairo's back: pending drawing must be flushed before they are
    // read, and the surface marked dirty after they are written.
    cairo_surface_flush(m_state->surface.get());
    Bitmap& bitmap = *m_state->bitmap;
    // Rounded outwards to whole pixels and cut to the bitmap: x 10.3 with width 5 at scale 2 spans
    // 20.6 to 30.6, so columns 20 to 30.
    int x0 = std::clamp(static_cast<int>(std::floor(rect.origin.x * m_scale)), 0, bitmap.width());
    int y0 = std::clamp(static_cast<int>(std::floor(rect.origin.y * m_scale)), 0, bitmap.height());
    int x1 = std::clamp(static_cast<int>(std::ceil((rect.origin.x + rect.size.width) * m_scale)), 0, bitmap.width());
    int y1 = std::clamp(static_cast<int>(std::ceil((rect.origin.y + rect.size.height) * m_scale)), 0, bitmap.height());
    int width = x1 - x0;
    int height = y1 - y0;
    if (width <= 0 || height <= 0)
        return;
    // Three box passes each way come close to a gaussian whose deviation is about half the radius.
    int box = std::max(1, static_cast<int>(std::lround(radius * m_scale / 2)));
    // Works on a copy of the area alone, so nothing outside the rectangle bleeds into it.
    std::vector<uint32_t> area(static_cast<size_t>(width) * height);
    std::vector<uint32_t> scratch(area.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(bitmap.row(y0 + y) + x0, width, area.data() + static_cast<size_t>(y) * width);
    // Rows go from area to scratch and columns back, so the result ends up in area. Radius 8 at
    // scale 1 gives box 4 and a window of 9; three passes add up to a variance of 3 * (81 - 1) /
    // 12 = 20, a deviation of about 4.5.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(area.data(), scratch.data(), width, height, 1, width, box);
        boxBlur(scratch.data(), area.data(), height, width, width, 1, box);
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(area.data() + static_cast<size_t>(y) * width, width, bitmap.row(y0 + y) + x0);
    cairo_surface_mark_dirty(m_state->surface.get());
}

// Fills the whole clip, not just the stretch between the points: beyond them the end colours
// continue. Callers limit it by clipping first. Stops without a colour are skipped.
void CairoGraphicsContext::drawLinearGradient(Point start, Point end, const std::vector<GradientStop>& stops)
{
    if (!m_state || stops.empty())
        return;
    PatternPtr gradient(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    for (const auto& stop : stops) {
        if (!stop.color)
            continue;
        const Color& c = *stop.color;
        cairo_pattern_add_color_stop_rgba(gradient.get(), clamp01(stop.location), clamp01(c.red()), clamp01(c.green()),
            clamp01(c.blue()), clamp01(c.alpha()));
    }
    cairo_new_path(m_state->cr);
    paint([&](cairo_t* cr) {
        cairo_set_source(cr, gradient.get());
        cairo_paint(cr);
    });
}

RefPtr<Bitmap> CairoGraphicsContext::copyBitmap() const
{
    if (!m_state)
        return nullptr;
    cairo_surface_flush(m_state->surface.get());
    return m_state->bitmap->copy();
}

// Hands over the bitmap without copying it and leaves the context without state. The surface is
// finished first so that cairo lets go of the pixels, and the reference is moved out before the
// state is destroyed.
RefPtr<Bitmap> CairoGraphicsContext::takeBitmap()
{
    if (!m_state)
        return nullptr;
    cairo_surface_finish(m_state->surface.get());
    RefPtr<Bitmap> bitmap = std::move(m_state->bitmap);
    m_state.reset();
    return bitmap;
}

// The pointer is borrowed: it shows later drawing too and is good only until takeBitmap or the end
// of the context. copyBitmap gives an independent snapshot.
const Bitmap* CairoGraphicsContext::pixels() const
{
    if (!m_state)
        return nullptr;
    cairo_surface_flush(m_state->surface.get());
    return m_state->bitmap.get();
}

std::optional<Size> CairoGraphicsContext::deviceSize(Size size) const
{
    if (!m_state)
        return std::nullopt;
    cairo_matrix_t matrix;
    cairo_get_matrix(m_state->cr, &matrix);
    // With rotation or skew, quarter turns included, an upright rectangle has no simple device
    // counterpart here, so there is no answer. Mirroring is fine, as the absolute values below
    // drop the sign.
    if (matrix.xy != 0 || matrix.yx != 0)
        return std::nullopt;
    return Size { std::abs(size.width * matrix.xx), std::abs(size.height * matrix.yy) };
}

std::optional<Rect> CairoGraphicsContext::deviceRect(Rect rect) const
{
    if (!m_state)
        return std::nullopt;
    cairo_matrix_t matrix;
    cairo_get_matrix(m_state->cr, &matrix);
    if (matrix.xy != 0 || matrix.yx != 0)
        return std::nullopt;
    double x0 = rect.origin.x;
    double y0 = rect.origin.y;
    double x1 = rect.origin.x + rect.size.width;
    double y1 = rect.origin.y + rect.size.height;
    // The matrix includes m_scale. After scaleBy(-1, 1) at scale 2, x from 10 to 15 turns into -20
    // to -30; taking the minimum and the absolute difference yields origin -30 and width 10.
    cairo_matrix_transform_point(&matrix, &x0, &y0);
    cairo_matrix_transform_point(&matrix, &x1, &y1);
    return Rect { { std::min(x0, x1), std::min(y0, y1) }, { std::abs(x1 - x0), std::abs(y1 - y0) } };
}

namespace {

std::unique_ptr<GraphicsBackend> createContext(Size size, double scale, bool opaque)
{
    auto context = std::make_unique<CairoGraphicsContext>(size, scale, opaque);
    // Callers get null rather than a context that silently draws nothing.
    if (!context->isValid())
        return nullptr;
    return context;
}

std::unique_ptr<TextLayoutBackend> createTextLayout(
    const String& text, const std::vector<AttributedString::Run>& runs, const Font& baseFont, RefPtr<Color> baseColor)
{
    return std::make_unique<PangoTextLayout>(text, runs, baseFont, std::move(baseColor));
}

} // namespace

} // namespace Orvex

// The module's entry point, exported under an unmangled name so it can be looked up at run time.
// The table is static: callers do not own it, and the version in it is the one this module was
// compiled with.
extern "C" __attribute__((visibility("default"))) const Orvex::DrawingModule* orvexDrawingModule()
{
    static const Orvex::DrawingModule module { Orvex::DrawingModule::description.version, Orvex::createContext,
        Orvex::createTextLayout };
    return &module;
}
