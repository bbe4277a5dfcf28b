/*
 * Holds what the row kinds share: the link between a table cell, the property it shows and the
 * form editor that keeps the edits. toForm binds the row to a property, record and
 * endEditingInTable act through the form, and prepareForReuse unbinds it before the table gives it
 * another property. The form is held weakly, so each use first takes a strong reference and does
 * nothing if the form has gone.
 */
#include "forms/KPDynamicFormEditor_Base.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor.h"
#include "runtime/ClassBuilder.h"
#include "ui/Label.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Base)

KPDynamicFormEditor_Base::KPDynamicFormEditor_Base(const String& reuseIdentifier, Style style)
    : TableViewCell(style, reuseIdentifier)
    , m_titleLabel(make<Label>())
{
    m_titleLabel->setFont(Font::named("System", 15));
    contentView().addSubview(m_titleLabel);
}

KPDynamicFormEditor_Base::~KPDynamicFormEditor_Base() = default;

void KPDynamicFormEditor_Base::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath)
{
    if (descriptor.propertyEditor())
        descriptor.propertyEditor()->setChangeDelegate(this);
    m_editor = &editor;
    m_propertyDescriptor = &descriptor;
    m_titleLabel->setText(descriptor.displayName());
    setNeedsLayout();
}

void KPDynamicFormEditor_Base::fromForm(KPDynamicFormEditor&, KPPropertyDescriptor& descriptor)
{
    // The delegate is cleared only if it is still this row, since another row may have taken over
    // the same property editor in the meantime.
    if (descriptor.propertyEditor() && descriptor.propertyEditor()->changeDelegate() == this)
        descriptor.propertyEditor()->setChangeDelegate(nullptr);
}

void KPDynamicFormEditor_Base::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // This must run before the descriptor is dropped, because the descriptor is the way to the
    // property editor that still points at this row.
    if (m_propertyDescriptor && m_propertyDescriptor->propertyEditor() && m_propertyDescriptor->propertyEditor()->changeDelegate() == this)
        m_propertyDescriptor->propertyEditor()->setChangeDelegate(nullptr);
    m_propertyDescriptor = nullptr;
    stopListeningToEditor();
}

void KPDynamicFormEditor_Base::listenToEditor(KPPropertyDescriptor& descriptor, KPPropertyEditorDelegate& listener)
{
    // Filling the row again for the same property keeps the existing registration, so the listener
    // is not added a second time.
    if (m_listenedEditor == descriptor.propertyEditor() && m_listener == &listener)
        return;
    stopListeningToEditor();
    m_listenedEditor = descriptor.propertyEditor();
    m_listener = &listener;
    if (m_listenedEditor)
        m_listenedEditor->addDelegate(&listener);
}

void KPDynamicFormEditor_Base::stopListeningToEditor()
{
    // The listener is a plain pointer that keeps nothing alive, so it must be taken off the
    // property editor before the listening object is destroyed.
    if (m_listenedEditor && m_listener)
        m_listenedEditor->removeDelegate(m_listener);
    m_listenedEditor = nullptr;
    m_listener = nullptr;
}

void KPDynamicFormEditor_Base::followKeyboardMode(View& component, int64_t mode)
{
    RefPtr<KPDynamicFormEditor> form = editor();
    if (!form)
        return;
    // The component must already carry its tag here. The new mode is registered before focus is
    // given up and taken back, so that it is in place when editing starts again.
    form->addTextFieldTag(component.tag(), mode);
    if (component.isFirstResponder()) {
        RefPtr<View> protect(&component);
        component.resignFirstResponder();
        component.becomeFirstResponder();
    }
}

void KPDynamicFormEditor_Base::record(const Value& value)
{
    RefPtr<KPDynamicFormEditor> form = editor();
    // A change that arrives after prepareForReuse and before the next toForm has no descriptor and
    // is dropped.
    if (form && m_propertyDescriptor)
        form->setPropertyValue(*m_propertyDescriptor, value);
}

void KPDynamicFormEditor_Base::endEditingInTable()
{
    RefPtr<KPDynamicFormEditor> form = editor();
    if (!form)
        return;
    // The focused component belongs to the form as a whole and may sit in another row.
    if (RefPtr<View> bound = form->boundTextComponent())
        bound->resignFirstResponder();
}

Rect KPDynamicFormEditor_Base::valueFrame(double trailing) const
{
    double width = bounds().size.width;
    // The value starts at 40% of the width but never left of 120. A width of 375 gives a left edge
    // of 150 and a value 209 wide; a width of 280 would give 112, so 120 is used and 144 remains.
    double left = std::max(120.0, width * 0.4);
    return { { left, 0 }, { std::max(0.0, width - left - trailing), 44 } };
}

void KPDynamicFormEditor_Base::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // The title starts at 16 and is 24 narrower than the value's left edge, which leaves a gap of
    // 8: with the value at 150 it ends at 142.
    m_titleLabel->setFrame({ { 16, 0 }, { valueFrame().origin.x - 24, 44 } });
}

RefPtr<KPDynamicFormEditor> KPDynamicFormEditor_Base::editor() const
{
    return m_editor.strongRef();
}
