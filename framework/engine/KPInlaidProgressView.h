#pragma once

#include "ui/View.h"

namespace Orvex {
class ActivityIndicatorView;
}

// The progress display's spinner when a screen offers it room (an inlaid-view host) instead of an
// overlay: it spins while no value is known (progress -1, its start) and hides once one is. Main thread.
class KPInlaidProgressView final : public Orvex::View {
    ORVEX_OBJECT(KPInlaidProgressView, Orvex::View)
public:
    KPInlaidProgressView();
    explicit KPInlaidProgressView(Orvex::Rect frame);
    ~KPInlaidProgressView() override;

    float progress() const { return m_progress; }
    void setProgress(float);
    bool cancellable() const { return m_cancellable; }
    void setCancellable(bool cancellable) { m_cancellable = cancellable; }
    Orvex::ActivityIndicatorView& activityIndicator() { return *m_indicator; }

protected:
    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    float m_progress { -1 };
    bool m_cancellable { false };
    Orvex::RefPtr<Orvex::ActivityIndicatorView> m_indicator;
};
