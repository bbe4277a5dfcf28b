/*
 * Describes a text element of a glance and sets up the view that draws it. The font comes from a
 * table of styles, adjusted to tablet or phone and to the reduced set; the colour is resolved in
 * setupRenderer from the text's own code or the colour passed in.
 */
#include "glance/KPGlanceText.h"

#include "glance/KPGlanceTextView.h"
#include "model/KPFieldTableBuilder.h"
#include "services/KPOrvexSupport.h"
#include "ui/DeviceProfile.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPGlanceText,
    KPFieldTableBuilder table(b);
    table.field<&KPGlanceText::m_text>("text");
    table.field<&KPGlanceText::m_style>("style");
    table.field<&KPGlanceText::m_color>("color");
    table.field<&KPGlanceText::m_alignment>("alignment");
    table.field<&KPGlanceText::m_inset>("inset");
    table.field<&KPGlanceText::m_wrapLines>("wrapLines");
    table.field<&KPGlanceText::m_numberOfLines>("numberOfLines");
    table.field<&KPGlanceText::m_semiTransparent>("semiTransparent"))

KPGlanceText::KPGlanceText() = default;
KPGlanceText::~KPGlanceText() = default;

RefPtr<KPGlanceText> KPGlanceText::textWithText(const String& text)
{
    auto object = make<KPGlanceText>();
    object->setText(text);
    return object;
}

bool KPGlanceText::usesReducedFonts()
{
    if (KPOrvexSupport::orvexSupport()->projectType() == KPProjectTypeWidget)
        return true;
    // A larger phone with a zoomed display can also report a height of 568 points, but its native
    // scale then differs from its scale, so it keeps the normal fonts.
    const DeviceProfile& device = DeviceProfile::current();
    return device.idiom != UserInterfaceIdiom::Pad && device.screenSize.height == 568 && device.nativeScale == device.scale;
}

std::optional<Font> KPGlanceText::fontForStyle(int64_t style)
{
    return fontForStyle(style, DeviceProfile::current().idiom == UserInterfaceIdiom::Pad, usesReducedFonts());
}

std::optional<Font> KPGlanceText::fontForStyle(int64_t style, bool tablet, bool reduced)
{
    struct StyleFont {
        bool bold;
        double phone;
        double tablet;
    };
    // Indexed by style, so the rows must stay in the order of the Style enum; the range check
    // below guards the access.
    static constexpr StyleFont fonts[] = {
        { false, 12, 16 },
        { true, 12, 16 },
        { true, 14, 18 },
        { true, 18, 22 },
        { true, 20, 24 },
    };
    if (style < Body || style > Header)
        return std::nullopt;
    const StyleFont& chosen = fonts[style];
    double size = tablet ? chosen.tablet : chosen.phone;
    // Title is 14 on a phone and becomes 11.2 when reduced; on a tablet 18 becomes 9.
    if (reduced)
        size *= tablet ? 0.5 : 0.8;
    return Font::named(chosen.bold ? "System-Bold" : "System", size);
}

RefPtr<View> KPGlanceText::createRenderer() const
{
    return make<KPGlanceTextView>();
}

void KPGlanceText::setupRenderer(View& view, const Color* baseColor, KPAction* action, bool showBorder) const
{
    KPGlanceObject::setupRenderer(view, baseColor, action, showBorder);
    auto* textView = dynamic_cast<KPGlanceTextView*>(&view);
    // A view of another kind gets the common setup above and nothing more.
    if (!textView)
        return;
    textView->setGlanceText(RefPtr<KPGlanceText>(const_cast<KPGlanceText*>(this)));
    RefPtr<Color> textColor = KPGlanceObject::color(m_color);
    // The colour passed in is a plain pointer, so a copy is made that the label can hold by
    // reference.
    if (!textColor && baseColor)
        textColor = Color::create(baseColor->red(), baseColor->green(), baseColor->blue(), baseColor->alpha());
    // The alpha is replaced by 0.7, not multiplied by it. With neither an own nor a base colour,
    // the label is given null.
    if (textColor && m_semiTransparent)
        textColor = Color::create(textColor->red(), textColor->green(), textColor->blue(), 0.7);
    textView->label().setTextColor(textColor);
    textView->setShowBorder(showBorder);
}
