#pragma once

#include "ui/Button.h"

// The face of a key of the keyboard bar. It takes no touches itself (the bar's row does) and sizes itself
// to its content whenever its title or image changes, keeping its origin.
class KPKeyboardButton final : public Orvex::Button {
    ORVEX_OBJECT(KPKeyboardButton, Orvex::Button)
public:
    static constexpr double height = 44;
    static constexpr double defaultWidth = 44;

    KPKeyboardButton();

    // The look of a fresh key: black on white, rounded, with a small shadow, 5 pt of content inset left
    // and right and no title inset.
    void reset();

    Orvex::String title() const { return titleForState(Orvex::ControlState::Normal); }
    void setTitle(const Orvex::String&);
    Orvex::RefPtr<Orvex::Image> image() const { return imageForState(Orvex::ControlState::Normal); }
    void setImage(Orvex::RefPtr<Orvex::Image>);

    // Not positive: 44 pt.
    double preferredWidth() const { return m_preferredWidth; }
    void setPreferredWidth(double width) { m_preferredWidth = width; }
    // 0 normal, 1 image enlarged 1.4 times, 2 image at alpha 0.8.
    int64_t iconPresentation() const { return m_iconPresentation; }
    void setIconPresentation(int64_t presentation) { m_iconPresentation = presentation; }

    bool isPressed() const { return m_pressed; }
    // Pressing darkens the background (or greys a clear one); releasing restores it.
    void setPressed(bool);
    Orvex::RefPtr<Orvex::Color> originalBackgroundColor() const { return m_originalBackgroundColor; }

    Orvex::Size sizeThatFits(Orvex::Size) const override;
    Orvex::Size intrinsicContentSize() const override { return sizeThatFits({}); }

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;

private:
    Orvex::Size imageSize() const;
    void sizeToContent();

    Orvex::RefPtr<Orvex::Color> m_originalBackgroundColor;
    bool m_pressed { false };
    double m_preferredWidth { -1 };
    int64_t m_iconPresentation { 0 };
};
