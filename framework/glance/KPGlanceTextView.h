#pragma once

#include "glance/KPGlanceObjectView.h"
#include <vector>

namespace Orvex {
class Label;
}

class KPGlanceText;

// Draws a text leaf: one label filling the content, in the style's font, wrapped over the leaf's lines
// or kept to one line (the body style shrinking to 0.7 of its size before it is cut).
class KPGlanceTextView final : public KPGlanceObjectView {
    ORVEX_OBJECT(KPGlanceTextView, KPGlanceObjectView)
public:
    KPGlanceTextView();
    ~KPGlanceTextView() override;

    const Orvex::RefPtr<KPGlanceText>& glanceText() const { return m_glanceText; }
    void setGlanceText(Orvex::RefPtr<KPGlanceText>);
    Orvex::Label& label() const { return *m_label; }

    double contentInset() const override;
    Orvex::Size sizeThatFits(Orvex::Size) const override;
    Orvex::Size intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPGlanceText> m_glanceText;
    Orvex::RefPtr<Orvex::Label> m_label;
    // The label's answers for the last sizes offered: a group measures each child in every layout pass
    // and in its own measuring, and laying out a text is most of the cost of drawing a glance.
    struct Fit {
        Orvex::Size offered;
        Orvex::Size fitting;
    };
    mutable std::vector<Fit> m_fits;
};
