#pragma once

#include <functional>

namespace Orvex {
class ViewController;
}
class KPAction;
class KPTask;

// The button of a form row that names an action: it opens the favorites chooser over the form and hands
// the choice on.
namespace KPActionChooserField {

using Chosen = std::function<void(KPAction&, bool isDirectoryAction)>;
void choose(Orvex::ViewController& form, bool offerCatalogue, Chosen);
// A chosen action of the store fills the task's uid row and, when given, its title row.
void chooseIntoRows(KPTask&, Orvex::ViewController& form, const char* uidProperty, const char* titleProperty);

} // namespace KPActionChooserField
