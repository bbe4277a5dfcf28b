#pragma once

class KPGroupEditor;

// The contact group editor's report: once per close, with whether the group was saved.
class KPGroupEditorDelegate {
public:
    virtual ~KPGroupEditorDelegate() = default;
    virtual void groupEditorFinished(KPGroupEditor&, bool saved) = 0;
};
