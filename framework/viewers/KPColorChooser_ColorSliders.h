#pragma once

#include "viewers/KPColorChooser.h"
#include "ui/ViewController.h"

namespace Orvex {
class Slider;
class TextField;
}

// The colour chooser's page of red, green and blue sliders (0 to 255) with a number field each. Edits
// keep the alpha of the colour shown.
class KPColorChooser_ColorSliders final : public Orvex::ViewController, public KPColorChooser {
    ORVEX_OBJECT(KPColorChooser_ColorSliders, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "colorChooserColorSliders";
    static Orvex::RefPtr<KPColorChooser_ColorSliders> newInstance();

    KPColorChooser_ColorSliders();
    ~KPColorChooser_ColorSliders() override;

    Orvex::RefPtr<Orvex::Color> color() override { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color>) override;

    // In component order: red, green, blue.
    Orvex::Slider& slider(int component);
    Orvex::TextField& field(int component);

    void colorSliderChanged();
    void colorTextChanged();

protected:
    void loadView() override;

private:
    void layout();
    Orvex::RefPtr<Orvex::Color> colorWithComponents(double red, double green, double blue) const;

    Orvex::RefPtr<Orvex::Color> m_color;
    Orvex::RefPtr<Orvex::Slider> m_sliders[3];
    Orvex::RefPtr<Orvex::TextField> m_fields[3];
};
