#pragma once

#include "runtime/String.h"
namespace Orvex {
class Set;
}

class KPFileViewController;

// What the file browser reports once it has dismissed itself.
class KPFileViewControllerDelegate {
public:
    virtual ~KPFileViewControllerDelegate() = default;
    // The chosen file texts (in folder mode the folder of the level where Done was pressed); `all` is
    // set when the person asked for every file after choosing none.
    virtual void filesSelected(KPFileViewController&, const Orvex::Set& files, bool all) = 0;
    virtual void fileViewControllerCancelled(KPFileViewController&) = 0;
    virtual bool canSelectFile(KPFileViewController&, const Orvex::String&) { return true; }
};
