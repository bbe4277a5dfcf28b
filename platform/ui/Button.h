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

    // Room kept free around the image and title: it adds to the fitting size, and they are centred in
    // the bounds less it.
    const EdgeInsets& contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(EdgeInsets);
    // Moves the title from where the content puts it, by half the difference of opposite insets (left
    // 8 and right -8 move it 8 pt to the right); the fitting size stays as it is.
    const EdgeInsets& titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(EdgeInsets);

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
    // The bounds given less the content insets.
    Rect contentRectForBounds(Rect) const;
    // How far the title insets move the title.
    Point titleOffset() const;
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
    EdgeInsets m_contentEdgeInsets;
    EdgeInsets m_titleEdgeInsets;
    RefPtr<Menu> m_menu;
    bool m_showsMenuAsPrimaryAction { false };
};

} // namespace Orvex
