#pragma once

#include "ui/View.h"
#include <functional>

// The root view of a screen whose controller places the parts itself: each layout pass calls the
// function, which captures its controller weakly (the controller owns the view).
class KPLayoutView final : public Orvex::View {
public:
    explicit KPLayoutView(std::function<void()> layout) : m_layout(std::move(layout)) { }

protected:
    void layoutSubviews() override
    {
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};
