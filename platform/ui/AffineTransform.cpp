#include "ui/AffineTransform.h"

#include <algorithm>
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
    return { a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c, c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx,
        tx * t.b + ty * t.d + t.ty };
}

AffineTransform AffineTransform::inverted() const
{
    double determinant = a * d - b * c;
    if (std::abs(determinant) < 1e-12)
        return {};
    return { d / determinant, -b / determinant, -c / determinant, a / determinant, (c * ty - d * tx) / determinant,
        (b * tx - a * ty) / determinant };
}

Point AffineTransform::apply(Point p) const
{
    return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty };
}

Rect AffineTransform::apply(Rect r) const
{
    Point corners[] = { apply(r.origin), apply(Point { r.origin.x + r.size.width, r.origin.y }),
        apply(Point { r.origin.x, r.origin.y + r.size.height }),
        apply(Point { r.origin.x + r.size.width, r.origin.y + r.size.height }) };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

} // namespace Orvex
