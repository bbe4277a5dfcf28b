/*
 * Shows a boolean property as a switch. A tap and a value pushed in by a task both end in
 * switchChanged, which records the state through the form editor and then takes focus from the
 * form's text component.
 */
#include "forms/KPDynamicFormEditor_Boolean.h"

#include "forms/KPDynamicFormEditor.h"
#include "runtime/ClassBuilder.h"
#include "ui/Switch.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Boolean)

KPDynamicFormEditor_Boolean::KPDynamicFormEditor_Boolean()
    : KPDynamicFormEditor_Base("booleanEditor")
    , m_switch(make<Switch>())
{
    // Captured weakly because the row owns the switch that keeps this closure.
    m_switch->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_Boolean>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_Boolean> self = weakSelf.strongRef())
            self->switchChanged();
    },
        ControlEvent::ValueChanged);
    contentView().addSubview(m_switch);
}

KPDynamicFormEditor_Boolean::~KPDynamicFormEditor_Boolean() = default;

void KPDynamicFormEditor_Boolean::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    m_switch->setOn(editor.propertyValue(descriptor).boolValue());
}

void KPDynamicFormEditor_Boolean::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    // The switch is set first because switchChanged records what the switch shows, not the value
    // passed in.
    m_switch->setOn(value.boolValue());
    switchChanged();
}

void KPDynamicFormEditor_Boolean::switchChanged()
{
    record(Value(m_switch->isOn()));
    endEditingInTable();
}

void KPDynamicFormEditor_Boolean::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    // Keeps 16 free on the right and centres the switch in the top 44 points: (44 - 31) / 2 is
    // 6.5.
    m_switch->setFrame({ { bounds().size.width - 16 - 51, 6.5 }, { 51, 31 } });
}
