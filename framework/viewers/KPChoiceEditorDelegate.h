#pragma once

class KPChoiceEditor;

// The choice editor's report; the result is the editor's `choice`. Save-and-add reports each entered
// item while the editor stays open.
class KPChoiceEditorDelegate {
public:
    virtual ~KPChoiceEditorDelegate() = default;
    virtual void choiceEditorFinished(KPChoiceEditor&, bool success) = 0;
};
