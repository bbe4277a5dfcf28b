#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "viewers/KPListEditorDelegate.h"
#include <vector>
namespace Orvex {
class Array;
class Button;
}

// A list shown inside its row ("embeddedListEditor"): a list editor embedded in the row, editing the
// elements of an EmbeddedList editor's list (added with the row's add button), or showing the fixed
// choices of a Choice editor of type 3 read-only, whose checked items are recorded.
class KPDynamicFormEditor_EmbeddedList final : public KPDynamicFormEditor_Base, public KPListEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_EmbeddedList, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_EmbeddedList();
    ~KPDynamicFormEditor_EmbeddedList() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    // The element texts shown.
    std::vector<Orvex::String> shownItems() const;
    Orvex::Button& addButton() { return *m_addButton; }
    KPListEditor& listEditor() { return *m_listEditor; }

    void listEditorFinished(KPListEditor&, bool saved) override;
    void listEditorWillStart(KPListEditor&) override;
    void listEditorStarted(KPListEditor&) override;
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;
    void listEditorDirtyChanged(KPListEditor&, bool dirty) override;
    void listEditorSelectionChanged(KPListEditor&, Orvex::Array& selectedItems) override;

protected:
    void layoutSubviews() override;

private:
    KPListEditorDelegate* passedOn() const;
    void addElement();

    Orvex::RefPtr<Orvex::Button> m_addButton;
    Orvex::RefPtr<Orvex::View> m_contentPanel;
    Orvex::RefPtr<KPListEditor> m_listEditor;
};
