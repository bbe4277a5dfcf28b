/*
 * Ties an editor's Save button and its swipe lock to the form's state, and runs a report once the
 * editor's sheet is gone.
 */
#include "reminders/KPRemindersSheet.h"

#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"

using namespace Orvex;

namespace KPRemindersSheet {

void formChanged(ViewController& editor, BarButtonItem& save, const TextField& title, bool dirty)
{
    // A changed form whose title was emptied cannot be saved, yet still locks the sheet.
    save.setEnabled(dirty && !title.text().isEmpty());
    if (RefPtr<NavigationController> navigation = editor.navigationController())
        navigation->setModalInPresentation(dirty);
}

void dismissThen(ViewController& editor, std::function<void()> report)
{
    RefPtr<NavigationController> navigation = editor.navigationController();
    RefPtr<ViewController> presented = navigation ? RefPtr<ViewController>(navigation) : RefPtr<ViewController>(&editor);
    if (presented->presentingViewController())
        presented->dismissViewController(true, std::move(report));
    else if (report)
        report();
}

} // namespace KPRemindersSheet
