#pragma once

#include "runtime/Value.h"

namespace Orvex {

// A colour in extended sRGB with alpha, components usually 0...1 ("UIColor").
class Color final : public Object {
    ORVEX_OBJECT(Color, Object)
public:
    static RefPtr<Color> create(double red, double green, double blue, double alpha = 1.0)
    {
        return make<Color>(red, green, blue, alpha);
    }

    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double alpha() const { return m_alpha; }
    // The same colour at another opacity.
    RefPtr<Color> withAlpha(double alpha) const { return create(m_red, m_green, m_blue, alpha); }

    bool isEqual(const Object&) const override;
    size_t hash() const override;
    String description() const override;

    Color(double red, double green, double blue, double alpha)
        : m_red(red)
        , m_green(green)
        , m_blue(blue)
        , m_alpha(alpha)
    {
    }

private:
    double m_red;
    double m_green;
    double m_blue;
    double m_alpha;
};

struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(const Point&) const = default;
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    bool operator==(const Rect&) const = default;
};

// A boxed geometry value ("NSValue"): a point, size or rect passed where an object is expected.
class GeometryValue final : public Object {
    ORVEX_OBJECT(GeometryValue, Object)
public:
    enum class Kind { Point, Size, Rect };
    static RefPtr<GeometryValue> create(Point point) { return make<GeometryValue>(Kind::Point, Rect { point, {} }); }
    static RefPtr<GeometryValue> create(Size size) { return make<GeometryValue>(Kind::Size, Rect { {}, size }); }
    static RefPtr<GeometryValue> create(Rect rect) { return make<GeometryValue>(Kind::Rect, rect); }

    Kind kind() const { return m_kind; }
    Point point() const { return m_rect.origin; }
    Size size() const { return m_rect.size; }
    Rect rect() const { return m_rect; }

    bool isEqual(const Object&) const override;
    size_t hash() const override;
    // "{x, y}", "{w, h}" or "{{x, y}, {w, h}}" as the platform prints geometry.
    String description() const override;

    GeometryValue(Kind kind, Rect rect)
        : m_kind(kind)
        , m_rect(rect)
    {
    }

private:
    Kind m_kind;
    Rect m_rect;
};

} // namespace Orvex
