#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "runtime/WeakPtr.h"
#include "viewers/KPListEditor.h"
#include "viewers/KPListEditorDelegate.h"

// A list row ("listEditor"): the title and the number of elements. A tap pushes the list editor on the
// form's navigation; a saved list is recorded and the row shows its count.
class KPDynamicFormEditor_List final : public KPDynamicFormEditor_Base, public KPListEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_List, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_List();
    ~KPDynamicFormEditor_List() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void handleSelection(KPDynamicFormEditor&, Orvex::IndexPath) override;
    // The list editor this row opened; null before.
    Orvex::RefPtr<KPListEditor> listEditor() const { return m_listEditor.strongRef(); }

    void listEditorFinished(KPListEditor&, bool saved) override;
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;
    void listEditorDirtyChanged(KPListEditor&, bool dirty) override;

protected:
    void layoutSubviews() override;

private:
    KPListEditorDelegate* passedOn() const;

    Orvex::RefPtr<Orvex::Label> m_countLabel;
    // The editor keeps this row alive while it is shown, not the other way round.
    Orvex::WeakPtr<KPListEditor> m_listEditor;
    // The form belongs to the table that holds this row: held weakly.
    Orvex::WeakPtr<KPDynamicFormEditor> m_listForm;
    Orvex::RefPtr<KPPropertyDescriptor> m_listDescriptor;
};
