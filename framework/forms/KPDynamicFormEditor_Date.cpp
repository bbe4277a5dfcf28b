/*
 * Edits a date or a duration with a picker in the expanded part of the row. m_value is the row's
 * own copy of the value: toForm loads it, the picker and the clear button replace it, and each
 * replacement updates the label and is recorded. The property editor's mode decides whether the
 * value is a date or a number of seconds, and the row listens to that editor so a mode change
 * reaches the picker.
 */
#include "forms/KPDynamicFormEditor_Date.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Date.h"
#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "utilities/KPDate.h"
#include <cmath>
#include <cstdio>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Date)

KPDynamicFormEditor_Date::KPDynamicFormEditor_Date()
    : KPDynamicFormEditor_Base("dateEditor")
    , m_dateLabel(make<Label>())
    , m_picker(make<DatePicker>())
    , m_clearButton(make<Button>())
{
    m_dateLabel->setTextAlignment(TextAlignment::Right);
    // The picker belongs to the row, so a strong capture here would form a cycle and keep both
    // alive. The clear button's handler is weak for the same reason.
    m_picker->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_Date>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_Date> self = weakSelf.strongRef())
            self->pickerChanged();
    },
        ControlEvent::ValueChanged);
    m_clearButton->setTitle("Clear");
    m_clearButton->addTarget([weakSelf = WeakPtr<KPDynamicFormEditor_Date>(this)](Control&) {
        if (RefPtr<KPDynamicFormEditor_Date> self = weakSelf.strongRef())
            self->clear();
    },
        ControlEvent::TouchUpInside);
    contentView().setClipsToBounds(true);
    contentView().addSubview(m_dateLabel);
    contentView().addSubview(m_picker);
    contentView().addSubview(m_clearButton);
}

KPDynamicFormEditor_Date::~KPDynamicFormEditor_Date()
{
    stopListeningToEditor();
}

String KPDynamicFormEditor_Date::formattedValue(const Value& value, int64_t datePickerMode)
{
    // This comes before the test for a missing value, so count-down mode never gives "None". The
    // sign is dropped and the seconds are rounded: 3725.4 becomes 3725 and reads "01:02:05", and
    // -90 reads "00:01:30".
    if (datePickerMode == KPDate::CountDownTimer) {
        auto seconds = static_cast<unsigned>(std::llround(std::fabs(value.doubleValue())));
        char text[32];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
        return String(text);
    }
    if (value.isNil() || value.isNull())
        return "None";
    Date date = value.isDate() ? value.date() : value.as<KPDate>() ? value.as<KPDate>()->toDate() : Date(value.doubleValue());
    return KPDate(date, datePickerMode).description();
}

int64_t KPDynamicFormEditor_Date::mode() const
{
    // Without a property, or with an editor of another kind, the mode is 0. The number is both
    // compared with KPDate::CountDownTimer and cast to DatePicker::Mode, so the two numberings
    // must agree.
    auto* date = propertyDescriptor() ? dynamic_cast<KPPropertyEditor_Date*>(propertyDescriptor()->propertyEditor().get()) : nullptr;
    return date ? date->datePickerMode() : 0;
}

void KPDynamicFormEditor_Date::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    listenToEditor(descriptor, *this);
    // The mode is set before the value because it decides which of the two setters below is used.
    m_picker->setDatePickerMode(static_cast<DatePicker::Mode>(mode()));
    m_value = editor.propertyValue(descriptor);
    if (!m_value.isNil()) {
        if (mode() == KPDate::CountDownTimer)
            m_picker->setCountDownDuration(m_value.doubleValue());
        else
            m_picker->setDate(m_value.isDate() ? m_value.date() : Date(m_value.doubleValue()));
    }
    m_dateLabel->setText(formattedValue(m_value, mode()));
}

void KPDynamicFormEditor_Date::fromForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor)
{
    KPDynamicFormEditor_Base::fromForm(editor, descriptor);
    // Writes m_value and not the picker's state, as the picker still holds a date after the value
    // has been cleared.
    if (descriptor.propertyEditor() && editor.form())
        descriptor.propertyEditor()->setPropertyValue(descriptor, Value(editor.form()), m_value);
}

void KPDynamicFormEditor_Date::takePickerValue()
{
    m_value = mode() == KPDate::CountDownTimer ? Value(m_picker->countDownDuration()) : Value(m_picker->date());
    m_dateLabel->setText(formattedValue(m_value, mode()));
    record(m_value);
}

void KPDynamicFormEditor_Date::pickerChanged()
{
    takePickerValue();
}

void KPDynamicFormEditor_Date::clear()
{
    // The stored value is emptied as well as the recorded one, so that a later mode change finds
    // nil and records nothing. The row collapses only if the form still has a path for the
    // property.
    m_value = Value();
    m_dateLabel->setText(formattedValue(m_value, mode()));
    record(Value());
    RefPtr<KPDynamicFormEditor> form = editor();
    if (form && propertyDescriptor()) {
        if (auto path = form->indexPath(*propertyDescriptor()))
            form->setCellExpanded(*path, false);
    }
}

void KPDynamicFormEditor_Date::propertyEditorPropertyChanged(KPPropertyEditor&, const String& key, const Value&)
{
    if (key != "datePickerMode")
        return;
    m_picker->setDatePickerMode(static_cast<DatePicker::Mode>(mode()));
    // An existing value is read again from the picker and recorded under the new mode, so a date
    // turns into a duration when the mode becomes count-down. A nil value stays nil, since
    // changing the mode is not a pick.
    if (!m_value.isNil())
        takePickerValue();
}

void KPDynamicFormEditor_Date::layoutSubviews()
{
    KPDynamicFormEditor_Base::layoutSubviews();
    // The 60 beside the margin of 16 is the button's width of 52 plus a gap of 8.
    m_dateLabel->setFrame(valueFrame(16 + 60));
    m_clearButton->setFrame({ { bounds().size.width - 16 - 52, 0 }, { 52, 44 } });
    double below = bounds().size.height - 44;
    m_picker->setHidden(below < 1);
    m_picker->setFrame({ { 0, 44 }, { bounds().size.width, std::max(0.0, below) } });
}
