#pragma once

#include "ui/Bar.h"

namespace Orvex {

// A bar of buttons at the bottom of a screen ("UIToolbar"): items from left to right, flexible
// spaces sharing what room is left and fixed spaces taking their width.
class Toolbar final : public Bar {
    ORVEX_OBJECT(Toolbar, Bar)
public:
    Toolbar();
    ~Toolbar() override;

    const std::vector<RefPtr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<RefPtr<BarButtonItem>>, bool animated = false);

protected:
    void layoutSubviews() override;

private:
    std::vector<RefPtr<BarButtonItem>> m_items;
    std::vector<RefPtr<View>> m_buttons;
};

} // namespace Orvex
