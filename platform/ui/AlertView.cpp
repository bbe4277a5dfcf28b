/*
 * Builds an alert's card over a dimmed background and stacks its contents from top to bottom. The
 * constructor copies the texts and styles out of the controller, adopts its text fields and makes
 * one button per action; layoutSubviews later places the visible labels and then m_rows in order.
 * A tap on a button goes back to the controller through selectAction, which decides whether the
 * choice counts.
 */
#include "ui/AlertView.h"

#include "runtime/ClassBuilder.h"
#include "ui/AlertController.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextField.h"
#include <algorithm>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(AlertView, "_UIAlertControllerView")

namespace {

constexpr double cardWidth = 270;
constexpr double padding = 16;
constexpr double rowHeight = 44;

} // namespace

AlertView::AlertView(AlertController& alert) : m_card(make<View>()), m_title(make<Label>()), m_message(make<Label>())
{
    setBackgroundColor(Color::create(0, 0, 0, 0.2));
    m_card->setBackgroundColor(Color::create(0.97, 0.97, 0.97, 1));
    m_card->setCornerRadius(14);
    m_card->setClipsToBounds(true);
    addSubview(m_card);
    for (auto& [label, text, font] : { std::tuple { m_title, alert.title(), Font::named("System-Bold", 17) },
             std::tuple { m_message, alert.message(), Font::named("System", 13) } }) {
        label->setText(text);
        label->setFont(font);
        // The card is light in either appearance.
        label->setTextColor(Color::create(0, 0, 0));
        // Zero lifts the line limit, so long text wraps and layoutSubviews takes the height from
        // the label.
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Center);
        // An empty text hides its label, and layout then skips it, leaving no gap.
        label->setHidden(text.isEmpty());
        m_card->addSubview(label);
    }
    for (auto& field : alert.textFields()) {
        field->setBackgroundColor(Color::create(1, 1, 1));
        field->setTextColor(Color::create(0, 0, 0));
        field->setBorderWidth(0.5);
        field->setBorderColor(Color::create(0.8, 0.8, 0.8));
        m_card->addSubview(field);
        // Fields enter m_rows before the buttons, and this order is the order on screen.
        m_rows.push_back(field);
    }
    // The button closures hold the alert weakly: a strong reference would form a cycle from the
    // controller through its view and buttons back to itself.
    WeakPtr<AlertController> weakAlert(&alert);
    for (auto& action : alert.actions()) {
        auto button = make<Button>();
        button->setTitle(action->title());
        bool emphasised = action->style() == AlertAction::Style::Cancel;
        button->setFont(Font::named(emphasised ? "System-Bold" : "System", 17));
        if (action->style() == AlertAction::Style::Destructive)
            button->setTitleColor(Color::create(1, 0.23, 0.19));
        button->setEnabled(action->isEnabled());
        button->setBorderWidth(0.5);
        button->setBorderColor(Color::create(0.8, 0.8, 0.8));
        button->addTarget(
            [weakAlert, weakAction = WeakPtr<AlertAction>(action)](Control&) {
                // Strong references for the length of the call, so that neither object can go away
                // while selectAction runs.
                RefPtr<AlertController> alert = weakAlert.strongRef();
                RefPtr<AlertAction> action = weakAction.strongRef();
                if (alert && action)
                    alert->selectAction(*action);
            },
            ControlEvent::TouchUpInside);
        m_card->addSubview(button);
        m_rows.push_back(button);
    }
}

void AlertView::layoutSubviews()
{
    Size screen = bounds().size;
    // Leaves at least 16 on each side of a narrow screen: a width of 280 gives a card of 248 and
    // labels of 216, while 320 gives the full 270.
    double width = std::min(cardWidth, screen.width - 2 * padding);
    double inner = width - 2 * padding;
    double y = padding;
    for (auto& label : { m_title, m_message }) {
        if (label->isHidden())
            continue;
        Size size = label->sizeThatFits({ inner, 0 });
        label->setFrame({ { padding, y }, { inner, size.height } });
        y += size.height + 4;
    }
    // Each label already added a gap of 4, so this makes the last one up to 16. With a single
    // label 20 high, y goes 16, 40, 52, which is 16 below the label's bottom edge at 36.
    y += padding - 4;
    for (auto& row : m_rows) {
        bool isField = row->isKindOf(TextField::staticClass());
        // Fields are inset and 30 high with 8 left beneath them; buttons span the whole card and
        // touch, so only their borders divide them.
        row->setFrame(isField ? Rect { { padding, y }, { inner, 30 } } : Rect { { 0, y }, { width, rowHeight } });
        y += isField ? 38 : rowHeight;
    }
    // Comes last because y is now the card's full height: at 140 on a 320 by 480 screen, the
    // card's origin is (25, 170).
    m_card->setFrame({ { (screen.width - width) / 2, (screen.height - y) / 2 }, { width, y } });
}

} // namespace Orvex
