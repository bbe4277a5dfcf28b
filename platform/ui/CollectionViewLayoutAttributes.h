#pragma once

#include "runtime/Color.h"
#include "ui/IndexPath.h"

namespace Orvex {

// Where a layout puts one item of a collection ("UICollectionViewLayoutAttributes").
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    Rect frame;
    bool isHidden { false };
    double alpha { 1 };
    int zIndex { 0 };

    Point center() const { return { frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 }; }
    Size size() const { return frame.size; }
};

} // namespace Orvex
