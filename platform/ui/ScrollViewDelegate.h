#pragma once

#include "core/RefPtr.h"
#include "runtime/Color.h"
#include "ui/View.h"

namespace Orvex {

class ScrollView;
class View;

// What a scroll view tells as a person drags and zooms it ("UIScrollViewDelegate"); every method is
// optional. Tables and collections tell their own delegates, which are scroll view delegates too.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // Where the content will come to rest, in points per second of the finger's last speed; the
    // delegate may move the target.
    virtual void scrollViewWillEndDragging(ScrollView&, Point velocity, Point& targetContentOffset) { }
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { }
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    // The view that zooming scales; none disables zooming.
    virtual RefPtr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) { }
};

} // namespace Orvex
