#pragma once

#include "core/RefPtr.h"

class KPActionIcon;
class KPActionIconEditor_Photo;

class KPActionIconEditor_PhotoDelegate {
public:
    virtual ~KPActionIconEditor_PhotoDelegate() = default;
    // The icon made (null for a photo icon saved without a picture); the delegate closes the editor.
    virtual void photoIconEntryEditorIconChosen(KPActionIconEditor_Photo&, Orvex::RefPtr<KPActionIcon>) = 0;
    virtual void photoIconEntryEditorCancelled(KPActionIconEditor_Photo&) = 0;
};
