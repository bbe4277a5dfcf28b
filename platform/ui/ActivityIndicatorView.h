#pragma once

#include "ui/View.h"

namespace Orvex {

// A spinner that shows work without a known end ("UIActivityIndicatorView"). It draws still spokes:
// headless rendering has no animation to show, so "animating" only decides whether it is visible when
// it hides while stopped.
class ActivityIndicatorView final : public View {
    ORVEX_OBJECT(ActivityIndicatorView, View)
public:
    // The platform's style numbers; 100 is the medium one.
    static constexpr int64_t styleMedium = 100;
    static constexpr int64_t styleLarge = 101;

    explicit ActivityIndicatorView(int64_t style = styleMedium);

    int64_t activityIndicatorViewStyle() const { return m_style; }
    bool isAnimating() const { return m_isAnimating; }
    void startAnimating();
    void stopAnimating();
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool);
    RefPtr<Color> color() const { return m_color; }
    void setColor(RefPtr<Color>);

    // Twelve spokes round the centre, fading clockwise; shared with the progress overlay's spinner.
    static void drawSpokes(GraphicsContext&, Point centre, double radius, double lineWidth, const Color&);

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    void updateHidden();

    int64_t m_style;
    bool m_isAnimating { false };
    bool m_hidesWhenStopped { true };
    RefPtr<Color> m_color;
};

} // namespace Orvex
