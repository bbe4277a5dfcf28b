#pragma once

#include "ui/View.h"
#include <vector>

namespace Orvex {

// A column of views ("UIStackView" on the vertical axis, filling): its arranged subviews are laid out
// top to bottom, `spacing` apart, each as wide as the stack and as high as it fits at that width, or
// as its minimum height when that is more; hidden ones take no room. Arranging a view makes it a
// subview; `removeArrangedSubview` only stops arranging it, as on the platform, so that a caller
// takes it out with `removeFromSuperview`. Main thread only.
class StackView : public View {
    ORVEX_OBJECT(StackView, View)
public:
    StackView();
    ~StackView() override;

    double spacing() const { return m_spacing; }
    void setSpacing(double);
    const std::vector<RefPtr<View>>& arrangedSubviews() const { return m_arranged; }
    void addArrangedSubview(RefPtr<View>);
    // At the end when the index is past it; a view arranged already moves to the index.
    void insertArrangedSubview(RefPtr<View>, size_t index);
    void removeArrangedSubview(const View&);
    // The least height the view is given (a height constraint of the layout); 0 unless set.
    double minimumHeightOfArrangedSubview(const View&) const;
    void setMinimumHeightOfArrangedSubview(const View&, double);

    // The width asked for and the height of the arranged views, spacing included.
    Size sizeThatFits(Size) const override;
    Size intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    double heightOf(const View&, double width) const;

    std::vector<RefPtr<View>> m_arranged;
    std::vector<std::pair<const View*, double>> m_minimumHeights;
    double m_spacing { 0 };
};

} // namespace Orvex
