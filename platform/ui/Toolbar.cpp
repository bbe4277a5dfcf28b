/*
 * Lays out a row of bar button items, rebuilding the button views on each layout pass. setItems()
 * only stores the items and asks for layout; layoutSubviews() then makes one pass that adds up the
 * fixed widths and a second that places the buttons, with flexible spaces dividing the room left
 * over.
 */
#include "ui/Toolbar.h"

#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Toolbar, "UIToolbar")

namespace {

constexpr double edge = 16;
constexpr double gap = 8;

} // namespace

Toolbar::Toolbar() : Bar(false)
{
}

Toolbar::~Toolbar() = default;

void Toolbar::setItems(std::vector<RefPtr<BarButtonItem>> items, bool)
{
    m_items = std::move(items);
    setNeedsLayout();
}

void Toolbar::layoutSubviews()
{
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    std::vector<std::pair<BarButtonItem*, RefPtr<View>>> shown;
    double used = 2 * edge;
    size_t flexible = 0;
    for (auto& item : m_items) {
        // Hidden items get their bar too, since this comes before the skip.
        item->setBar(this);
        if (item->isHidden())
            continue;
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) {
            ++flexible;
            shown.emplace_back(item.get(), nullptr);
            continue;
        }
        if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) {
            used += item->width();
            shown.emplace_back(item.get(), nullptr);
            continue;
        }
        RefPtr<View> button = makeButton(*item);
        used += button->frame().size.width + gap;
        shown.emplace_back(item.get(), std::move(button));
    }
    // In a 320 wide bar with buttons of 40 and 60 around one flexible space, used is 32 + 48 + 68
    // = 148, so the space gets 172.
    double share = flexible ? std::max(0.0, bounds().size.width - used) / static_cast<double>(flexible) : 0;
    double x = edge;
    double height = bounds().size.height;
    for (auto& [item, button] : shown) {
        if (!button) {
            x += item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace ? share : item->width();
            continue;
        }
        Size size = button->frame().size;
        button->setFrame({ { x, (height - size.height) / 2 }, size });
        addSubview(button);
        m_buttons.push_back(button);
        x += size.width + gap;
    }
}

} // namespace Orvex
