#pragma once

#include "runtime/Value.h"
#include <functional>
#include <vector>

class KPFileViewController;
class KPRuntimeActionContext;

// Shows the file browser for a task's run and waits for the person's choice on the run thread. Where
// nothing can be shown (background runs, no screen, no root view controller) it answers at once.
namespace KPFileBrowserPrompt {

struct Answer {
    enum class Kind { Chosen, Cancelled, CannotPresent };
    Kind kind { Kind::CannotPresent };
    std::vector<Orvex::String> files;
    bool all { false };
};

// `configure` sets the browser up on the main loop before it is presented over the parent (a view
// controller), else the host's root view controller.
Answer choose(KPRuntimeActionContext&, const Orvex::Value& parent, std::function<void(KPFileViewController&)> configure);

} // namespace KPFileBrowserPrompt
