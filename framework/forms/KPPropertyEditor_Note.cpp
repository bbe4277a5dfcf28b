/*
 * Adds a factory that returns the multi-line type, since the inherited one would create a plain
 * one-line editor.
 */
#include "forms/KPPropertyEditor_Note.h"

#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_Note)

RefPtr<KPPropertyEditor_Note> KPPropertyEditor_Note::editorWithPrompt(
    String prompt, int64_t variableKeyboardType, int64_t keyboardType)
{
    return make<KPPropertyEditor_Note>(std::move(prompt), variableKeyboardType, keyboardType);
}
