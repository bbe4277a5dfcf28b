/*
 * Asks for a date, a time or a number of seconds, either in a prompt with a date picker or as a
 * form field. In the prompt path, perform keeps the input and creates the picker, toForm loads the
 * input into it, and fromForm writes the choice to the output variable; "None" takes the same way
 * out with an empty value. The form path describes a field, fills it from startingValue and stores
 * what the form commits. The picker mode decides, in both paths, which inputs are accepted and
 * whether the value is a number or a date.
 */
#include "tasks/interaction/KPTask_EnterDate.h"

#include "engine/KPRuntimeActionContext.h"
#include "engine/KPTaskPrompt.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Date.h"
#include "loop/RunLoop.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPInteractionSupport.h"
#include "time/DateFormatter.h"
#include "ui/DatePicker.h"
#include "ui/ViewController.h"
#include "utilities/KPDate.h"
#include <algorithm>
#include <cmath>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_EnterDate,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Enter Date", .taskFunctionName = "enterDate", .useDisplayTitleFromVariable = true });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("defaultValue", "Default", KPEditors::date(2), Row::Advanced).ofClass("NSDate"));
    table.redescribe(Row("mandatory", "Mandatory", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.redescribe(Row("alwaysPrompt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.show({ "formGroup" });
    table.group();
    table.field<&KPTask_EnterDate::m_datePickerMode>("datePickerMode")
        .form("Mode", KPEditors::options<&KPTask_EnterDate::datePickerModeTable>(0), 0, "NSNumber");
    b.conforms(KPTaskPromptDelegate::protocolName);
    b.conforms("KPFormDelegate");
    b.conforms("KPDataEntryTask"))

void KPTask_EnterDate::obtainPropertyDescriptors()
{
    KPTask::obtainPropertyDescriptors();
    // The task makes itself a delegate of the mode row's editor; this is what brings mode changes
    // to propertyEditorPropertyValueChanged.
    if (auto descriptor = propertyDescriptorByName("datePickerMode")) {
        if (auto editor = descriptor->propertyEditor())
            editor->addDelegate(this);
    }
}

void KPTask_EnterDate::propertyEditorPropertyValueChanged(KPPropertyEditor&, KPPropertyDescriptor& descriptor, const Value& value, Object*)
{
    if (descriptor.name() != "datePickerMode")
        return;
    auto defaultRow = propertyDescriptorByName("defaultValue");
    // The default's date editor follows the newly chosen mode. The value is held within the four
    // modes, so 7 becomes 3 and -1 becomes 0; an editor of another kind is skipped.
    if (auto* dates = defaultRow ? dynamic_cast<KPPropertyEditor_Date*>(defaultRow->propertyEditor().get()) : nullptr)
        dates->setDatePickerMode(std::clamp<int64_t>(value.longLongValue(), Time, TimeInterval));
}

const KPOptionTable& KPTask_EnterDate::datePickerModeTable()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const KPOptionTable table {
        { int64_t(Time), "Time" },
        { int64_t(DateOnly), "Date" },
        { int64_t(DateAndTime), "Date and Time" },
        { int64_t(TimeInterval), "Time Interval" },
    };
    return table;
}

KPTask_EnterDate::KPTask_EnterDate()
{
    // Set in the constructor, so tasks made by the two factory methods start this way as well;
    // dateWithTitle then turns mandatory off, which makes the prompt offer "None".
    setMandatory(true);
    setAlwaysPrompt(true);
}

RefPtr<KPTask_EnterDate> KPTask_EnterDate::taskWithTitle(const String& title, const String& variable, const Value& defaultValue)
{
    auto task = make<KPTask_EnterDate>();
    task->setTitle(title);
    task->setLocalInVariable(variable);
    task->setDefaultValue(defaultValue);
    return task;
}

RefPtr<KPTask_EnterDate> KPTask_EnterDate::dateWithTitle(const String& title, int64_t datePickerMode)
{
    auto task = make<KPTask_EnterDate>();
    task->setTitle(title);
    task->setDatePickerMode(datePickerMode);
    task->setMandatory(false);
    return task;
}

RefPtr<KPVariableClass> KPTask_EnterDate::primaryVariableType() const
{
    // Must agree with what fromForm writes: a number of seconds for an interval, a date for the
    // other modes.
    return KPVariableClass::variableClass(m_datePickerMode == TimeInterval ? &Classes::NSNumber() : &Classes::NSDate());
}

std::optional<Date> KPTask_EnterDate::shortStyleDate(const String& text)
{
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::Short);
    return formatter.date(text);
}

bool KPTask_EnterDate::acceptsValue(const Value& value) const
{
    if (m_datePickerMode == TimeInterval)
        return value.isNumber() || value.isString();
    // A date can come as a plain date or as a KPDate object, so both are tested. Text counts as a
    // date only if it parses in the short style.
    if (value.isDate() || value.as<KPDate>())
        return true;
    return value.isString() && shortStyleDate(value.string()).has_value();
}

String KPTask_EnterDate::fieldKey() const
{
    return composeUniquePropertyName("date");
}

String KPTask_EnterDate::descriptionMarkup() const
{
    String markup = format("Prompt to enter/edit %@ %@", { taggedVariable(Value(inVariableTitle())), datePickerModeName(Value(m_datePickerMode)) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    if (!defaultValue())
        return markup;
    String shown;
    if (m_datePickerMode == TimeInterval) {
        // Negative defaults show as zero and fractions are cut off. 3661.9 becomes 3661 seconds: 1
        // hour, 61 minutes modulo 60 = 1, and 1 second, shown as 01:01:01.
        auto seconds = static_cast<unsigned>(std::max(0.0, defaultValue().doubleValue()));
        shown = format("%02u:%02u:%02u", { Value(int64_t(seconds / 3600)), Value(int64_t(seconds / 60 % 60)), Value(int64_t(seconds % 60)) });
    } else if (defaultValue().isDate()) {
        // A plain date carries no mode, so it is wrapped with the task's mode before it is turned
        // into text.
        shown = KPDate::dateWithDate(defaultValue().date(), m_datePickerMode)->description();
    } else {
        shown = defaultValue().description();
    }
    return markup + format(". Default is %@", { taggedNumber(Value(shown)) });
}

KPTaskResult KPTask_EnterDate::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Kept in a member because toForm needs it later, when the prompt loads the picker.
    m_input = valueForInVariable();
    bool accepted = m_input && acceptsValue(m_input);
    // An accepted input is passed on unconverted: a text date stays text. An input the mode cannot
    // use leads to the prompt even with prompting off.
    if (accepted && !alwaysPrompt()) {
        setValueForOutVariable(m_input);
        return KPTaskResult::Success;
    }
    // An input that was not accepted is withheld here, so it cannot become the answer.
    if (!KPInteractionSupport::canAsk(*this))
        return KPInteractionSupport::answerWithoutAsking(*this, *run, accepted ? m_input : Value(), "Enter Date");
    RefPtr<View> content;
    // The picker is a view and is created on the main thread. The call waits, so capturing the
    // local content by reference works.
    RunLoop::performOnMainAndWait([&] {
        m_picker = make<DatePicker>(Rect { { 0, 0 }, { 320, 216 } });
        m_picker->setAccessibilityIdentifier("enterDate");
        content = m_picker;
    });
    RefPtr<ViewController> over(parent.as<ViewController>());
    KPTaskPrompt::showAndWait(this, RefPtr<KPRuntimeActionContext>(run), content, this, over);
    // Released after the prompt has ended, not earlier: fromForm takes a missing picker to mean no
    // value. The release runs on the main thread, like the creation.
    RunLoop::performOnMainAndWait([&] { m_picker = nullptr; });
    return run->taskResult();
}

void KPTask_EnterDate::toForm(KPTaskPrompt& prompt)
{
    // Cleared each time the prompt is filled, or an earlier "None" would empty the next answer.
    m_noneSelected = false;
    if (!m_picker)
        return;
    // The cast relies on DatePicker::Mode using the same numbers as this task's modes; the clamp
    // keeps a stored value outside 0 to 3 from reaching it.
    m_picker->setDatePickerMode(static_cast<DatePicker::Mode>(std::clamp<int64_t>(m_datePickerMode, 0, 3)));
    // The picker is set only from an input that fits the mode. With anything else, such as no
    // input or a text that does not parse, it keeps the value it was created with.
    if (m_datePickerMode == TimeInterval) {
        if (m_input.isNumber() || m_input.isString())
            m_picker->setCountDownDuration(m_input.doubleValue());
    } else if (auto* date = m_input.as<KPDate>()) {
        m_picker->setDate(date->toDate());
    } else if (m_input.isDate()) {
        m_picker->setDate(m_input.date());
    } else if (m_input.isString()) {
        if (auto parsed = shortStyleDate(m_input.string()))
            m_picker->setDate(*parsed);
    }
    // The prompt's left button is shown as "None" just for tasks that may go without a value.
    if (!mandatory()) {
        prompt.btnLeft()->setTitle("None");
        prompt.btnLeft()->setHidden(false);
    }
}

bool KPTask_EnterDate::buttonTapped(Button& button, KPTaskPrompt& prompt)
{
    if (&button != prompt.btnLeft().get())
        return false;
    // The flag must be set before doOK, since fromForm reads it to tell "None" from a picked date.
    // Going through OK and not cancel lets the empty value be written to the output.
    m_noneSelected = true;
    prompt.doOK();
    return true;
}

void KPTask_EnterDate::fromForm(KPTaskPrompt&)
{
    // An empty value is written on purpose, so "None" replaces whatever the output variable held.
    if (m_noneSelected || !m_picker) {
        setValueForOutVariable(Value());
        return;
    }
    if (m_datePickerMode == TimeInterval)
        setValueForOutVariable(Value(m_picker->countDownDuration()));
    else
        setValueForOutVariable(Value(KPDate::dateWithDate(m_picker->date(), m_datePickerMode)));
}

Value KPTask_EnterDate::startingValue(const Value& input) const
{
    if (m_datePickerMode == TimeInterval) {
        // A number is used as it is and a text is converted: "90" gives 90 seconds. A date has no
        // meaning as an interval and gives an empty value.
        if (input.isNumber())
            return input;
        return input.isString() ? Value(input.doubleValue()) : Value();
    }
    // The form field works with plain dates, so a KPDate is unwrapped and its mode dropped.
    if (auto* date = input.as<KPDate>())
        return Value(date->toDate());
    if (input.isDate())
        return input;
    if (input.isString()) {
        if (auto parsed = shortStyleDate(input.string()))
            return Value(*parsed);
    }
    return {};
}

RefPtr<Array> KPTask_EnterDate::formPropertyDescriptorGroupsForContext(KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    Value input = valueForInVariable();
    // The same test as in perform: with prompting off, an input the mode cannot use still gets a
    // field, and a usable one gives no group.
    if (!alwaysPrompt() && input && acceptsValue(input))
        return nullptr;
    auto editor = KPPropertyEditor_Date::dateWithDatePickerMode(m_datePickerMode);
    // The value class follows the mode, as in primaryVariableType, so the field and the output
    // variable agree.
    auto field = KPPropertyDescriptor::descriptorWithName(fieldKey(), displayTitle(),
        m_datePickerMode == TimeInterval ? &Classes::NSNumber() : &Classes::NSDate(), editor, mandatory(), false);
    field->setGroupDisplayName(formGroup());
    return Array::create({ Value(KPPropertyDescriptorGroup::groupWithDisplayName(formGroup(), Array::create({ Value(field) }))) });
}

void KPTask_EnterDate::setupForm(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    // An unusable input puts an empty value under the key, so the field starts without one.
    Value(&form).setValueForKey(startingValue(valueForInVariable()), fieldKey());
}

void KPTask_EnterDate::formCommitted(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    // The form's value is stored as it comes, an empty one included; no KPDate is built here,
    // unlike in fromForm.
    setValueForOutVariable(Value(&form).valueForKey(fieldKey()));
}
