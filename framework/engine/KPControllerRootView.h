#pragma once

#include "ui/View.h"
#include <functional>

// The root view of an engine screen whose controller places its parts itself: each layout pass calls
// the controller back, as the platform's viewWillLayoutSubviews / viewDidLayoutSubviews do.
class KPControllerRootView final : public Orvex::View {
    ORVEX_OBJECT(KPControllerRootView, Orvex::View)
public:
    KPControllerRootView() = default;
    explicit KPControllerRootView(std::function<void()> layout) : m_layout(std::move(layout)) { }

protected:
    void layoutSubviews() override
    {
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};
