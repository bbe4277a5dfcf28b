#pragma once

#include "runtime/String.h"
#include <string>
#include <vector>

// Makes the help pages that the help maps name (KPHelpSupport) from the code's own tables: a page per
// value type (what it holds and the properties expressions reach on it, one row per property with the
// property's name as its id, as the property help reads them), per workflow type, and per task class
// registered in the process (its title, its workflow-text statement and the rows of its form with their
// editors), with "tasks" listing every task class. `orvex-help-pages` writes them into the bundle's
// "Help" folder (scripts/update-help-pages).
class KPHelpPageWriter final {
public:
    KPHelpPageWriter() = delete;

    struct Page {
        Orvex::String name;
        std::string html;
    };
    // Every named page, in name order.
    static std::vector<Page> pages();
    // The names of the pages the maps and the registered task classes name, in name order.
    static std::vector<Orvex::String> namedPages();
    // Writes every page into the folder as "<name>.html"; NO (and the reason) at the first failure.
    static bool writePages(const Orvex::String& folder, Orvex::String* error = nullptr);
};
