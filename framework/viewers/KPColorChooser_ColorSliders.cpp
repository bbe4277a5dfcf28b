/*
 * Edits a colour as three components, each shown by a slider and a number field. Both kinds of
 * control lead to the same path: read all three components, scale them from 0–255 to 0–1, build a
 * colour with the old alpha, store it through setColor and report it. setColor is also what writes
 * the controls, so moving a slider updates the fields and typing moves the sliders.
 */
#include "viewers/KPColorChooser_ColorSliders.h"

#include "engine/KPControllerRootView.h"
#include "engine/KPUtilityStoryboard.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/NumberText.h"
#include "services/KPScreenCalls.h"
#include "ui/Appearance.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/SystemColors.h"
#include "ui/TextField.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPColorChooser_ColorSliders)

namespace {

constexpr const char* colorSliderNames[] = { "Red", "Green", "Blue" };

// A field's number as a float reads it: 0 for text that starts with no number, and for the words that
// strtof also reads ("nan", "inf"), which are no number to a person.
double colorFieldNumber(const String& text)
{
    std::string digits = text.utf8();
    // Blanks and signs are skipped before the letter test, so "-inf" is caught like "inf" and
    // gives 0; without the test an infinity would be clamped to 255.
    size_t start = digits.find_first_not_of(" \t\n+-");
    if (start != std::string::npos && std::isalpha(static_cast<unsigned char>(digits[start])))
        return 0;
    double number = NumberText::parseFloat(digits);
    // std::clamp passes NaN through, so it has to be removed before the caller clamps.
    return std::isnan(number) ? 0 : number;
}

} // namespace

RefPtr<KPColorChooser_ColorSliders> KPColorChooser_ColorSliders::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPColorChooser_ColorSliders>();
}

KPColorChooser_ColorSliders::KPColorChooser_ColorSliders() = default;
KPColorChooser_ColorSliders::~KPColorChooser_ColorSliders() = default;

void KPColorChooser_ColorSliders::loadView()
{
    auto screen = make<KPControllerRootView>(KPScreenCalls::weakCall(*this, &KPColorChooser_ColorSliders::layout));
    InterfaceStyle style = Appearance::currentInterfaceStyle();
    screen->setBackgroundColor(SystemColors::systemBackground(style));
    RefPtr<Color> tints[] = { Color::create(0.9, 0.2, 0.2), Color::create(0.2, 0.7, 0.3), Color::create(0.2, 0.4, 0.95) };
    for (int component = 0; component < 3; ++component) {
        auto label = make<Label>();
        label->setText(colorSliderNames[component]);
        label->setTextColor(SystemColors::label(style));
        // Tags 100 to 102 let layout find the labels, which have no fields of their own.
        label->setTag(100 + component);
        screen->addSubview(label);
        m_sliders[component] = make<Slider>();
        m_sliders[component]->setMaximumValue(255);
        m_sliders[component]->setMinimumTrackTintColor(tints[component]);
        m_sliders[component]->setAccessibilityIdentifier(String::fromUTF8(std::string("sld") + colorSliderNames[component]));
        m_sliders[component]->addTarget(KPScreenCalls::controlAction(*this, &KPColorChooser_ColorSliders::colorSliderChanged), ControlEvent::ValueChanged);
        screen->addSubview(m_sliders[component]);
        m_fields[component] = make<TextField>();
        m_fields[component]->setKeyboardType(4);
        m_fields[component]->setTextAlignment(TextAlignment::Right);
        m_fields[component]->setAccessibilityIdentifier(String::fromUTF8(std::string("edt") + colorSliderNames[component]));
        m_fields[component]->addTarget(KPScreenCalls::controlAction(*this, &KPColorChooser_ColorSliders::colorTextChanged), ControlEvent::EditingChanged);
        screen->addSubview(m_fields[component]);
    }
    setView(screen);
    // setColor ignores a colour equal to m_color, so the stored one is taken out first; otherwise
    // the new controls would not be filled. This must follow setView, as setColor writes the
    // controls only once the view is loaded.
    RefPtr<Color> shown = std::exchange(m_color, nullptr);
    setColor(shown);
}

void KPColorChooser_ColorSliders::layout()
{
    double width = view()->bounds().size.width;
    for (int component = 0; component < 3; ++component) {
        double y = 16 + component * 48;
        if (auto label = view()->viewWithTag(100 + component))
            label->setFrame({ { 16, y }, { 56, 31 } });
        // At a width of 320 the slider runs from 76 to 232 and the field from 244 to 304, leaving
        // gaps of 12 and 16. On narrow screens the slider keeps at least 40 points.
        m_sliders[component]->setFrame({ { 76, y }, { std::max(40.0, width - 76 - 88), 31 } });
        m_fields[component]->setFrame({ { width - 76, y }, { 60, 31 } });
    }
}

Slider& KPColorChooser_ColorSliders::slider(int component)
{
    view();
    // An index out of range gives the nearest component: -1 is red, 7 is blue.
    return *m_sliders[std::clamp(component, 0, 2)];
}

TextField& KPColorChooser_ColorSliders::field(int component)
{
    view();
    return *m_fields[std::clamp(component, 0, 2)];
}

void KPColorChooser_ColorSliders::setColor(RefPtr<Color> color)
{
    if (m_color && color && m_color->isEqual(*color))
        return;
    m_color = std::move(color);
    // A null colour is stored but leaves the controls showing their last values.
    if (!m_color || !isViewLoaded())
        return;
    double components[] = { m_color->red(), m_color->green(), m_color->blue() };
    for (int component = 0; component < 3; ++component) {
        double value = components[component] * 255;
        m_sliders[component]->setValue(value);
        // Fractions are cut off, so 0.5 gives 127.5 and shows 127. The small addition covers
        // division error: 99.9999999999 shows 100, not 99.
        m_fields[component]->setText(String::number(static_cast<int64_t>(std::floor(value + 1e-9))));
    }
}

RefPtr<Color> KPColorChooser_ColorSliders::colorWithComponents(double red, double green, double blue) const
{
    // With no colour set yet, the new one is opaque.
    return Color::create(red, green, blue, m_color ? m_color->alpha() : 1);
}

void KPColorChooser_ColorSliders::colorSliderChanged()
{
    auto changed = colorWithComponents(m_sliders[0]->value() / 255, m_sliders[1]->value() / 255, m_sliders[2]->value() / 255);
    // Stored before the report, so the host's answer with the same colour ends at setColor's
    // equality check.
    setColor(changed);
    reportColorChanged(changed);
}

void KPColorChooser_ColorSliders::colorTextChanged()
{
    double values[3];
    // Changing 30 to 300 gives 255, which setColor writes back into the field. The components not
    // being typed are read from their fields too, so they take the whole numbers shown there.
    for (int component = 0; component < 3; ++component)
        values[component] = std::clamp(colorFieldNumber(m_fields[component]->text()), 0.0, 255.0) / 255;
    auto changed = colorWithComponents(values[0], values[1], values[2]);
    setColor(changed);
    reportColorChanged(changed);
}
