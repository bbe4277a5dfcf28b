#pragma once

#include "ui/TableViewCell.h"
#include <functional>

// A cell of a static table whose controls the screen places itself, after the cell's own layout.
class KPLayoutTableViewCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPLayoutTableViewCell, Orvex::TableViewCell)
public:
    using Layout = std::function<void(KPLayoutTableViewCell&, Orvex::Size)>;

    KPLayoutTableViewCell(const Orvex::String& reuseIdentifier, Layout layout)
        : TableViewCell(Style::Default, reuseIdentifier)
        , m_layout(std::move(layout))
    {
    }

protected:
    void layoutSubviews() override
    {
        TableViewCell::layoutSubviews();
        if (m_layout)
            m_layout(*this, bounds().size);
    }

private:
    Layout m_layout;
};
