/*
 * Wraps a ColorPaletteView as a chooser page. m_color holds the colour whether or not the view is
 * loaded: setColor fills it and forwards it to the palette if there is one, and loadView picks it
 * up otherwise. A pick travels the other way, from the palette through colorDidChanged to the
 * delegate.
 */
#include "viewers/KPColorChooser_ColorPalette.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/ColorPaletteView.h"
#include "ui/SystemColors.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPColorChooser_ColorPalette)

RefPtr<KPColorChooser_ColorPalette> KPColorChooser_ColorPalette::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPColorChooser_ColorPalette>();
}

KPColorChooser_ColorPalette::KPColorChooser_ColorPalette() = default;
KPColorChooser_ColorPalette::~KPColorChooser_ColorPalette() = default;

void KPColorChooser_ColorPalette::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPColorChooser_ColorPalette::layout));
    screen->setBackgroundColor(SystemColors::systemBackground(Appearance::currentInterfaceStyle()));
    m_palette = make<ColorPaletteView>();
    m_palette->setAccessibilityIdentifier("colorPickerView");
    // Shows a colour that was set before the view was loaded.
    m_palette->setColor(m_color);
    m_palette->addTarget(KPScreenCalls::controlAction(*this, &KPColorChooser_ColorPalette::colorDidChanged), ControlEvent::ValueChanged);
    screen->addSubview(m_palette);
    setView(screen);
}

void KPColorChooser_ColorPalette::layout()
{
    Rect bounds = view()->bounds();
    // A 16-point margin all round: a 320 by 200 page gives a palette of 288 by 168.
    m_palette->setFrame({ { 16, 16 }, { bounds.size.width - 32, std::max(0.0, bounds.size.height - 32) } });
}

ColorPaletteView& KPColorChooser_ColorPalette::colorPickerView()
{
    view();
    return *m_palette;
}

void KPColorChooser_ColorPalette::setColor(RefPtr<Color> color)
{
    if (m_color && color && m_color->isEqual(*color))
        return;
    m_color = std::move(color);
    if (m_palette)
        m_palette->setColor(m_color);
}

void KPColorChooser_ColorPalette::colorDidChanged()
{
    RefPtr<Color> picked = m_palette->color();
    // Stored before the report, because the host answers by setting the same colour here, and the
    // equality check then ends the round trip.
    setColor(picked);
    reportColorChanged(picked);
}
