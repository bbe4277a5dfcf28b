/*
 * Edits a property in a one-line field with an optional button, and serves as the base of the
 * variable row. toForm binds the row, subscribes to the property editor, fills the field and then
 * sets up the button. Field events arrive here as the field's delegate and go on to the form
 * editor; the end of editing also records the text. fromForm writes the current text through the
 * property editor without waiting for that. Taps go through the virtual buttonTapped, so a derived
 * row can replace the action.
 */
#include "forms/KPDynamicFormEditor_Text.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Text.h"
#include "image/Image.h"
#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/TextField.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Text)

KPDynamicFormEditor_Text::KPDynamicFormEditor_Text(const String& reuseIdentifier)
    : KPDynamicFormEditor_Base(reuseIdentifier)
    , m_textField(make<TextField>())
    , m_button(make<Button>())
{
    m_textField->setTextAlignment(TextAlignment::Right);
    m_textField->setDelegate(this);
    contentView().addSubview(m_textField);
    // Matches the initial trailing space of 16, which assumes no button.
    m_button->setHidden(true);
    // The weak reference breaks the cycle of row, button and handler. As buttonTapped is virtual,
    // this one registration also reaches an override in a derived row.
    m_button->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_Text>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_Text> self = weakSelf.strongRef())
            self->buttonTapped();
    },
        ControlEvent::TouchUpInside);
    contentView().addSubview(m_button);
}

KPDynamicFormEditor_Text::~KPDynamicFormEditor_Text()
{
    // Field and property editor can both outlive the row, so the links back to it are cut before
    // it goes.
    stopListeningToEditor();
    m_textField->setDelegate(nullptr);
}

bool KPDynamicFormEditor_Text::buttonHidden() const
{
    return m_button->isHidden();
}

void KPDynamicFormEditor_Text::setButtonHidden(bool hidden)
{
    m_button->setHidden(hidden);
    // 50 is the 44-point button plus a gap of 6. The field's frame is computed in layoutSubviews
    // alone, so the new space takes effect only through the layout request below.
    m_fieldTrailing = hidden ? 16 : 50;
    setNeedsLayout();
}

void KPDynamicFormEditor_Text::setButtonIcon(RefPtr<Image> icon)
{
    m_button->setImage(std::move(icon));
}

// Apart from toForm so that the variable row can reuse it without the button setup. A property
// editor of another kind gives no placeholder and keyboard type 0.
void KPDynamicFormEditor_Text::fillField(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    auto* text = dynamic_cast<KPPropertyEditor_Text*>(descriptor.propertyEditor().get());
    Value value = editor.propertyValue(descriptor);
    m_textField->setText(value.isNil() ? String::empty() : value.description());
    m_textField->setPlaceholder(text ? text->prompt() : String());
    m_textField->setKeyboardType(text ? text->keyboardType() : 0);
    // Comes before the registration, which reads the tag back from the field.
    m_textField->setTag(editor.tagForIndexPath(path));
    editor.addTextFieldTag(m_textField->tag(), text ? text->variableKeyboardType() : 0);
}

void KPDynamicFormEditor_Text::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    listenToEditor(descriptor, *this);
    auto* text = dynamic_cast<KPPropertyEditor_Text*>(descriptor.propertyEditor().get());
    // Set on each fill, in both directions, so that a row which showed a secure property does not
    // go on masking the next one.
    m_textField->setSecureTextEntry(text && text->secure());
    fillField(editor, descriptor, path);
    // Without a KPPropertyEditor_Text there is nothing to supply an icon, so the button is hidden;
    // the block below may therefore use the pointer unchecked.
    bool hidden = !text || text->buttonHidden();
    setButtonHidden(hidden);
    // Built from the property name: a property "title" gives "titleButton".
    m_button->setAccessibilityIdentifier(descriptor.name() + "Button");
    if (!hidden) {
        setButtonIcon(text->buttonIcon());
        m_button->setTintColor(editor.view()->tintColor());
    }
    m_textField->setEnabled(true);
    m_button->setEnabled(true);
}

void KPDynamicFormEditor_Text::fromForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor)
{
    KPDynamicFormEditor_Base::fromForm(editor, descriptor);
    // Writes to the form object directly instead of calling record, and does nothing when the
    // property editor or the form is absent.
    if (descriptor.propertyEditor() && editor.form()) {
        descriptor.propertyEditor()->setPropertyValue(descriptor, Value(editor.form()),
            m_textField->text().isEmpty() ? Value() : Value(m_textField->text()));
    }
}

void KPDynamicFormEditor_Text::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    m_textField->setText(value.isNil() || value.isNull() ? String::empty() : value.description());
    // Takes the path of typed text, so the value is recorded and the form editor is told that
    // editing ended.
    didEndEditing(*m_textField);
}

bool KPDynamicFormEditor_Text::focusTextComponent()
{
    return m_textField->becomeFirstResponder();
}

void KPDynamicFormEditor_Text::didBeginEditing(TextField& field)
{
    if (RefPtr<KPDynamicFormEditor> form = editor())
        form->didBeginEditing(field);
}

void KPDynamicFormEditor_Text::didEndEditing(TextField& field)
{
    // Recorded first, so the form editor's handler finds the new value in place.
    record(field.text().isEmpty() ? Value() : Value(field.text()));
    if (RefPtr<KPDynamicFormEditor> form = editor())
        form->didEndEditing(field);
}

bool KPDynamicFormEditor_Text::shouldReturn(TextField& field)
{
    RefPtr<KPDynamicFormEditor> form = editor();
    // With no form editor to ask, Return is allowed, and so are keystrokes in the method below.
    return form ? form->shouldReturn(field) : true;
}

bool KPDynamicFormEditor_Text::shouldChangeCharacters(TextField& field, TextRange range, const String& text)
{
    RefPtr<KPDynamicFormEditor> form = editor();
    return form ? form->shouldChangeCharacters(field, range, text) : true;
}

void KPDynamicFormEditor_Text::propertyEditorPropertyChanged(KPPropertyEditor&, const String& key, const Value& value)
{
    if (key == "variableKeyboardType")
        followKeyboardMode(*m_textField, value.longLongValue());
}

void KPDynamicFormEditor_Text::buttonTapped()
{
    // The strong reference keeps the form editor alive while delegates run, as it is passed to
    // them as a raw pointer.
    RefPtr<KPDynamicFormEditor> form = editor();
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    if (form && descriptor && descriptor->propertyEditor())
        descriptor->propertyEditor()->fireButtonTapped(m_button.get(), *descriptor, form.get());
}

void KPDynamicFormEditor_Text::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    // In a row 320 wide with the button shown, the field ends at 270 and the button covers 276 to
    // 320.
    m_textField->setFrame(valueFrame(m_fieldTrailing));
    m_button->setFrame({ { bounds().size.width - 44, 0 }, { 44, 44 } });
}
