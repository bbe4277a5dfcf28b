#pragma once

#include "image/Image.h"
#include "ui/View.h"
#include <vector>

namespace Orvex {

class BarButtonItem;

// What navigation bars and toolbars share: a bar colour over a hairline shadow at the edge that faces
// the content. A background image replaces the bar colour and a shadow image the hairline; empty
// images make the bar transparent.
class Bar : public View {
    ORVEX_OBJECT(Bar, View)
public:
    static constexpr double height = 44;

    RefPtr<Image> backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(RefPtr<Image> image) { m_backgroundImage = std::move(image); }
    RefPtr<Image> shadowImage() const { return m_shadowImage; }
    void setShadowImage(RefPtr<Image> image) { m_shadowImage = std::move(image); }
    bool isTranslucent() const { return m_isTranslucent; }
    void setTranslucent(bool translucent) { m_isTranslucent = translucent; }
    RefPtr<Color> barTintColor() const { return m_barTintColor; }
    void setBarTintColor(RefPtr<Color> color) { m_barTintColor = std::move(color); }

protected:
    explicit Bar(bool shadowAtBottom) : m_shadowAtBottom(shadowAtBottom) { }
    void drawRect(GraphicsContext&, Rect) override;
    // A button for the item (its custom view when it has one); a tap on it taps the item. The item
    // tells this bar of its changes.
    RefPtr<View> makeButton(BarButtonItem&);

private:
    RefPtr<Image> m_backgroundImage;
    RefPtr<Image> m_shadowImage;
    RefPtr<Color> m_barTintColor;
    bool m_isTranslucent { true };
    bool m_shadowAtBottom;
};

} // namespace Orvex
