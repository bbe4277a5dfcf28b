#include "ui/NavigationBar.h"

#include "runtime/ClassBuilder.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(NavigationBar, "UINavigationBar")

namespace {

constexpr double edge = 8;
constexpr double gap = 8;

} // namespace

NavigationBar::NavigationBar() : Bar(true)
{
    m_titleLabel = make<Label>();
    m_titleLabel->setFont(Font::named("System-Bold", 17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
}

NavigationBar::~NavigationBar()
{
    if (m_topItem)
        m_topItem->setBar(nullptr);
}

void NavigationBar::setItems(RefPtr<NavigationItem> top, const String& backTitle)
{
    if (m_topItem && m_topItem != top)
        m_topItem->setBar(nullptr);
    m_topItem = std::move(top);
    m_backTitle = backTitle;
    if (m_topItem)
        m_topItem->setBar(this);
    setNeedsLayout();
}

void NavigationBar::layoutSubviews()
{
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    m_titleLabel->removeFromSuperview();
    if (!m_topItem)
        return;
    double height = bounds().size.height;
    auto place = [&](RefPtr<View> view, double x) {
        Size size = view->frame().size;
        view->setFrame({ { x, (height - size.height) / 2 }, size });
        addSubview(view);
        m_buttons.push_back(std::move(view));
        return size.width;
    };
    double left = edge;
    if (!m_topItem->leftBarButtonItems().empty() || m_backTitle.isNull() || m_topItem->hidesBackButton()) {
        for (auto& item : m_topItem->leftBarButtonItems()) {
            item->setBar(this);
            if (!item->isHidden())
                left += place(makeButton(*item), left) + gap;
        }
    } else {
        auto back = make<Button>();
        back->setTitle(String("‹ ") + m_backTitle);
        back->setAccessibilityLabel(m_backTitle);
        back->addTarget(
            [this](Control&) {
                if (backTapped)
                    backTapped();
            },
            ControlEvent::TouchUpInside);
        back->sizeToFit();
        left += place(back, left) + gap;
    }
    double right = bounds().size.width - edge;
    for (auto& item : m_topItem->rightBarButtonItems()) {
        item->setBar(this);
        if (item->isHidden())
            continue;
        RefPtr<View> button = makeButton(*item);
        right -= button->frame().size.width;
        place(button, right);
        right -= gap;
    }
    // The title is centred on the bar as far as the buttons leave room.
    double room = std::max(0.0, std::min(bounds().size.width / 2 - left, right - bounds().size.width / 2)) * 2;
    Rect middle { { bounds().size.width / 2 - room / 2, 0 }, { room, height } };
    if (RefPtr<View> titleView = m_topItem->titleView()) {
        Size size = titleView->frame().size;
        titleView->setFrame({ { bounds().size.width / 2 - size.width / 2, (height - size.height) / 2 }, size });
        addSubview(titleView);
        m_buttons.push_back(titleView);
        return;
    }
    m_titleLabel->setText(m_topItem->title());
    m_titleLabel->setFrame(middle);
    addSubview(m_titleLabel);
}

} // namespace Orvex
