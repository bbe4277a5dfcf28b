#pragma once

#include "viewers/KPListEditor.h"
#include <map>

class KPInspectEntry;
class KPRuntimeActionContext;

// The run inspector's list: inspect entries of a waiting run. New entries are variables or macro
// expressions typed in the named-value editor and looked up in the run; a row's swipe action or
// favourite mark puts its watch expression on the workflow's watch list, which outlives the run.
class KPInspectListEditor final : public KPListEditor {
    ORVEX_OBJECT(KPInspectListEditor, KPListEditor)
public:
    static Orvex::RefPtr<KPInspectListEditor> newInstance();

    KPInspectListEditor();
    ~KPInspectListEditor() override;

    // Not retained: the run waits while its inspector is shown.
    KPRuntimeActionContext* actionContext() const { return m_actionContext; }
    void setActionContext(KPRuntimeActionContext* context) { m_actionContext = context; }
    bool macroMode() const { return m_macroMode; }
    void setMacroMode(bool flag) { m_macroMode = flag; }
    void setTitle(const Orvex::String& title, const Orvex::String& variable);
    using KPListEditor::setTitle;

    // A named value from the editor as an entry: a macro expression expanded in the run, or the
    // variable of the first ","-part of the name ("input" when empty) with its value.
    Orvex::RefPtr<KPInspectEntry> inspectEntryForValue(const Orvex::Value& namedValue);
    bool isWatched(const KPInspectEntry&) const;
    void setWatched(const KPInspectEntry&, bool watched);
    void addEntry(bool macro);

    Orvex::String aliasForKey(const Orvex::Value& key) override;
    bool canBeFavorite(Orvex::IndexPath) override { return m_actionContext; }
    bool isFavorite(Orvex::IndexPath) override;
    void setFavorite(Orvex::IndexPath, bool) override;
    bool canEditData(Orvex::IndexPath) override { return false; }
    void editData(Orvex::IndexPath) override;
    void addNewElement() override;
    bool canAddElement(const Orvex::Value&, KPDataDescriptor&) override { return true; }
    void dataDescriptorDataCreated(KPDataDescriptor&, const Orvex::Value&) override;
    void dataDescriptorEditFinished(KPDataDescriptor&, const Orvex::Value&, uint64_t index, bool success) override;
    bool canEditRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath path) override { return path.row < list()->count(); }
    std::vector<Orvex::RefPtr<Orvex::ContextualAction>> trailingSwipeActionsForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

protected:
    void viewWillAppear(bool animated) override;

private:
    void showNoValue(const Orvex::Value& namedValue);
    bool watchKeys(Orvex::String& actionUID, Orvex::String& workflowUID) const;

    KPRuntimeActionContext* m_actionContext { nullptr };
    bool m_macroMode { false };
    std::map<Orvex::String, Orvex::String> m_variableTitles;
};
