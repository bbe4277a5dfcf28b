/*
 * Paints the background of a bar and turns its items into views that can be shown and tapped. An
 * item's button takes its look from the item when it is made, while taps go back to the item
 * itself, which decides between running its action and leaving the tap to its menu. The item
 * learns both the bar and the view that shows it, so the two must be linked before the view is
 * handed out.
 */
#include "ui/Bar.h"

#include "ui/MenuSheet.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "ui/Appearance.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"

namespace Orvex {

ORVEX_DEFINE_CLASS(Bar)

void Bar::drawRect(GraphicsContext& context, Rect)
{
    Size size = bounds().size;
    bool dark = Appearance::currentInterfaceStyle() == InterfaceStyle::Dark;
    // A background image with no width or height still takes this branch and draws nothing, which
    // is what leaves the bar transparent.
    if (m_backgroundImage) {
        if (m_backgroundImage->size().width > 0 && m_backgroundImage->size().height > 0)
            context.drawImage(*m_backgroundImage, { {}, size });
    } else {
        RefPtr<Color> fill = m_barTintColor;
        if (!fill)
            fill = dark ? Color::create(0.11, 0.11, 0.12, m_isTranslucent ? 0.94 : 1)
                        : Color::create(0.97, 0.97, 0.97, m_isTranslucent ? 0.94 : 1);
        context.setFillColor(*fill);
        context.fillRect({ {}, size });
    }
    // Any shadow image, even an empty one, suppresses the hairline.
    if (m_shadowImage)
        return;
    context.setFillColor(*Color::create(0, 0, 0, dark ? 0.6 : 0.3));
    // With the shadow at the bottom of a bar 44 pt high, the line covers 43.5 to 44; otherwise it
    // covers 0 to 0.5.
    context.fillRect({ { 0, m_shadowAtBottom ? size.height - 0.5 : 0 }, { size.width, 0.5 } });
}

RefPtr<View> Bar::makeButton(BarButtonItem& item)
{
    item.setBar(this);
    // A custom view is returned as it is: it gets no tap target here, so the item's action and
    // menu are not wired to it.
    if (RefPtr<View> custom = item.customView()) {
        item.setShownView(custom.get());
        return custom;
    }
    auto button = make<Button>();
    button->setTitle(item.title());
    button->setImage(item.image());
    button->setFont(Font::named(item.style() == BarButtonItem::Style::Done ? "System-Bold" : "System", 17));
    if (item.tintColor())
        button->setTintColor(item.tintColor());
    button->setEnabled(item.isEnabled());
    if (!item.accessibilityIdentifier().isNull())
        button->setAccessibilityIdentifier(item.accessibilityIdentifier());
    // The target holds the item strongly, so a tap still finds it after the bar has let go of it.
    RefPtr<BarButtonItem> protect(&item);
    button->addTarget([protect](Control& control) {
        // A false from `tap` can also mean a disabled or hidden item, so both are checked again
        // before the menu is shown.
        if (protect->tap() || !protect->menu() || !protect->isEnabled() || protect->isHidden())
            return;
        // An item with a menu and no action shows the menu.
        for (RefPtr<View> view(&control); view; view = view->superview()) {
            if (RefPtr<ViewController> controller = view->viewController()) {
                MenuSheet::present(*protect->menu(), *controller, &control);
                return;
            }
        }
    }, ControlEvent::TouchUpInside);
    // The size follows from the title, image and font, so this comes after they are set.
    button->sizeToFit();
    item.setShownView(button.get());
    return button;
}

} // namespace Orvex
