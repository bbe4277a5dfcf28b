#pragma once

class KPDynamicFormEditor;

// Told once the form screen has gone: YES when the person saved, NO when they cancelled.
class KPDynamicFormEditorDelegate {
public:
    virtual ~KPDynamicFormEditorDelegate() = default;
    virtual void dynamicFormEditorFinished(KPDynamicFormEditor&, bool success) = 0;
};
