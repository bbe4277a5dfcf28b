#pragma once

#include "ui/View.h"

namespace Orvex {

class ImageView;
class Label;

// A row of a table ("UITableViewCell"): a content view with a title, an optional detail and image,
// and an accessory at the right edge. Tables keep cells that scroll away for reuse under their reuse
// identifier; `prepareForReuse` runs before a cell is handed out again.
class TableViewCell : public View {
    ORVEX_OBJECT(TableViewCell, View)
public:
    enum class Style : uint8_t { Default, Value1, Value2, Subtitle };
    enum class AccessoryType : uint8_t { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };

    TableViewCell();
    TableViewCell(Style, const String& reuseIdentifier);
    ~TableViewCell() override;

    const String& reuseIdentifier() const { return m_reuseIdentifier; }
    View& contentView();
    Label& textLabel();
    Label& detailTextLabel();
    ImageView& imageView();
    AccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(AccessoryType type) { m_accessoryType = type; }
    RefPtr<View> accessoryView() const { return m_accessoryView; }
    void setAccessoryView(RefPtr<View>);
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected) { m_isSelected = selected; }
    // The width at the right edge that the accessory takes (the detail button's area answers taps).
    double accessoryWidth() const;

    virtual void prepareForReuse();
    String accessibilityLabel() const override;

protected:
    void layoutSubviews() override;
    void drawRect(GraphicsContext&, Rect) override;
    // The detail button inside its square (a ring by default); cells with a button image of their own
    // draw it there.
    virtual void drawDetailButton(GraphicsContext&, Rect square);

private:
    Style m_style { Style::Default };
    String m_reuseIdentifier;
    RefPtr<View> m_contentView;
    RefPtr<Label> m_textLabel;
    RefPtr<Label> m_detailTextLabel;
    RefPtr<ImageView> m_imageView;
    RefPtr<View> m_accessoryView;
    AccessoryType m_accessoryType { AccessoryType::None };
    bool m_isSelected { false };
};

} // namespace Orvex
