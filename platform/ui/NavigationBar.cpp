/*
 * Turns one navigation item into views: a row of buttons with the title or title view, and a large
 * title in a band of its own. The setters store state and mostly ask for layout; layoutSubviews
 * then drops what the last pass added and builds it afresh from the top item. showsLargeTitle
 * answers both for preferredHeight, by which an owner sizes the bar, and for the choice of label,
 * so the two agree. setItems ties the item to the bar, so a later change to the item brings a new
 * layout.
 */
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

// Between the outer buttons and the bar's ends.
constexpr double navigationBarEdge = 8;

} // namespace

NavigationBar::NavigationBar() : Bar(true)
{
    m_titleLabel = make<Label>();
    m_titleLabel->setFont(Font::named("System-Bold", 17));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_largeTitleLabel = make<Label>();
    m_largeTitleLabel->setFont(Font::named("System-Bold", largeTitleFontSize));
}

void NavigationBar::setPrefersLargeTitles(bool prefers)
{
    m_prefersLargeTitles = prefers;
    setNeedsLayout();
}

void NavigationBar::setLargeTitleTextAttributes(TextAttributes attributes)
{
    m_largeTitleTextAttributes = std::move(attributes);
    // An unset font falls back to the bold font the constructor gave the label.
    m_largeTitleLabel->setFont(m_largeTitleTextAttributes.font.value_or(Font::named("System-Bold", largeTitleFontSize)));
    m_largeTitleLabel->setTextColor(m_largeTitleTextAttributes.foregroundColor);
    setNeedsDisplay();
}

void NavigationBar::setLargeTitleCollapsed(bool collapsed)
{
    m_largeTitleCollapsed = collapsed;
    setNeedsLayout();
}

bool NavigationBar::showsLargeTitle() const
{
    // Automatic and Always count alike here; only Never refuses. A title view rules out the large
    // title, as layoutSubviews places the view and returns before reaching the labels.
    return m_prefersLargeTitles && !m_largeTitleCollapsed && m_topItem && !m_topItem->titleView()
        && m_topItem->largeTitleDisplayMode() != NavigationItem::LargeTitleDisplayMode::Never;
}

double NavigationBar::preferredHeight() const
{
    return Bar::height + (showsLargeTitle() ? largeTitleHeight : 0);
}

NavigationBar::~NavigationBar()
{
    if (m_topItem)
        m_topItem->setBar(nullptr);
}

void NavigationBar::setItems(RefPtr<NavigationItem> top, const String& backTitle)
{
    // The same item may be set again on each layout of the stack; only an item being replaced
    // loses its tie to the bar.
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
    // The list holds the title view as well as the buttons, so a title view the item has since
    // dropped leaves here too.
    for (auto& button : m_buttons)
        button->removeFromSuperview();
    m_buttons.clear();
    m_titleLabel->removeFromSuperview();
    m_largeTitleLabel->removeFromSuperview();
    if (!m_topItem)
        return;
    // The buttons and the small title keep to the bar's first row; a large title has the band below.
    double height = std::min(bounds().size.height, Bar::height);
    // Centres the view in the first row at its own size, which must therefore be set beforehand,
    // and answers its width so that the left side can advance.
    auto place = [&](RefPtr<View> view, double x) {
        Size size = view->frame().size;
        view->setFrame({ { x, (height - size.height) / 2 }, size });
        addSubview(view);
        m_buttons.push_back(std::move(view));
        return size.width;
    };
    double left = navigationBarEdge;
    // Left items take the back button's place even when all of them are hidden, since the list
    // itself is tested.
    if (!m_topItem->leftBarButtonItems().empty() || m_backTitle.isNull() || m_topItem->hidesBackButton()) {
        for (auto& item : m_topItem->leftBarButtonItems()) {
            item->setBar(this);
            if (!item->isHidden())
                left += place(makeButton(*item), left) + buttonGap;
        }
    } else {
        auto back = make<Button>();
        back->setTitle(String("‹ ") + m_backTitle);
        back->setAccessibilityLabel(m_backTitle);
        back->addTarget(
            [this](Control&) {
                // Read at the tap, not at layout, so a callback set or cleared in between counts.
                if (backTapped)
                    backTapped();
            },
            ControlEvent::TouchUpInside);
        back->sizeToFit();
        left += place(back, left) + buttonGap;
    }
    double right = bounds().size.width - navigationBarEdge;
    for (auto& item : m_topItem->rightBarButtonItems()) {
        item->setBar(this);
        if (item->isHidden())
            continue;
        RefPtr<View> button = makeButton(*item);
        // The right side is filled inwards, so the first item is outermost. On a bar 320 wide, a
        // first button 40 wide starts at 312 - 40 = 272.
        right -= button->frame().size.width;
        place(button, right);
        right -= buttonGap;
    }
    // The title is centred on the bar as far as the buttons leave room.
    double room = std::max(0.0, std::min(bounds().size.width / 2 - left, right - bounds().size.width / 2)) * 2;
    // With a width of 320, left at 60 and right at 250, the halves leave 100 and 90; the lesser
    // one doubled gives 180, from x 70 to 250. Buttons reaching past the middle leave 0.
    Rect middle { { bounds().size.width / 2 - room / 2, 0 }, { room, height } };
    if (RefPtr<View> titleView = m_topItem->titleView()) {
        Size size = titleView->frame().size;
        titleView->setFrame({ { bounds().size.width / 2 - size.width / 2, (height - size.height) / 2 }, size });
        addSubview(titleView);
        m_buttons.push_back(titleView);
        return;
    }
    if (showsLargeTitle()) {
        m_largeTitleLabel->setText(m_topItem->title());
        m_largeTitleLabel->setFrame({ { 16, Bar::height }, { std::max(0.0, bounds().size.width - 32), largeTitleHeight } });
        addSubview(m_largeTitleLabel);
        return;
    }
    m_titleLabel->setText(m_topItem->title());
    m_titleLabel->setFrame(middle);
    addSubview(m_titleLabel);
}

} // namespace Orvex
