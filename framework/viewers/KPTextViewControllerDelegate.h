#pragma once

#include "runtime/String.h"

class KPTextViewController;

// What the text viewer reports.
class KPTextViewControllerDelegate {
public:
    virtual ~KPTextViewControllerDelegate() = default;
    // YES when the text was confirmed (or, for an existing text left by Back, when it changed).
    virtual void textViewControllerFinished(KPTextViewController&, bool saved) = 0;
    // A message that refuses the text and keeps the screen open; null accepts it.
    virtual Orvex::String textViewControllerCheckText(KPTextViewController&, const Orvex::String&) { return {}; }
};
