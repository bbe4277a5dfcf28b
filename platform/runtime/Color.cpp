/*
 * Gives boxed colours and geometry values their equality, hash and printed form. Equality compares
 * the stored doubles exactly, while the hashes are coarser, so equal objects share a hash and some
 * unequal ones do too.
 */
#include "runtime/Color.h"

#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Color, "UIColor")
ORVEX_DEFINE_CLASS_NAMED(GeometryValue, "NSValue")

bool Color::isEqual(const Object& other) const
{
    if (!other.isMemberOf(staticClass()))
        return false;
    const auto& color = static_cast<const Color&>(other);
    return m_red == color.m_red && m_green == color.m_green && m_blue == color.m_blue && m_alpha == color.m_alpha;
}

size_t Color::hash() const
{
    // Rounds a component to a whole step of 255: 0.5 and 0.5000001 both give 128, although isEqual
    // tells them apart.
    auto channel = [](double value) { return static_cast<size_t>(value * 255.0 + 0.5); };
    return ((channel(m_red) * 31 + channel(m_green)) * 31 + channel(m_blue)) * 31 + channel(m_alpha);
}

String Color::description() const
{
    return format("UIExtendedSRGBColorSpace %g %g %g %g", { m_red, m_green, m_blue, m_alpha });
}

bool GeometryValue::isEqual(const Object& other) const
{
    if (!other.isMemberOf(staticClass()))
        return false;
    const auto& value = static_cast<const GeometryValue&>(other);
    // The kind counts as well, since a point {0, 0} and a size {0, 0} hold the same rectangle.
    return m_kind == value.m_kind && m_rect == value.m_rect;
}

size_t GeometryValue::hash() const
{
    // Boxed sizes have a zero origin, so they share one hash and isEqual separates them.
    return std::hash<double>()(m_rect.origin.x) * 31 + std::hash<double>()(m_rect.origin.y);
}

String GeometryValue::description() const
{
    switch (m_kind) {
    case Kind::Point:
        return format("NSPoint: {%g, %g}", { m_rect.origin.x, m_rect.origin.y });
    case Kind::Size:
        return format("NSSize: {%g, %g}", { m_rect.size.width, m_rect.size.height });
    case Kind::Rect:
        return format("NSRect: {{%g, %g}, {%g, %g}}",
            { m_rect.origin.x, m_rect.origin.y, m_rect.size.width, m_rect.size.height });
    }
    return {};
}

} // namespace Orvex
