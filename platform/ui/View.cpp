#include "ui/View.h"

#include "runtime/ClassBuilder.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(View, "UIView", b.property<&View::tag, &View::setTag>("tag");
                         b.property<&View::isHidden, &View::setHidden>("hidden"))

View::View(Rect frame) : m_frame(frame)
{
}

View::~View()
{
    for (auto& subview : m_subviews)
        subview->m_superview.clear();
}

void View::addSubview(RefPtr<View> view)
{
    if (!view || view.get() == this)
        return;
    view->removeFromSuperview();
    view->m_superview = this;
    m_subviews.push_back(std::move(view));
}

void View::removeFromSuperview()
{
    RefPtr<View> superview = m_superview.strongRef();
    if (!superview)
        return;
    RefPtr<View> protect(this);
    m_superview.clear();
    auto& siblings = superview->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

RefPtr<View> View::viewWithTag(int64_t tag) const
{
    if (m_tag == tag)
        return const_cast<View*>(this);
    for (auto& subview : m_subviews) {
        if (RefPtr<View> found = subview->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

} // namespace Orvex
