/*
 * Sets up a text field for variable names, fixing the platform keyboard type at 0 and passing the
 * prompt and variable-keyboard mode on to the text editor.
 */
#include "forms/KPPropertyEditor_Variable.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Variable)

KPPropertyEditor_Variable::KPPropertyEditor_Variable()
    : KPPropertyEditor_Text(String(), 1, 0)
{
}

KPPropertyEditor_Variable::KPPropertyEditor_Variable(String prompt, int64_t variableKeyboardType)
    : KPPropertyEditor_Text(std::move(prompt), variableKeyboardType, 0)
{
    // The base constructor has no argument for this, so it is set afterwards.
    setDisableAutoCorrection(true);
}

RefPtr<KPPropertyEditor_Variable> KPPropertyEditor_Variable::editorWithPrompt(String prompt, int64_t variableKeyboardType)
{
    return make<KPPropertyEditor_Variable>(std::move(prompt), variableKeyboardType);
}
