/*
 * Keeps what a bar item shows and does, apart from the view that displays it. The factories fill
 * in a new item, and a tap passes through the item's state checks before its action runs. The bar
 * and the shown view are held weakly, so an item never keeps them alive and can outlive both.
 * Changes to the title, enabled or hidden state ask the bar for a new layout.
 */
#include "ui/BarButtonItem.h"

#include "runtime/ClassBuilder.h"
#include "ui/Menu.h"
#include "ui/View.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(BarButtonItem, "UIBarButtonItem", b.property<&BarButtonItem::title>("title"))

BarButtonItem::BarButtonItem() = default;
// Defined here, where Menu and View are complete types; the header only declares them.
BarButtonItem::~BarButtonItem() = default;

RefPtr<View> BarButtonItem::shownView() const
{
    return m_shownView.strongRef();
}

void BarButtonItem::setShownView(View* view)
{
    m_shownView = view;
}

RefPtr<BarButtonItem> BarButtonItem::withTitle(const String& title, Style style, Action action)
{
    auto item = make<BarButtonItem>();
    item->m_title = title;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

RefPtr<BarButtonItem> BarButtonItem::withImage(RefPtr<Image> image, Style style, Action action)
{
    // The title stays unset, so `title` has nothing to show beside the image.
    auto item = withTitle({}, style, std::move(action));
    item->m_image = std::move(image);
    return item;
}

RefPtr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem systemItem, Action action)
{
    // The platform draws Done and Save in the bold done style.
    bool bold = systemItem == SystemItem::Done || systemItem == SystemItem::Save;
    // The title is left null on purpose: `title` then works it out from the system item, and a
    // later `setTitle` overrides it.
    auto item = withTitle({}, bold ? Style::Done : Style::Plain, std::move(action));
    item->m_systemItem = systemItem;
    return item;
}

RefPtr<BarButtonItem> BarButtonItem::withMenu(const String& title, RefPtr<Image> image, RefPtr<Menu> menu)
{
    auto item = withTitle(title, Style::Plain, {});
    item->m_image = std::move(image);
    item->m_menu = std::move(menu);
    return item;
}

RefPtr<BarButtonItem> BarButtonItem::withCustomView(RefPtr<View> view)
{
    auto item = make<BarButtonItem>();
    item->m_customView = std::move(view);
    return item;
}

String BarButtonItem::title() const
{
    // The test is for null, not for empty: a non-null empty title also replaces the system item's
    // own.
    if (!m_title.isNull() || !m_systemItem)
        return m_title;
    switch (*m_systemItem) {
    case SystemItem::Done:
        return "Done";
    case SystemItem::Cancel:
        return "Cancel";
    case SystemItem::Edit:
        return "Edit";
    case SystemItem::Save:
        return "Save";
    case SystemItem::Add:
        return "+";
    // Spaces have no title and fall through to the null string below.
    case SystemItem::FlexibleSpace:
    case SystemItem::FixedSpace:
        break;
    }
    return {};
}

RefPtr<Menu> BarButtonItem::menu() const
{
    return m_menu;
}

RefPtr<View> BarButtonItem::customView() const
{
    return m_customView;
}

void BarButtonItem::setMenu(RefPtr<Menu> menu)
{
    m_menu = std::move(menu);
}

void BarButtonItem::setBar(View* bar)
{
    m_bar = bar;
}

// Does nothing when the item was never given a bar or the bar is gone.
static void relayout(const WeakPtr<View>& bar)
{
    if (RefPtr<View> view = bar.strongRef())
        view->setNeedsLayout();
}

void BarButtonItem::setTitle(const String& title)
{
    m_title = title;
    relayout(m_bar);
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_isEnabled = enabled;
    relayout(m_bar);
}

void BarButtonItem::setHidden(bool hidden)
{
    m_isHidden = hidden;
    relayout(m_bar);
}

bool BarButtonItem::tap()
{
    // False tells the caller that no action ran, and Bar's button then considers the menu.
    if (!m_isEnabled || m_isHidden || isSpace() || !m_action)
        return false;
    // The action may drop the last outside reference to this item, so one is held until it
    // returns.
    RefPtr<BarButtonItem> protect(this);
    m_action(*this);
    return true;
}

} // namespace Orvex
