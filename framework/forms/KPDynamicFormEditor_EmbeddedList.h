#pragma once

#include "forms/KPDynamicFormEditor_Base.h"
#include "viewers/KPListEditorDelegate.h"
#include <vector>
namespace Orvex {
class Array;
class Button;
class Menu;
}

// A list shown inside its row ("embeddedListEditor"): a list editor embedded in the row, editing the
// elements of an EmbeddedList editor's list (added with the row's add button, and with the commands of
// the editor's menu behind a button titled with the menu's title), or showing the fixed choices of a
// Choice editor of type 3 read-only, whose checked items are recorded. Every change of the list is
// recorded.
class KPDynamicFormEditor_EmbeddedList final : public KPDynamicFormEditor_Base, public KPListEditorDelegate {
    ORVEX_OBJECT(KPDynamicFormEditor_EmbeddedList, KPDynamicFormEditor_Base)
public:
    KPDynamicFormEditor_EmbeddedList();
    ~KPDynamicFormEditor_EmbeddedList() override;

    void toForm(KPDynamicFormEditor&, KPPropertyDescriptor&, Orvex::IndexPath) override;
    void changePropertyValue(KPPropertyDescriptor&, const Orvex::Value&) override;
    // A row shown for another property starts with nothing picked.
    void prepareForReuse() override;
    // The element texts shown.
    std::vector<Orvex::String> shownItems() const;
    Orvex::Button& addButton() { return *m_addButton; }
    // Shows the editor's menu, when it has one.
    Orvex::Button& menuButton() { return *m_menuButton; }
    KPListEditor& listEditor() { return *m_listEditor; }

    void listEditorFinished(KPListEditor&, bool saved) override;
    void listEditorWillStart(KPListEditor&) override;
    void listEditorStarted(KPListEditor&) override;
    void listEditorEditWillStart(KPListEditor&, const Orvex::Value&, Orvex::ViewController&, KPDataDescriptor&) override;
    void listEditorDirtyChanged(KPListEditor&, bool dirty) override;
    void listEditorListChanged(KPListEditor&) override;
    void listEditorSelectionChanged(KPListEditor&, Orvex::Array& selectedItems) override;

protected:
    void layoutSubviews() override;

private:
    KPListEditorDelegate* passedOn() const;
    void addElement();
    // The menu's commands as an action sheet over the form, pointing at the menu button.
    void showMenu();

    Orvex::RefPtr<Orvex::Button> m_addButton;
    Orvex::RefPtr<Orvex::Button> m_menuButton;
    Orvex::RefPtr<Orvex::Menu> m_menu;
    Orvex::RefPtr<Orvex::View> m_contentPanel;
    Orvex::RefPtr<KPListEditor> m_listEditor;
    // The property the list last started for.
    Orvex::RefPtr<KPPropertyDescriptor> m_startedFor;
};
