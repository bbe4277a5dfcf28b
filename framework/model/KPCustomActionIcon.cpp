/*
 * Builds, copies, stores and describes action icons that carry a foreground and a background
 * colour on top of what KPActionIcon keeps. Both factories finish by setting the two colours
 * through inherited setters, while the flat flag and the glyph symbols live here and are read and
 * written under the object's lock. The static image helpers hold no state; imageToCache() uses
 * scaledImage() to enlarge a loaded image.
 */
#include "model/KPCustomActionIcon.h"

#include "fs/PathText.h"
#include "image/GraphicsContext.h"
#include "image/Screen.h"
#include "model/KPSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "utilities/UIColorExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPCustomActionIcon, b.property<&KPCustomActionIcon::flat, &KPCustomActionIcon::setFlat>("flat"))

namespace {

// Lowering the scale enlarges the shown size: 60 pixels at scale 2 measure 30 points, and at 2 ×
// 0.75 = 1.5 they measure 40.
constexpr double shownScaleFactor = 0.75;

Value hexText(const RefPtr<Color>& color)
{
    return color ? Value(UIColorExtended::hexString(*color)) : Value();
}

} // namespace

RefPtr<KPCustomActionIcon> KPCustomActionIcon::iconWithFileName(
    const String& fileName, RefPtr<Color> foregroundColor, RefPtr<Color> backgroundColor)
{
    auto icon = KPActionIcon::iconWithFileName<KPCustomActionIcon>(fileName, KPActionIconTypeGlyph);
    icon->setForegroundColor(std::move(foregroundColor));
    icon->setBackgroundColor(std::move(backgroundColor));
    return icon;
}

RefPtr<KPCustomActionIcon> KPCustomActionIcon::entryWithGlyphSymbols(
    const String& glyphSymbols, RefPtr<Color> foregroundColor, RefPtr<Color> backgroundColor)
{
    auto icon = make<KPCustomActionIcon>();
    icon->setGlyphSymbols(glyphSymbols);
    icon->setForegroundColor(std::move(foregroundColor));
    icon->setBackgroundColor(std::move(backgroundColor));
    return icon;
}

bool KPCustomActionIcon::flat() const
{
    std::lock_guard guard(lock());
    return m_flat;
}

void KPCustomActionIcon::setFlat(bool flat)
{
    std::lock_guard guard(lock());
    m_flat = flat;
}

String KPCustomActionIcon::glyphSymbols() const
{
    std::lock_guard guard(lock());
    return m_glyphSymbols;
}

void KPCustomActionIcon::setGlyphSymbols(String glyphSymbols)
{
    std::lock_guard guard(lock());
    m_glyphSymbols = std::move(glyphSymbols);
}

RefPtr<Object> KPCustomActionIcon::clone() const
{
    // cloneBase() supplies the copy, and the cast below relies on it being of this class; the
    // steps after it carry over the colours and the flat flag.
    RefPtr<KPActionIcon> copy = cloneBase();
    auto* custom = static_cast<KPCustomActionIcon*>(copy.get());
    custom->setForegroundColor(foregroundColor());
    custom->setBackgroundColor(backgroundColor());
    custom->setFlat(flat());
    return copy;
}

RefPtr<Dictionary> KPCustomActionIcon::store(const Value& context) const
{
    RefPtr<Dictionary> record = KPActionIcon::store(context);
    record->set("flat", KPSerializer::objectForBoolValue(flat()));
    return record;
}

String KPCustomActionIcon::description() const
{
    // Drops the extension and then everything up to the dash: "glyph-male.png" gives "male", while
    // a name without a dash stays whole.
    String name = PathText::deletingPathExtension(fileName());
    int32_t dash = name.find(u'-');
    if (dash >= 0)
        name = name.substring(dash + 1);
    return format("%@, (%@, %@)", { name, hexText(foregroundColor()), hexText(backgroundColor()) });
}

RefPtr<Image> KPCustomActionIcon::scaledImage(const Image& image, double scaleFactor)
{
    return image.withScale(image.scale() * scaleFactor);
}

RefPtr<Image> KPCustomActionIcon::imageWithGlyph(
    const Image* glyph, Size size, const Color*, const Color* backgroundColor)
{
    if (!glyph)
        return nullptr;
    GraphicsContext context(size, Screen::mainScale());
    if (backgroundColor) {
        context.setFillColor(*backgroundColor);
        context.fillRect({ { 0, 0 }, size });
    }
    Size glyphSize = glyph->size();
    // Half the difference on each axis centres the glyph: 40 points in 60 start at 10, and 80
    // points start at -10, overhanging evenly.
    Rect target { { (size.width - glyphSize.width) / 2, (size.height - glyphSize.height) / 2 }, glyphSize };
    context.drawImage(*glyph, target);
    return context.makeImage();
}

RefPtr<Image> KPCustomActionIcon::imageToCache(RefPtr<Image> loaded) const
{
    return loaded ? scaledImage(*loaded, shownScaleFactor) : nullptr;
}
