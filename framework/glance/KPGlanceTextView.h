#pragma once

#include "glance/KPGlanceObjectView.h"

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
};
