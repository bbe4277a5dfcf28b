/*
 * Turns a menu into an action sheet with a button for each visible entry, then Cancel. `makeSheet`
 * fills the sheet through `addEntries`, and `present` shows it; a submenu's button calls `present`
 * again with a longer path, so each level gets its own sheet.
 */
#include "ui/MenuSheet.h"

#include "runtime/Format.h"
#include "ui/Menu.h"
#include "ui/MenuAction.h"
#include "ui/PopoverPresentationController.h"

namespace Orvex {

namespace {

void addEntries(AlertController& sheet, const Menu& menu, ViewController& over, View* anchor, const String& path)
{
    for (const auto& child : menu.children()) {
        if (auto* action = dynamic_cast<MenuAction*>(child.get())) {
            if (action->attributes() & MenuAction::Hidden)
                continue;
            // The button's closure holds the action, which may be chosen after the menu itself is
            // gone.
            RefPtr<MenuAction> kept(action);
            auto style = (action->attributes() & MenuAction::Destructive) ? AlertAction::Style::Destructive : AlertAction::Style::Default;
            auto button = AlertAction::create(action->title(), style, [kept](AlertAction&) { kept->perform(); });
            button->setEnabled(!(action->attributes() & MenuAction::Disabled));
            sheet.addAction(button);
            continue;
        }
        auto* submenu = dynamic_cast<Menu*>(child.get());
        if (!submenu)
            continue;
        if (submenu->options() & Menu::DisplayInline) {
            // Inline entries join this sheet under the same path, since they add no level.
            addEntries(sheet, *submenu, over, anchor, path);
            continue;
        }
        RefPtr<Menu> kept(submenu);
        RefPtr<ViewController> host(&over);
        // The sheet does not keep the anchor alive. If it is gone by the time of the tap, the next
        // sheet is built without a popover.
        WeakPtr<View> weakAnchor(anchor);
        // The submenu "Share" of "File" gets the heading "File ❯ Share"; below an untitled menu it
        // is just "Share".
        String subpath = path.isEmpty() ? submenu->title() : format("%@ ❯ %@", { path, submenu->title() });
        sheet.addAction(AlertAction::create(format("%@ ❯", { submenu->title() }), AlertAction::Style::Default,
            [kept, host, weakAnchor, subpath](AlertAction&) {
                RefPtr<View> anchorView = weakAnchor.strongRef();
                MenuSheet::present(*kept, *host, anchorView.get(), subpath);
            }));
    }
}

} // namespace

RefPtr<AlertController> MenuSheet::makeSheet(const Menu& menu, ViewController& over, View* anchor, const String& path)
{
    String title = path.isEmpty() ? menu.title() : path;
    auto sheet = AlertController::create(title, String(), AlertController::Style::ActionSheet);
    addEntries(*sheet, menu, over, anchor, path.isEmpty() ? menu.title() : path);
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    if (anchor) {
        sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
        if (auto* popover = sheet->popoverPresentationController()) {
            popover->setSourceView(anchor);
            popover->setSourceRect(anchor->bounds());
        }
    }
    return sheet;
}

RefPtr<AlertController> MenuSheet::present(const Menu& menu, ViewController& over, View* anchor, const String& path)
{
    auto sheet = makeSheet(menu, over, anchor, path);
    // Null tells the caller that the controller did not present the sheet.
    return over.presentViewController(sheet, true) ? sheet : nullptr;
}

} // namespace Orvex
