#pragma once

#include "ui/View.h"

namespace Orvex {

// A bar that fills from the left with a value from 0 to 1 ("UIProgressView").
class ProgressView final : public View {
    ORVEX_OBJECT(ProgressView, View)
public:
    ProgressView() = default;
    explicit ProgressView(Rect frame) : View(frame) { }

    float progress() const { return m_progress; }
    // Clamped to 0 … 1.
    void setProgress(float);
    RefPtr<Color> progressTintColor() const { return m_progressTintColor; }
    void setProgressTintColor(RefPtr<Color> color) { m_progressTintColor = std::move(color); }
    RefPtr<Color> trackTintColor() const { return m_trackTintColor; }
    void setTrackTintColor(RefPtr<Color> color) { m_trackTintColor = std::move(color); }

protected:
    void drawRect(GraphicsContext&, Rect) override;

private:
    float m_progress { 0 };
    RefPtr<Color> m_progressTintColor;
    RefPtr<Color> m_trackTintColor;
};

} // namespace Orvex
