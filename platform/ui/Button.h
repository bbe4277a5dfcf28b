#pragma once

#include "image/Image.h"
#include "image/TextLayout.h"
#include "ui/Control.h"
#include "ui/Menu.h"

namespace Orvex {


// A tappable title and image ("UIButton"), each set per state; a state without its own falls back to
// the normal one. The title is drawn in the tint colour unless a colour is set.
class Button : public Control {
    ORVEX_OBJECT(Button, Control)
public:
    Button();
    explicit Button(Rect frame);
    ~Button() override;

    String titleForState(ControlState) const;
    void setTitle(const String&, ControlState = ControlState::Normal);
    RefPtr<Color> titleColorForState(ControlState) const;
    void setTitleColor(RefPtr<Color>, ControlState = ControlState::Normal);
    RefPtr<Image> imageForState(ControlState) const;
    void setImage(RefPtr<Image>, ControlState = ControlState::Normal);
    String currentTitle() const { return titleForState(state()); }
    const Font& font() const { return m_font; }
    void setFont(const Font& font) { m_font = font; }

    // A menu that a tap shows (as a sheet, MenuSheet.h) when it is the button's primary action.
    RefPtr<Menu> menu() const { return m_menu; }
    void setMenu(RefPtr<Menu>);
    bool showsMenuAsPrimaryAction() const { return m_showsMenuAsPrimaryAction; }
    void setShowsMenuAsPrimaryAction(bool shows) { m_showsMenuAsPrimaryAction = shows; }
    Size sizeThatFits(Size) const override;
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    String accessibilityLabel() const override;

protected:
    void drawRect(GraphicsContext&, Rect) override;
    void tapped(Point) override;

private:
    template<typename T> struct PerState {
        T normal {};
        std::vector<std::pair<ControlState, T>> others;
        T get(ControlState) const;
        void set(T, ControlState);
    };
    PerState<String> m_titles;
    PerState<RefPtr<Color>> m_titleColors;
    PerState<RefPtr<Image>> m_images;
    Font m_font { Font::named("System", 17) };
    RefPtr<Menu> m_menu;
    bool m_showsMenuAsPrimaryAction { false };
};

} // namespace Orvex
