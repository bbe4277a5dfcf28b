#pragma once

#include "ui/TableViewCell.h"
#include <functional>

// A cell of a static table whose controls the screen places itself, after the cell's own layout.
class KPLayoutTableViewCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPLayoutTableViewCell, Orvex::TableViewCell)
public:
    using Layout = std::function<void(KPLayoutTableViewCell&, Orvex::Size)>;

    KPLayoutTableViewCell(const Orvex::String& reuseIdentifier, Layout);

protected:
    void layoutSubviews() override;

private:
    Layout m_layout;
};
