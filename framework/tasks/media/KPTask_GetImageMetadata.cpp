/*
 * Gives each input image's metadata as a dictionary the workflow can edit. The shared reading code
 * in KPImageTaskSupport gets two callbacks from perform(), one to fetch and copy the metadata and
 * one to judge whether it holds anything.
 */
#include "tasks/media/KPTask_GetImageMetadata.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_GetImageMetadata,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Photos Metadata", .taskFunctionName = "getPhotosMetadata" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))

Value KPTask_GetImageMetadata::deepMutableCopy(const Value& value)
{
    return KPImageTaskSupport::deepMutableCopy(value);
}

RefPtr<KPVariableClass> KPTask_GetImageMetadata::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Dictionary::staticClass(), &Classes::NSString());
}

String KPTask_GetImageMetadata::descriptionMarkup() const
{
    return format("Get %@ photos metadata and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_GetImageMetadata::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // The copy is made at every depth because image metadata nests dictionaries in dictionaries; a
    // shallow copy would still share the inner ones with the source. An empty dictionary counts as
    // nothing found, and no finishing step is needed.
    return KPImageTaskSupport::performReading(*this, *run,
        { .read = [](const Value& item) { return deepMutableCopy(Value(UIImageExtended::imageMetadata(item))); },
            .found = [](const Value& answer) { return KPImageTaskSupport::isNonEmptyDictionary(answer); },
            .finish = {} });
}
