/*
 * Builds, combines and inverts 2-D transforms, and maps points and rectangles through them.
 */
#include "ui/AffineTransform.h"

#include <cmath>

namespace Orvex {

AffineTransform AffineTransform::rotation(double radians)
{
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    return { cosine, sine, -sine, cosine, 0, 0 };
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const
{
    // Order matters: scale(2, 2) concatenated with translation(10, 0) takes x = 1 to 12, the
    // reverse takes it to 22.
    return { a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx,
        tx * t.b + ty * t.d + t.ty };
}

AffineTransform AffineTransform::inverted() const
{
    double determinant = a * d - b * c;
    // Avoids dividing by zero or nearly so; even scale(1e-7, 1e-7), with determinant 1e-14, counts
    // as not invertible.
    if (std::abs(determinant) < 1e-12)
        return {};
    return { d / determinant, -b / determinant, -c / determinant, a / determinant, (c * ty - d * tx) / determinant,
        (b * tx - a * ty) / determinant };
}

Point AffineTransform::apply(Point p) const
{
    return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty };
}

Rect AffineTransform::apply(Rect rect) const
{
    return boundingBoxOfMappedCorners(rect, [this](Point point) { return apply(point); });
}

} // namespace Orvex
