#pragma once

#include <functional>

namespace Orvex {
class BarButtonItem;
class TextField;
class ViewController;
}

// What the reminders' editor sheets share: Save follows the form, and the sheet closes before it reports.
namespace KPRemindersSheet {

// Save is enabled only for a changed form with a title; a changed sheet cannot be swiped away.
void formChanged(Orvex::ViewController& editor, Orvex::BarButtonItem& save, const Orvex::TextField& title, bool dirty);
// Dismisses the editor's sheet (its navigation controller, else the editor) with animation, then calls
// the report; an editor that is not presented reports at once.
void dismissThen(Orvex::ViewController& editor, std::function<void()> report);

} // namespace KPRemindersSheet
