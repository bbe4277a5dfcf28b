#pragma once

#include "image/Image.h"
#include "runtime/WeakPtr.h"
#include <functional>
#include <optional>

namespace Orvex {

class Menu;
class View;

// A button of a navigation bar or toolbar ("UIBarButtonItem"): a title, an image, a system item or a
// custom view. A tap runs its action; an item with a menu and no action shows the menu instead, and
// the person picks from it. Disabled and hidden items take no taps.
class BarButtonItem final : public Object {
    ORVEX_OBJECT(BarButtonItem, Object)
public:
    // The platform's values ("UIBarButtonSystemItem", "UIBarButtonItemStyle").
    enum class SystemItem : uint8_t { Done = 0, Cancel = 1, Edit = 2, Save = 3, Add = 4, FlexibleSpace = 5, FixedSpace = 6 };
    enum class Style : uint8_t { Plain = 0, Done = 2 };
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem();
    ~BarButtonItem() override;
    static RefPtr<BarButtonItem> withTitle(const String&, Style, Action);
    static RefPtr<BarButtonItem> withImage(RefPtr<Image>, Style, Action);
    static RefPtr<BarButtonItem> withSystemItem(SystemItem, Action);
    static RefPtr<BarButtonItem> withMenu(const String& title, RefPtr<Image>, RefPtr<Menu>);
    static RefPtr<BarButtonItem> withCustomView(RefPtr<View>);

    // The system item's own title ("Cancel", "Done", "+" …) unless one was set.
    String title() const;
    void setTitle(const String&);
    RefPtr<Image> image() const { return m_image; }
    void setImage(RefPtr<Image> image) { m_image = std::move(image); }
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    std::optional<SystemItem> systemItem() const { return m_systemItem; }
    bool isSpace() const { return m_systemItem == SystemItem::FlexibleSpace || m_systemItem == SystemItem::FixedSpace; }
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool);
    bool isHidden() const { return m_isHidden; }
    void setHidden(bool);
    RefPtr<Color> tintColor() const { return m_tintColor; }
    void setTintColor(RefPtr<Color> color) { m_tintColor = std::move(color); }
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    // Given to the button that shows the item, so that tests and assistive tools find it.
    const String& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(const String& identifier) { m_accessibilityIdentifier = identifier; }
    RefPtr<Menu> menu() const;
    void setMenu(RefPtr<Menu>);
    RefPtr<View> customView() const;
    void setAction(Action action) { m_action = std::move(action); }
    bool hasAction() const { return static_cast<bool>(m_action); }

    // What a tap on the item does: runs the action; false when the item takes no tap or only shows
    // its menu.
    bool tap();
    // The bar that shows the item lays out again when its title or state changes.
    void setBar(View*);
    // The button that shows the item now, where popovers from the item point; null when none.
    RefPtr<View> shownView() const;
    void setShownView(View*);

private:
    String m_title;
    RefPtr<Image> m_image;
    Style m_style { Style::Plain };
    std::optional<SystemItem> m_systemItem;
    double m_width { 0 };
    bool m_isEnabled { true };
    bool m_isHidden { false };
    RefPtr<Color> m_tintColor;
    int64_t m_tag { 0 };
    String m_accessibilityIdentifier;
    RefPtr<Menu> m_menu;
    RefPtr<View> m_customView;
    Action m_action;
    WeakPtr<View> m_bar;
    WeakPtr<View> m_shownView;
};

} // namespace Orvex
