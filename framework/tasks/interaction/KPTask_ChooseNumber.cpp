/*
 * Turns a task's text settings into a stepper field of a form and stores the number picked there
 * in the task's output variable. Three form methods share the work through one field key: the
 * first describes the field, setupForm gives it a starting value, and formCommitted copies the
 * committed value out. The limits stay text in the task and become numbers when the form methods
 * need them. Performed outside a form, the task ends in the shared failure helper.
 */
#include "tasks/interaction/KPTask_ChooseNumber.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Stepper.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPInteractionSupport.h"

using namespace Orvex;

// The mandatory row is hidden, which goes with the form field below being built with a fixed false
// for that setting.
ORVEX_DEFINE_CLASS(KPTask_ChooseNumber,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Number", .taskFunctionName = "chooseNumber", .isVoidTaskFunction = false });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("defaultValue", "Default Value", KPEditors::text("text", 2)).ofClass("NSString"));
    table.redescribe(Row("alwaysPrompt", "Always Prompt", KPEditors::boolean(), Row::Advanced).withDefault(true));
    table.hide(KPTaskRows::mandatory);
    table.show({ "formGroup" });
    table.inGroup(1);
    table.field<&KPTask_ChooseNumber::m_minValue>("minValue").expanded().form("Min Value", KPEditors::text("text", 2));
    table.field<&KPTask_ChooseNumber::m_maxValue>("maxValue").expanded().form("Max Value", KPEditors::text("text", 2));
    table.field<&KPTask_ChooseNumber::m_stepValue>("stepValue").expanded().form("Step Value", KPEditors::text("text", 2));
    table.field<&KPTask_ChooseNumber::m_valueFormat>("valueFormat").expanded().form("Format", KPEditors::text("text", 2));
    b.conforms("KPFormDelegate");
    b.conforms("KPDataEntryTask"))

void KPTask_ChooseNumber::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The limits are text, as in the form rows, so an unedited new task reads as 1 to 100 in steps
    // of 1.
    setMinValue("1");
    setMaxValue("100");
    setStepValue("1");
    setAlwaysPrompt(true);
}

RefPtr<KPVariableClass> KPTask_ChooseNumber::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_ChooseNumber::fieldKey() const
{
    // Describing, filling and reading the field each call this, so the key must come out the same
    // all three times or the committed number is not found.
    return composeUniquePropertyName("number");
}

KPTaskResult KPTask_ChooseNumber::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    return KPInteractionSupport::failOutsideForm(*this, keepRunContext(context));
}

String KPTask_ChooseNumber::descriptionMarkup() const
{
    String markup = format("Prompt to choose/change %@ number", { taggedVariable(inVariableTitle(), defaultValue()) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
    return markup;
}

// The numbers are taken as written: an empty or non-numeric text is 0.
static double chooseNumberLimit(const String& text)
{
    return text.isEmpty() ? 0 : Value(text).doubleValue();
}

RefPtr<Array> KPTask_ChooseNumber::formPropertyDescriptorGroupsForContext(KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    // With an input and prompting off there is nothing to ask, so no group is returned. A new task
    // has prompting on and gets its field even when an input exists.
    if (valueForInVariable() && !alwaysPrompt())
        return nullptr;
    auto stepper = KPPropertyEditor_Stepper::stepperWithMinValue(chooseNumberLimit(m_minValue), chooseNumberLimit(m_maxValue),
        chooseNumberLimit(m_stepValue), m_valueFormat);
    auto field = KPPropertyDescriptor::descriptorWithName(fieldKey(), displayTitle(), &Classes::NSNumber(), stepper, false);
    field->setGroupDisplayName(formGroup());
    return Array::create({ Value(KPPropertyDescriptorGroup::groupWithDisplayName(formGroup(), Array::create({ Value(field) }))) });
}

void KPTask_ChooseNumber::setupForm(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    Value input = valueForInVariable();
    // An input is passed on as it is, not fitted to the limits. Without one the field starts at
    // the minimum: "5" gives 5, an empty minimum gives 0.
    Value(&form).setValueForKey(input ? input : Value(chooseNumberLimit(m_minValue)), fieldKey());
}

void KPTask_ChooseNumber::formCommitted(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    setValueForOutVariable(Value(&form).valueForKey(fieldKey()));
}
