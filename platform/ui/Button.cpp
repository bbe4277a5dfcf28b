/*
 * Measures and draws an image followed by a title, both chosen by the control's current state, and
 * can open a menu on a tap. Each look-up goes through a small per-state store that falls back to
 * the normal value. Measuring and drawing work out the text, picture and gap in the same way, so a
 * change to one must be made in the other or the fitted size no longer matches what is drawn.
 * Content insets affect both, title insets only the drawing.
 */
#include "ui/Button.h"

#include "image/GraphicsContext.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/Menu.h"
#include "ui/MenuSheet.h"
#include "ui/ViewController.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Button, "UIButton")

Button::Button() = default;
Button::Button(Rect frame) : Control(frame) { }
Button::~Button() = default;

void Button::setMenu(RefPtr<Menu> menu)
{
    m_menu = std::move(menu);
}

void Button::tapped(Point)
{
    if (!m_showsMenuAsPrimaryAction || !m_menu)
        return;
    // Starts at the button itself and climbs to the nearest view that has a controller, which
    // presents the menu. With none up to the root, the tap shows nothing.
    for (RefPtr<View> view(this); view; view = view->superview()) {
        if (RefPtr<ViewController> controller = view->viewController()) {
            MenuSheet::present(*m_menu, *controller, this);
            return;
        }
    }
}

namespace {

constexpr double spacing = 4;

// An empty string that is not null counts as set, so it can blank the title for one state.
bool isSet(const String& value)
{
    return !value.isNull();
}
template<typename T> bool isSet(const RefPtr<T>& value)
{
    return value != nullptr;
}

} // namespace

// The state must match an entry exactly. An entry that holds null is passed over, so setting null
// for a state brings back the normal value.
template<typename T> T Button::PerState<T>::get(ControlState state) const
{
    for (auto& [each, value] : others) {
        if (each == state && isSet(value))
            return value;
    }
    return normal;
}

template<typename T> void Button::PerState<T>::set(T value, ControlState state)
{
    if (state == ControlState::Normal) {
        normal = std::move(value);
        return;
    }
    // Replacing in place keeps at most one entry per state, which `get` relies on when it takes
    // the first match.
    for (auto& entry : others) {
        if (entry.first == state) {
            entry.second = std::move(value);
            return;
        }
    }
    others.emplace_back(state, std::move(value));
}

String Button::titleForState(ControlState state) const
{
    return m_titles.get(state);
}
void Button::setTitle(const String& title, ControlState state)
{
    m_titles.set(title, state);
}
RefPtr<Color> Button::titleColorForState(ControlState state) const
{
    return m_titleColors.get(state);
}
void Button::setTitleColor(RefPtr<Color> color, ControlState state)
{
    m_titleColors.set(std::move(color), state);
}
RefPtr<Image> Button::imageForState(ControlState state) const
{
    return m_images.get(state);
}
void Button::setImage(RefPtr<Image> image, ControlState state)
{
    m_images.set(std::move(image), state);
}

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    if (insets == m_contentEdgeInsets)
        return;
    m_contentEdgeInsets = insets;
    setNeedsDisplay();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    if (insets == m_titleEdgeInsets)
        return;
    m_titleEdgeInsets = insets;
    setNeedsDisplay();
}

Rect Button::contentRectForBounds(Rect bounds) const
{
    const EdgeInsets& insets = m_contentEdgeInsets;
    return { { bounds.origin.x + insets.left, bounds.origin.y + insets.top },
        { bounds.size.width - insets.left - insets.right, bounds.size.height - insets.top - insets.bottom } };
}

Point Button::titleOffset() const
{
    const EdgeInsets& insets = m_titleEdgeInsets;
    // Halving gives the shift of a centre between two insets: top 4 and bottom 0 move the title 2
    // pt down.
    return { (insets.left - insets.right) / 2, (insets.top - insets.bottom) / 2 };
}

Size Button::sizeThatFits(Size) const
{
    String title = currentTitle();
    RefPtr<Image> image = imageForState(state());
    Size text = title.isEmpty() ? Size {} : TextLayout(title, m_font).size();
    Size picture = image ? image->size() : Size {};
    double gap = !title.isEmpty() && image ? spacing : 0;
    const EdgeInsets& insets = m_contentEdgeInsets;
    // A title 40 wide and an image 20 wide need 64 with the gap, plus the insets. The minimum
    // height of 30 applies after the insets are added, so they do not always make the button
    // taller.
    return { text.width + picture.width + gap + insets.left + insets.right,
        std::max(std::max(text.height, picture.height) + insets.top + insets.bottom, 30.0) };
}

String Button::accessibilityLabel() const
{
    String label = View::accessibilityLabel();
    // A label set on the view wins, even an empty one; only null falls back to the title.
    return label.isNull() ? currentTitle() : label;
}

void Button::drawRect(GraphicsContext& context, Rect rect)
{
    String title = currentTitle();
    RefPtr<Image> image = imageForState(state());
    RefPtr<Color> color = titleColorForState(state());
    // Dimming applies only to the tint colour. A title colour set for the normal state also serves
    // the other states by fallback and is then drawn undimmed.
    if (!color) {
        color = tintColor();
        // Disabled is tested first, so it wins over highlighted. An alpha of 0.8 becomes 0.28 when
        // disabled and 0.16 when highlighted.
        if (!isEnabled())
            color = Color::create(color->red(), color->green(), color->blue(), color->alpha() * 0.35);
        else if (isHighlighted())
            color = Color::create(color->red(), color->green(), color->blue(), color->alpha() * 0.2);
    }
    TextLayout layout(title, m_font, color);
    Size text = title.isEmpty() ? Size {} : layout.size();
    Size picture = image ? image->size() : Size {};
    double gap = !title.isEmpty() && image ? spacing : 0;
    Rect content = contentRectForBounds(rect);
    // Image, gap and title are centred as one group. In 100 pt of content, a 20 pt image and a 40
    // pt title start at 18, and the title follows at 42.
    double x = content.origin.x + (content.size.width - text.width - picture.width - gap) / 2;
    if (image) {
        context.drawImage(*image, { { x, content.origin.y + (content.size.height - picture.height) / 2 }, picture });
        x += picture.width + gap;
    }
    if (!title.isEmpty()) {
        // The shift is added after centring and to the title alone, so the image stays where it
        // is.
        Point shift = titleOffset();
        context.drawText(layout, { x + shift.x, content.origin.y + (content.size.height - text.height) / 2 + shift.y });
    }
}

} // namespace Orvex
