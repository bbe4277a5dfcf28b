/*
 * Edits a property as multi-line text inside the form. toForm loads the value into the text view
 * and registers the view's tag with the form editor. The view's events come back to this row as
 * its delegate and are passed on to the form editor, with the text recorded when editing ends.
 * fromForm is the second way out: it writes the current text through the property editor without
 * waiting for editing to end. On both ways an empty text becomes an empty Value.
 */
#include "forms/KPDynamicFormEditor_Note.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Text.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"
#include "ui/TextView.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Note)

KPDynamicFormEditor_Note::KPDynamicFormEditor_Note()
    : KPDynamicFormEditor_Base("noteEditor")
    , m_textView(make<TextView>())
{
    m_textView->setDelegate(this);
    m_textView->setFont(Font::named("System", 15));
    contentView().addSubview(m_textView);
}

KPDynamicFormEditor_Note::~KPDynamicFormEditor_Note()
{
    // The text view is reference counted and may outlive the row, so both the subscription and the
    // delegate link end here; otherwise a callback could reach a destroyed row.
    stopListeningToEditor();
    m_textView->setDelegate(nullptr);
}

void KPDynamicFormEditor_Note::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    listenToEditor(descriptor, *this);
    auto* text = dynamic_cast<KPPropertyEditor_Text*>(descriptor.propertyEditor().get());
    Value value = editor.propertyValue(descriptor);
    m_textView->setText(value.isNil() ? String::empty() : value.description());
    m_textView->setKeyboardType(text ? text->keyboardType() : 0);
    // A property editor that is not a KPPropertyEditor_Text has no lock to ask for, so the view
    // stays editable and uses keyboard type 0.
    m_textView->setEditable(!text || !text->readOnly());
    // The tag has to be set first, because the next call registers whatever tag the view carries.
    m_textView->setTag(editor.tagForIndexPath(path));
    editor.addTextFieldTag(m_textView->tag(), text ? text->variableKeyboardType() : 0);
}

void KPDynamicFormEditor_Note::fromForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor)
{
    KPDynamicFormEditor_Base::fromForm(editor, descriptor);
    if (descriptor.propertyEditor() && editor.form()) {
        descriptor.propertyEditor()->setPropertyValue(descriptor, Value(editor.form()),
            m_textView->text().isEmpty() ? Value() : Value(m_textView->text()));
    }
}

void KPDynamicFormEditor_Note::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    m_textView->setText(value.isNil() || value.isNull() ? String::empty() : value.description());
    // Called by hand so that a value set from code takes the same path as typed text: it is
    // recorded, then the form editor is told.
    textViewDidEndEditing(*m_textView);
}

bool KPDynamicFormEditor_Note::focusTextComponent()
{
    return m_textView->becomeFirstResponder();
}

void KPDynamicFormEditor_Note::textViewDidBeginEditing(TextView& textView)
{
    if (RefPtr<KPDynamicFormEditor> form = editor())
        form->textViewDidBeginEditing(textView);
}

void KPDynamicFormEditor_Note::textViewDidEndEditing(TextView& textView)
{
    // Recorded before the form editor hears of it, so its handler already works with the new
    // value.
    record(textView.text().isEmpty() ? Value() : Value(textView.text()));
    if (RefPtr<KPDynamicFormEditor> form = editor())
        form->textViewDidEndEditing(textView);
}

bool KPDynamicFormEditor_Note::shouldChangeTextInRange(TextView& textView, TextRange range, const String& text)
{
    RefPtr<KPDynamicFormEditor> form = editor();
    // A row without a form editor accepts every change.
    return form ? form->shouldChangeTextInRange(textView, range, text) : true;
}

void KPDynamicFormEditor_Note::propertyEditorPropertyChanged(KPPropertyEditor&, const String& key, const Value& value)
{
    if (key == "variableKeyboardType")
        followKeyboardMode(*m_textView, value.longLongValue());
}

void KPDynamicFormEditor_Note::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    titleLabel().setFrame({ { 16, 0 }, { bounds().size.width - 32, 30 } });
    // The text starts below the 30-point title and keeps 4 points free at the bottom: a row 100
    // high gives a height of 66. The lower bound of 0 avoids a negative height in rows under 34
    // points.
    m_textView->setFrame({ { 12, 30 }, { bounds().size.width - 24, std::max(0.0, bounds().size.height - 34) } });
}
