#pragma once

#include "ui/View.h"

namespace Orvex {
class ImageView;
}

// The search glyph above the host's launcher grid: a pull grows it, and a pull of its full height arms it
// (the selected glyph and a haptic tick); a grid released while it is armed asks its host for a search.
class KPPulldownSearchView final : public Orvex::View {
    ORVEX_OBJECT(KPPulldownSearchView, Orvex::View)
public:
    KPPulldownSearchView();
    ~KPPulldownSearchView() override;

    // 28 points of glyph and 2 of gap on each side.
    Orvex::Size intrinsicContentSize() const { return { 32, 32 }; }
    const Orvex::RefPtr<Orvex::Color>& foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(Orvex::RefPtr<Orvex::Color>);
    // In percent of the view's height; 100 and more arms it.
    float progress() const { return m_progress; }
    void setProgress(float);
    bool isArmed() const { return m_armed; }
    Orvex::ImageView& imageView() { return *m_imageView; }
    // The progress of a pull, in points below the content's top: none for no pull.
    float progressForPull(double pull) const;

private:
    Orvex::RefPtr<Orvex::Image> glyph() const;

    Orvex::RefPtr<Orvex::ImageView> m_imageView;
    Orvex::RefPtr<Orvex::Color> m_foregroundColor;
    float m_progress { 0 };
    bool m_armed { false };
};
