/*
 * Guesses a text's language from its opening part and stores the resulting code in the output
 * variable. A null guess means no result, which fails the run only when the task is mandatory.
 */
#include "tasks/textweb/KPTask_DetectLanguage.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "tasks/textweb/KPTextTaskSupport.h"
#include "text/LanguageGuesser.h"
#include <unicode/utf16.h>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_DetectLanguage,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Detect Language", .taskFunctionName = "detectLanguage" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))

String KPTask_DetectLanguage::detectLanguage(const String& text)
{
    if (text.isEmpty())
        return {};
    // The limit counts UTF-16 units: a text of 250 units is cut to 100, or to 99 when the
    // hundredth is the first half of a surrogate pair.
    size_t length = std::min<size_t>(text.length(), 100);
    // Never cut a character in half.
    if (length < text.length() && U16_IS_LEAD(text[length - 1]))
        --length;
    return LanguageGuesser::bestLanguage(text.substring(0, length));
}

KPTaskResult KPTask_DetectLanguage::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    Value input = valueForInVariable();
    // A nil input skips the conversion and ends up on the same path as an empty text.
    String code = input ? detectLanguage(KPTextTaskSupport::textForm(input)) : String();
    if (!code.isNull()) {
        setValueForOutVariable(Value(code));
        return KPTaskResult::Success;
    }
    // An optional task without a guess still succeeds, and the output variable is not written.
    if (mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    return KPTaskResult::Success;
}

String KPTask_DetectLanguage::descriptionMarkup() const
{
    return format("Detect language for %@ text and assign result to %@",
        { taggedVariable(Value(encodeExpression(inVariableTitle()))), taggedVariable(Value(encodeExpression(outVariableTitle()))) });
}
