#pragma once

#include "runtime/Value.h"
#include <cstdint>

class KPDataDescriptor;
class KPListEditor;
namespace Orvex {
class Array;
class ViewController;
}

// What the list editor tells its owner. Only `listEditorFinished` must be answered.
class KPListEditorDelegate {
public:
    virtual ~KPListEditorDelegate() = default;
    // Once per close: after Done or Cancel with the person's answer, or when a changed pushed editor is
    // left with Back (saved).
    virtual void listEditorFinished(KPListEditor&, bool saved) = 0;
    virtual void listEditorWillStart(KPListEditor&) { }
    virtual void listEditorStarted(KPListEditor&) { }
    virtual void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) { }
    virtual void listEditorEditFinished(KPListEditor&, const Orvex::Value&, uint64_t index, bool success, KPDataDescriptor&) { }
    virtual void listEditorListChanged(KPListEditor&) { }
    virtual void listEditorDirtyChanged(KPListEditor&, bool dirty) { }
    virtual void listEditorSelectionChanged(KPListEditor&, Orvex::Array& selectedItems) { }
};
