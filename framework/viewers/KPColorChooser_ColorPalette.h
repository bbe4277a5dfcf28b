/*
 * Declares a chooser page that keeps its own colour, so the colour can be set and read before the
 * palette view exists.
 */
#pragma once

#include "viewers/KPColorChooser.h"
#include "ui/ViewController.h"

namespace Orvex {
class ColorPaletteView;
}

// The colour chooser's palette page.
class KPColorChooser_ColorPalette final : public Orvex::ViewController, public KPColorChooser {
    ORVEX_OBJECT(KPColorChooser_ColorPalette, Orvex::ViewController)
public:
    static constexpr const char* screenIdentifier = "colorChooserColorPalette";
    static Orvex::RefPtr<KPColorChooser_ColorPalette> newInstance();

    KPColorChooser_ColorPalette();
    ~KPColorChooser_ColorPalette() override;

    Orvex::RefPtr<Orvex::Color> color() override { return m_color; }
    void setColor(Orvex::RefPtr<Orvex::Color>) override;
    // Loads the view if needed, since the palette is made in loadView.
    Orvex::ColorPaletteView& colorPickerView();
    // The palette's ValueChanged action: stores the pick, then reports it.
    void colorDidChanged();

protected:
    void loadView() override;

private:
    void layout();

    Orvex::RefPtr<Orvex::Color> m_color;
    // Null until loadView has run; setColor checks for that.
    Orvex::RefPtr<Orvex::ColorPaletteView> m_palette;
};
