/*
 * Edits a variable name and offers to copy it to a paired variable property. toForm finds the pair
 * and shows the button only if the copy has a visible target; a tap hands the current text to the
 * form editor's copyVariable, which does the copying.
 */
#include "forms/KPDynamicFormEditor_Variable.h"

#include "forms/KPDynamicFormEditor.h"
#include "forms/KPForm.h"
#include "forms/KPPropertyDescriptor.h"
#include "forms/KPPropertyEditor_Variable.h"
#include "runtime/ClassBuilder.h"
#include "ui/Button.h"
#include "ui/TextField.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDynamicFormEditor_Variable)

KPDynamicFormEditor_Variable::KPDynamicFormEditor_Variable()
    : KPDynamicFormEditor_Text("variableEditor")
{
    button().setTitle("Copy");
}

String KPDynamicFormEditor_Variable::oppositeVariable(const String& name)
{
    return name == "localInVariable" ? String("localOutVariable") : String("localInVariable");
}

void KPDynamicFormEditor_Variable::toForm(KPDynamicFormEditor& editor, KPPropertyDescriptor& descriptor, IndexPath path)
{
    // Calls the base directly and bypasses KPDynamicFormEditor_Text::toForm, which would set the
    // button from the property editor's buttonHidden; here the pair decides.
    KPDynamicFormEditor_Base::toForm(editor, descriptor, path);
    fillField(editor, descriptor, path);
    auto* variable = dynamic_cast<KPPropertyEditor_Variable*>(descriptor.propertyEditor().get());
    // A pair named by the property editor wins. Otherwise the name decides: "localInVariable"
    // gives "localOutVariable".
    String pair = variable && !variable->oppositeVariable().isEmpty() ? variable->oppositeVariable() : oppositeVariable(descriptor.name());
    KPPropertyDescriptor* paired = editor.form() ? editor.form()->propertyDescriptorByName(pair) : nullptr;
    setButtonHidden(!paired || paired->hidden());
}

void KPDynamicFormEditor_Variable::buttonTapped()
{
    RefPtr<KPDynamicFormEditor> form = editor();
    KPPropertyDescriptor* descriptor = propertyDescriptor();
    if (!form || !descriptor)
        return;
    auto* variable = dynamic_cast<KPPropertyEditor_Variable*>(descriptor->propertyEditor().get());
    // Takes the field's present text, so a name still being typed is copied too.
    form->copyVariable(*descriptor, textField().text(), variable ? variable->oppositeVariable() : String());
}
