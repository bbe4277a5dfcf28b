/*
 * Contributes a Yes/No field to a form and carries its value between the form and the task's
 * variables. formPropertyDescriptorGroupsForContext describes the field, setupForm fills it from
 * the input, and formCommitted writes it to the output. The three are tied together by fieldKey
 * alone, which has to give the same key in each of them.
 */
#include "tasks/interaction/KPTask_ToggleSwitch.h"

#include "engine/KPRuntimeActionContext.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyDescriptorGroup.h"
#include "forms/KPPropertyEditor_Boolean.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/interaction/KPInteractionSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ToggleSwitch,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Binary choice", .taskFunctionName = "toggleSwitch", .isVoidTaskFunction = false });
    using Row = KPPropertyRecipe;
    table.redescribe(Row("defaultValue", "Default Value", KPEditors::boolean()).ofClass("NSNumber"));
    table.hide(KPTaskRows::prompting);
    table.show({ "formGroup", "formGroupDescription" });
    b.conforms("KPFormDelegate");
    b.conforms("KPDataEntryTask"))

RefPtr<KPVariableClass> KPTask_ToggleSwitch::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

bool KPTask_ToggleSwitch::defaultValueAsBool() const
{
    String text = defaultValue() ? defaultValue().description() : String();
    // "1", "yes" and "YES" count as true; any other text, "true" included, and a missing default
    // count as false.
    return text == String("1") || text.equalsIgnoringCase("yes");
}

String KPTask_ToggleSwitch::fieldKey() const
{
    return composeUniquePropertyName("boolChoice");
}

KPTaskResult KPTask_ToggleSwitch::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    // There is no prompt to fall back on, so the run context goes straight to the helper that
    // reports the failure.
    return KPInteractionSupport::failOutsideForm(*this, keepRunContext(context));
}

String KPTask_ToggleSwitch::descriptionMarkup() const
{
    return format("Prompts to make %@ binary choice (Yes/No) and assign result to %@",
        { taggedVariable(inVariableTitle(), Value(defaultValueAsBool() ? "Yes" : "No")), taggedVariable(Value(outVariableTitle())) });
}

RefPtr<Array> KPTask_ToggleSwitch::formPropertyDescriptorGroupsForContext(KPActionContext& context)
{
    // The guard is a named object so that it lasts until the method returns; an unnamed one would
    // end with its own statement.
    KPInteractionSupport::FormCall call(*this, context);
    auto field = KPPropertyDescriptor::descriptorWithName(fieldKey(), displayTitle(), &Classes::NSNumber(),
        KPPropertyEditor_Boolean::booleanWithInvertValue(false), true, false);
    field->setGroupDisplayName(formGroup());
    field->setGroupDescription(formGroupDescription());
    return Array::create({ Value(KPPropertyDescriptorGroup::groupWithDisplayName(formGroup(), Array::create({ Value(field) }))) });
}

void KPTask_ToggleSwitch::setupForm(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    // The form is written to by key, so the key must match the descriptor's.
    Value(&form).setValueForKey(valueForInVariable(), fieldKey());
}

void KPTask_ToggleSwitch::formCommitted(KPForm& form, KPActionContext& context)
{
    KPInteractionSupport::FormCall call(*this, context);
    // The output is set on commit only: formCancelled does nothing, so a cancelled form leaves the
    // variable as it was.
    setValueForOutVariable(Value(&form).valueForKey(fieldKey()));
}
