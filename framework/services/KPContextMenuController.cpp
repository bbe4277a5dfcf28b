/*
 * Builds one action sheet for one level of a menu tree and presents it. Submenus are not built
 * ahead: a group's button calls show() again with the path so far, so each level gets its sheet
 * only when it is chosen. The button item and the presenting controller are handed down from level
 * to level.
 */
#include "services/KPContextMenuController.h"

#include "runtime/Format.h"
#include "runtime/WeakPtr.h"
#include "services/KPContextMenuActionGroup.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/PopoverPresentationController.h"

using namespace Orvex;

RefPtr<AlertController> KPContextMenuController::show(const RefPtr<KPContextMenuActionGroup>& group,
    const RefPtr<BarButtonItem>& buttonItem, const RefPtr<ViewController>& controller)
{
    return show(group, buttonItem, controller, String());
}

RefPtr<AlertController> KPContextMenuController::show(const RefPtr<KPContextMenuActionGroup>& group,
    const RefPtr<BarButtonItem>& buttonItem, const RefPtr<ViewController>& controller, const String& contextTitle)
{
    if (!group || !controller)
        return nullptr;
    // With context "A" and group "B" the title is "A ❯ B"; choosing its subgroup "C" passes that
    // title on and gives "A ❯ B ❯ C". Only a null context is left out, not an empty one.
    String title = contextTitle.isNull() ? group->title() : format("%@ ❯ %@", { contextTitle, group->title() });
    auto sheet = AlertController::create(title, String(), AlertController::Style::ActionSheet);
    for (const RefPtr<KPContextMenuAction>& member : group->shownActions()) {
        auto style = static_cast<AlertAction::Style>(member->alertActionStyle());
        // A sheet has one cancel button, the closing "Cancel": a second one would abort the program.
        if (style == AlertAction::Style::Cancel)
            style = AlertAction::Style::Default;
        // Groups are told apart by class, since they carry an empty handler and performing one
        // would do nothing.
        if (member->isKindOf(KPContextMenuActionGroup::staticClass())) {
            RefPtr<KPContextMenuActionGroup> subgroup(static_cast<KPContextMenuActionGroup*>(member.get()));
            // The presenting screen holds the sheet while it is up, so the sheet holds it weakly.
            sheet->addAction(AlertAction::create(format("%@ ❯", { member->title() }), style,
                [subgroup, buttonItem, presenting = WeakPtr<ViewController>(controller), title](AlertAction&) {
                    // When the presenting controller is gone by the time of the choice, nothing
                    // opens.
                    if (auto controller = presenting.strongRef())
                        show(subgroup, buttonItem, controller, title);
                }));
            continue;
        }
        // The button keeps the member alive, so its handler can run after the caller has let go of
        // the tree.
        sheet->addAction(AlertAction::create(member->title(), style, [member](AlertAction&) { member->perform(); }));
    }
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    if (buttonItem) {
        sheet->setModalPresentationStyle(ModalPresentationStyle::Popover);
        PopoverPresentationController* popover = sheet->popoverPresentationController();
        popover->setBarButtonItem(buttonItem);
        // The cast gives null for a controller that does not implement the interface, and the
        // popover then has no delegate. All of the popover's setup comes before the sheet is
        // presented.
        popover->setDelegate(dynamic_cast<PopoverPresentationControllerDelegate*>(controller.get()));
    }
    if (!controller->presentViewController(sheet, true))
        return nullptr;
    return sheet;
}
