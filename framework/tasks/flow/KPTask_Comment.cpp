/*
 * Gives the comment task its text, which is the description of its default value. A comment
 * without text is not valid and is shown as "//".
 */
#include "tasks/flow/KPTask_Comment.h"

#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_Comment,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Comment", .taskFunctionName = "//", .isVoidTaskFunction = true, .takesInput = false });
    table.hide(KPTaskRows::inputOutput | KPTaskRows::prompting);
    table.redescribe(KPPropertyRecipe("defaultValue", "Comment", KPEditors::note(nullptr, 0)).ofClass("NSString")))

bool KPTask_Comment::isValid() const
{
    return defaultValue() && !defaultValue().description().isEmpty();
}

String KPTask_Comment::description() const
{
    String text = defaultValue() ? defaultValue().description() : String();
    return text.isEmpty() ? String("//") : text;
}

String KPTask_Comment::descriptionMarkup() const
{
    String text = defaultValue() ? defaultValue().description() : String();
    // The note passes through encodeExpression before it is put between the italic tags; the
    // fallback "//" is returned plain.
    return text.isEmpty() ? String("//") : format("<i>%@</i>", { encodeExpression(text) });
}
