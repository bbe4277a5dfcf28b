/*
 * Finds the row of a tapped button from the view tree at the time of the tap, so the button stores
 * no index path that could go stale when rows move. Drawing shows either the image or the title:
 * drawRect looks up the image for the current state and falls back to the title when there is
 * none.
 */
#include "forms/KPAccessoryButton.h"

#include "image/GraphicsContext.h"
#include "runtime/ClassBuilder.h"
#include "services/KPBundleImage.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/UIImageExtended.h"
#include "utilities/UIViewExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPAccessoryButton)

KPAccessoryButton::KPAccessoryButton()
{
    addTarget([](Control& control) { static_cast<KPAccessoryButton&>(control).buttonTapped(); }, ControlEvent::TouchUpInside);
}

RefPtr<KPAccessoryButton> KPAccessoryButton::helpButton(const Color& tint)
{
    auto button = make<KPAccessoryButton>();
    button->setFrame({ {}, { side, side } });
    if (RefPtr<Image> help = KPBundleImage::named("help"))
        button->setImage(UIImageExtended::imageWithTintColor(*help, tint));
    else
        button->setTitle("?");
    button->setTitleColor(Color::create(tint.red(), tint.green(), tint.blue(), tint.alpha()));
    button->setAccessibilityLabel("Help");
    return button;
}

void KPAccessoryButton::buttonTapped()
{
    RefPtr<View> table = UIViewExtended::superviewWithClass(*this, TableView::staticClass());
    RefPtr<View> cell = UIViewExtended::superviewWithClass(*this, TableViewCell::staticClass());
    if (!table || !cell)
        return;
    auto& tableView = static_cast<TableView&>(*table);
    // The cell is compared by identity. Searching the visible rows is enough, because a button
    // that can be tapped sits in a cell on screen.
    for (auto& path : tableView.indexPathsForVisibleRows()) {
        if (tableView.cellForRowAtIndexPath(path) == cell) {
            if (TableViewDelegate* delegate = tableView.delegate())
                delegate->accessoryButtonTappedForRowWithIndexPath(tableView, path);
            return;
        }
    }
}

Rect KPAccessoryButton::imageRectForContentRect(Rect content) const
{
    RefPtr<Image> image = imageForState(state());
    Size size = image ? image->size() : Size {};
    // In a 43 × 43 content rect at the origin, a 20 × 21 image gets x = 43 - 20 = 23 and y = (43 -
    // 21) / 2 = 11.
    return { { content.origin.x + content.size.width - size.width, content.origin.y + (content.size.height - size.height) / 2 }, size };
}

Rect KPAccessoryButton::titleRectForContentRect(Rect content) const
{
    RefPtr<Image> image = imageForState(state());
    // drawRect comes here without an image, so there the shift is 0 and the title keeps the full
    // content rect.
    double shift = image ? image->size().width : 0;
    return { { content.origin.x - shift, content.origin.y }, content.size };
}

void KPAccessoryButton::drawRect(GraphicsContext& context, Rect rect)
{
    if (RefPtr<Image> image = imageForState(state())) {
        context.drawImage(*image, imageRectForContentRect(rect));
        return;
    }
    Button::drawRect(context, titleRectForContentRect(rect));
}
