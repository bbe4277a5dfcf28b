/*
 * Edits a number with a stepper and shows it in a label beside it. toForm takes range, step, names
 * and format from the property editor, then the value from the form. A tap and changePropertyValue
 * both end in stepperChanged, which records the number, redraws the label and ends editing in the
 * table. The label is derived from the stepper alone, so updateLabel has to follow each change of
 * its value.
 */
#include "forms/KPDynamicFormEditor_Stepper.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "ui/Label.h"
#include "ui/Stepper.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Stepper)

KPDynamicFormEditor_Stepper::KPDynamicFormEditor_Stepper()
    : KPDynamicFormEditor_Base("stepperEditor")
    , m_valueLabel(make<Label>())
    , m_stepper(make<Stepper>())
{
    m_valueLabel->setTextAlignment(TextAlignment::Right);
    // Held weakly because the row owns the stepper that stores this handler; a strong reference
    // would keep both alive.
    m_stepper->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_Stepper>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_Stepper> self = weakSelf.strongRef())
            self->stepperChanged();
    },
        ControlEvent::ValueChanged);
    contentView().addSubview(m_valueLabel);
    contentView().addSubview(m_stepper);
}

KPDynamicFormEditor_Stepper::~KPDynamicFormEditor_Stepper() = default;

void KPDynamicFormEditor_Stepper::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    auto* stepper = dynamic_cast<KPPropertyEditor_Stepper*>(descriptor.propertyEditor().get());
    if (stepper) {
        if (stepper->minValue().isNumber())
            m_stepper->setMinimumValue(stepper->minValue().doubleValue());
        if (stepper->maxValue().isNumber())
            m_stepper->setMaximumValue(stepper->maxValue().doubleValue());
        if (stepper->stepValue().doubleValue() > 0)
            m_stepper->setStepValue(stepper->stepValue().doubleValue());
        m_stepValueNamesMap = stepper->stepValueNamesMap();
        m_valueFormat = stepper->valueFormat();
    }
    // Set after range and step, so the stepper already has its limits when the value arrives, and
    // before updateLabel, which reads it back.
    m_stepper->setValue(editor.propertyValue(descriptor).doubleValue());
    updateLabel();
}

void KPDynamicFormEditor_Stepper::changePropertyValue(KPPropertyDescriptor&, const Value& value)
{
    m_stepper->setValue(value.doubleValue());
    stepperChanged();
}

void KPDynamicFormEditor_Stepper::stepperChanged()
{
    // Records what the stepper holds, not the number passed to changePropertyValue, so that the
    // form and the label agree with the control.
    record(Value(m_stepper->value()));
    updateLabel();
    endEditingInTable();
}

void KPDynamicFormEditor_Stepper::updateLabel()
{
    double value = m_stepper->value();
    if (m_stepValueNamesMap) {
        Value name = m_stepValueNamesMap->get(Value(value));
        // A missing, non-string or empty name falls through to the format, so the label is not
        // left blank by an empty map entry.
        if (name.isString() && !name.string().isEmpty()) {
            m_valueLabel->setText(name.string());
            return;
        }
    }
    if (!m_valueFormat.isEmpty())
        m_valueLabel->setText(format(m_valueFormat, { Value(value) }));
    else
        m_valueLabel->setText(Value(value).description());
}

void KPDynamicFormEditor_Stepper::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    double right = bounds().size.width - 16;
    m_stepper->setFrame({ { right - 94, 7.5 }, { 94, 29 } });
    // Reserves the 16-point margin, the 94-point stepper and a gap of 8, 118 in total. In a row
    // 320 wide the stepper spans 210 to 304 and the label ends at 202.
    Rect value = valueFrame(16 + 94 + 8);
    m_valueLabel->setFrame(value);
}
