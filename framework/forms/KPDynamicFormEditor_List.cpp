/*
 * Shows a list-valued property as an element count and leaves the editing to a separate
 * KPListEditor. Selecting the row stores the form and the descriptor, then opens the editor with
 * this row as its delegate. When the editor finishes with a save, the row writes the list back to
 * the stored form and refreshes itself. Each delegate callback is also forwarded to the property
 * editor's own list delegate, when it has one.
 */
#include "forms/KPDynamicFormEditor_List.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_List.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "viewers/KPListEditor.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_List)

KPDynamicFormEditor_List::KPDynamicFormEditor_List()
    : KPDynamicFormEditor_Base("listEditor")
    , m_countLabel(make<Label>())
{
    m_countLabel->setTextAlignment(TextAlignment::Right);
    contentView().addSubview(m_countLabel);
    setAccessoryType(AccessoryType::DisclosureIndicator);
}

KPDynamicFormEditor_List::~KPDynamicFormEditor_List() = default;

void KPDynamicFormEditor_List::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    // A value that gives no array is shown as 0.
    Array* list = editor.propertyValue(descriptor).asArray();
    m_countLabel->setText(Value(static_cast<int64_t>(list ? list->count() : 0)).description());
}

void KPDynamicFormEditor_List::handleSelection(KPDynamicFormEditor& editor, IndexPath)
{
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    auto* kind = descriptor ? dynamic_cast<KPPropertyEditor_List*>(descriptor->propertyEditor().get()) : nullptr;
    if (!kind)
        return;
    // toForm leaves these two fields alone, so a save goes to the property that was tapped even if
    // the row has been filled for another one meanwhile.
    m_listForm = &editor;
    m_listDescriptor = RefPtr<KPPropertyDescriptor>(descriptor);
    auto listEditor = KPListEditor::editList(editor.propertyValue(*descriptor), kind->dataType(), descriptor->displayName(), this, false,
        &editor, false, String());
    listEditor->setChoiceModel(kind->choiceModel());
    listEditor->retainDelegate();
    m_listEditor = listEditor;
}

// Looks the delegate up through the descriptor stored at selection, so it is null before the first
// tap, and also when the property editor is of another kind or its delegate does not implement
// KPListEditorDelegate.
KPListEditorDelegate* KPDynamicFormEditor_List::passedOn() const
{
    auto* kind = m_listDescriptor ? dynamic_cast<KPPropertyEditor_List*>(m_listDescriptor->propertyEditor().get()) : nullptr;
    return kind ? dynamic_cast<KPListEditorDelegate*>(kind->listEditorDelegate().get()) : nullptr;
}

void KPDynamicFormEditor_List::listEditorFinished(KPListEditor& listEditor, bool saved)
{
    RefPtr<KPDynamicFormEditor> form = m_listForm.strongRef();
    if (saved && form && m_listDescriptor) {
        // The form gets a copy, so later changes to the editor's own list do not reach the stored
        // value. The write comes before updateEditor, which has to find the new list.
        form->setPropertyValue(*m_listDescriptor, Value(listEditor.list()->copy()));
        form->updateEditor(*m_listDescriptor);
    }
    // Runs after the write, so the owner finds the form up to date. It is told of a cancel as
    // well, and of a save whose form is already gone.
    if (auto* owner = passedOn())
        owner->listEditorFinished(listEditor, saved);
}

void KPDynamicFormEditor_List::listEditorEditWillStart(KPListEditor& listEditor, const Value& data, ViewController& screen, KPDataDescriptor& presenter)
{
    if (auto* owner = passedOn())
        owner->listEditorEditWillStart(listEditor, data, screen, presenter);
}

void KPDynamicFormEditor_List::listEditorDirtyChanged(KPListEditor& listEditor, bool dirty)
{
    if (auto* owner = passedOn())
        owner->listEditorDirtyChanged(listEditor, dirty);
}

void KPDynamicFormEditor_List::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    m_countLabel->setFrame(valueFrame(16 + accessoryWidth()));
}
