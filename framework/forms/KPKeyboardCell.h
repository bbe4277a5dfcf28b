#pragma once

#include "ui/CollectionViewCell.h"

namespace Orvex {
class Label;
}
class KPKeyboardButton;

// A key of the keyboard bar: its button over an optional subtitle label, 2 pt in from the top and the
// bottom. Highlighting the cell presses the button.
class KPKeyboardCell final : public Orvex::CollectionViewCell {
    ORVEX_OBJECT(KPKeyboardCell, Orvex::CollectionViewCell)
public:
    static constexpr const char* reuseIdentifier = "cell";

    KPKeyboardCell();
    ~KPKeyboardCell() override;

    KPKeyboardButton& button() const { return *m_button; }
    Orvex::Label& label() const { return *m_label; }

    // The label hidden, the button reset and released.
    void reset();

    void setHighlighted(bool) override;
    void prepareForReuse() override { reset(); }
    Orvex::Size intrinsicContentSize() const override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<KPKeyboardButton> m_button;
    Orvex::RefPtr<Orvex::Label> m_label;
};
