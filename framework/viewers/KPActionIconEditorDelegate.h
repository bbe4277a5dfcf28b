#pragma once

#include "core/RefPtr.h"

class KPActionIconEditor;
namespace Orvex {
class Image;
}

class KPActionIconEditorDelegate {
public:
    virtual ~KPActionIconEditorDelegate() = default;
    // YES saved (the holder has its new icon), NO cancelled. Dismissing a presented editor is the delegate's job.
    virtual void actionIconEditorFinished(KPActionIconEditor&, bool saved) = 0;
    // The image of the custom action button; null hides the button.
    virtual Orvex::RefPtr<Orvex::Image> actionIconEditorCustomActionIcon(KPActionIconEditor&) { return nullptr; }
    virtual void actionIconEditorDoCustomAction(KPActionIconEditor&) { }
};
