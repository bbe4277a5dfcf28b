#pragma once

#include "ui/View.h"

namespace Orvex {

class Label;

// A section header of a table ("UITableViewHeaderFooterView"): its text label fills it less the side
// margins. The table reuses header views and sets the label's title, font and colour back to its own
// look before the delegate's `willDisplayHeaderView` may restyle it.
class TableViewHeaderFooterView final : public View {
    ORVEX_OBJECT(TableViewHeaderFooterView, View)
public:
    static constexpr double sideMargin = 16;

    TableViewHeaderFooterView();
    ~TableViewHeaderFooterView() override;

    Label& textLabel() { return *m_textLabel; }

protected:
    void layoutSubviews() override;

private:
    RefPtr<Label> m_textLabel;
};

} // namespace Orvex
