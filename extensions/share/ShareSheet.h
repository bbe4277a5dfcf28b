#pragma once

#include "runtime/String.h"
#include <vector>

// The compose sheet, shown by a program of its own (orvex-share-sheet, beside this one), so that the share
// extension maps no drawing or window library unless it shows the sheet. Waits for the sheet to end.
class ShareSheet final {
public:
    enum class Outcome : uint8_t { Posted, Cancelled, Unavailable };
    struct Result {
        Outcome outcome { Outcome::Unavailable };
        // What the person typed, when posted.
        Orvex::String text;
    };

    // Whether a display is named that the sheet could be shown on.
    static bool displayReachable();
    // Shows the sheet for attachments of these kinds ("image", "link", "file", "contact"). Unavailable
    // when the sheet's program cannot be started or cannot open its window; Cancelled also when it
    // ended in any other way than a post.
    static Result show(const std::vector<Orvex::String>& kinds);
};
