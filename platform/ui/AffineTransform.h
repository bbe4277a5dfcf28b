#pragma once

#include "runtime/Color.h"

namespace Orvex {

// A 2-D affine transform ("CGAffineTransform"): x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    double a { 1 };
    double b { 0 };
    double c { 0 };
    double d { 1 };
    double tx { 0 };
    double ty { 0 };

    static AffineTransform scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }
    static AffineTransform rotation(double radians);
    static AffineTransform translation(double x, double y) { return { 1, 0, 0, 1, x, y }; }

    bool isIdentity() const { return *this == AffineTransform(); }
    // This transform, then the other.
    AffineTransform concatenated(const AffineTransform&) const;
    // The identity when the transform cannot be inverted.
    AffineTransform inverted() const;
    Point apply(Point) const;
    // The bounding box of the transformed rectangle.
    Rect apply(Rect) const;
    bool operator==(const AffineTransform&) const = default;
};

// The bounding box of the rectangle's four corners, each mapped by the function.
template<typename Map> Rect boundingBoxOfMappedCorners(Rect rect, const Map& map)
{
    Point corners[] = { map(rect.origin), map(Point { rect.origin.x + rect.size.width, rect.origin.y }),
        map(Point { rect.origin.x, rect.origin.y + rect.size.height }),
        map(Point { rect.origin.x + rect.size.width, rect.origin.y + rect.size.height }) };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& corner : corners) {
        minX = corner.x < minX ? corner.x : minX;
        maxX = corner.x > maxX ? corner.x : maxX;
        minY = corner.y < minY ? corner.y : minY;
        maxY = corner.y > maxY ? corner.y : maxY;
    }
    return { { minX, minY }, { maxX - minX, maxY - minY } };
}

} // namespace Orvex
