#pragma once

#include "ui/Button.h"

// The help button at the end of a table row: a tap reaches the table's delegate as a tap on the row's
// accessory, as the platform's detail button does. Its image stands at the right end of its content.
class KPAccessoryButton final : public Orvex::Button {
    ORVEX_OBJECT(KPAccessoryButton, Orvex::Button)
public:
    static constexpr double side = 43;

    KPAccessoryButton();
    // The "help" image of the bundle tinted with the colour, in a 43 × 43 pt frame.
    static Orvex::RefPtr<KPAccessoryButton> helpButton(const Orvex::Color& tint);

    void buttonTapped();

    Orvex::Rect imageRectForContentRect(Orvex::Rect) const;
    Orvex::Rect titleRectForContentRect(Orvex::Rect) const;

protected:
    void drawRect(Orvex::GraphicsContext&, Orvex::Rect) override;
};
