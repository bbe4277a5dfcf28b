#pragma once

#include "runtime/Color.h"
#include "runtime/WeakPtr.h"
#include <vector>

namespace Orvex {

// A rectangle of the screen ("UIView"): a frame in its superview's coordinates, a tag to find it by,
// and an ordered list of subviews drawn back to front. Main thread only.
class View : public Object {
    ORVEX_OBJECT(View, Object)
public:
    View() = default;
    explicit View(Rect frame);
    ~View() override;

    Rect frame() const { return m_frame; }
    void setFrame(Rect frame) { m_frame = frame; }
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    bool isHidden() const { return m_isHidden; }
    void setHidden(bool hidden) { m_isHidden = hidden; }

    RefPtr<View> superview() const { return m_superview.strongRef(); }
    const std::vector<RefPtr<View>>& subviews() const { return m_subviews; }
    // Moves the view to the front of this view's subviews, taking it from its old superview.
    void addSubview(RefPtr<View>);
    void removeFromSuperview();
    // This view or the first of its descendants, depth first, with the tag.
    RefPtr<View> viewWithTag(int64_t tag) const;

private:
    Rect m_frame;
    int64_t m_tag { 0 };
    bool m_isHidden { false };
    WeakPtr<View> m_superview;
    std::vector<RefPtr<View>> m_subviews;
};

} // namespace Orvex
