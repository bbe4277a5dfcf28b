#pragma once

#include "ui/TableViewCell.h"

namespace Orvex {
class ImageView;
class Label;
}
class KPActionIcon;
class KPChoice;

// A row of a Choice task's list: an optional icon at the left, a title and an optional subtitle below
// it or at its right, drawn as a plain row or, for the Buttons presentation, as a button-like container.
// A glyph icon is drawn 1.67 times larger over its background, in its own foreground colour, else in
// the tint given to the row, else in the appearance's text colour.
class KPChoiceCell final : public Orvex::TableViewCell {
    ORVEX_OBJECT(KPChoiceCell, Orvex::TableViewCell)
public:
    static constexpr const char* reuseIdentifier = "choiceCell";
    KPChoiceCell();
    ~KPChoiceCell() override;

    // Fills the row with an item and its icon (may be null); the flag keeps the icon column for rows
    // without one so that titles line up. A glyph without a foreground colour of its own takes the tint.
    void prepare(const KPChoice&, Orvex::RefPtr<KPActionIcon>, bool alwaysReserveSpace, const Orvex::Color* tint = nullptr);
    // The icon the row shows; null without one.
    const Orvex::RefPtr<KPActionIcon>& actionIcon() const { return m_actionIcon; }

    int64_t style() const { return m_style; }
    void setStyle(int64_t style) { m_style = style; setNeedsLayout(); }
    int64_t presentation() const { return m_presentation; }
    void setPresentation(int64_t presentation) { m_presentation = presentation; }
    Orvex::View& containerView() { return *m_containerView; }
    Orvex::Label& titleLabel() { return *m_titleLabel; }
    Orvex::Label& subtitleLabel() { return *m_subtitleLabel; }
    Orvex::ImageView& iconView() { return *m_iconView; }
    // For the Buttons presentation the row colour belongs to the container.
    Orvex::RefPtr<Orvex::Color> rowBackgroundColor() const;
    void setRowBackgroundColor(Orvex::RefPtr<Orvex::Color>);

    void prepareForReuse() override;
    Orvex::String accessibilityLabel() const override;

protected:
    void layoutSubviews() override;

private:
    Orvex::RefPtr<Orvex::View> m_containerView;
    Orvex::RefPtr<Orvex::ImageView> m_iconView;
    Orvex::RefPtr<Orvex::Label> m_titleLabel;
    Orvex::RefPtr<Orvex::Label> m_subtitleLabel;
    int64_t m_style { 0 };
    int64_t m_presentation { 0 };
    bool m_alwaysReserveSpace { false };
    Orvex::RefPtr<KPActionIcon> m_actionIcon;
};
