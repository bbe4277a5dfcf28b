/*
 * Reads the auxiliary data of the input images as dictionaries. The task supplies only two steps,
 * how to read one item and which answers count as found; performReading applies them and its
 * result is returned as the task's own.
 */
#include "tasks/media/KPTask_GetImageAuxiliaryData.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_GetImageAuxiliaryData,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Photos Auxiliary Data", .taskFunctionName = "getPhotosAuxiliaryData" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))

RefPtr<KPVariableClass> KPTask_GetImageAuxiliaryData::primaryVariableType() const
{
    // Names the general Object as the content class, leaving the kind of the entries open.
    return KPVariableClass::variableClass(&Dictionary::staticClass(), &Object::staticClass());
}

String KPTask_GetImageAuxiliaryData::descriptionMarkup() const
{
    return format("Get %@ photos auxiliary data and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_GetImageAuxiliaryData::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // An empty dictionary counts as nothing found, the same as an answer that is not a dictionary.
    return KPImageTaskSupport::performReading(*this, *run,
        { .read = [](const Value& item) {
             // Copied in depth, so later changes to the answer, nested entries included, do not
             // reach the dictionary the reader returned.
             return KPImageTaskSupport::deepMutableCopy(Value(UIImageExtended::imageAuxiliaryData(item)));
         },
            .found = [](const Value& answer) { return KPImageTaskSupport::isNonEmptyDictionary(answer); },
            .finish = {} });
}
