/*
 * Takes the input images to the gallery screen inherited from the media chooser, or passes them
 * straight on when no prompt is needed. The screen's result then becomes the result of the task.
 */
#include "tasks/media/KPTask_EditPhoto.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_EditPhoto,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Edit Photos", .taskFunctionName = "editPhoto" });
    table.hide({ "choosePhotoSourceVariable", "choosePhotoSource", "photosLimit", "imageStoreType", "album" }))

KPTaskResult KPTask_EditPhoto::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value input = rawValueForInVariable();
    // With prompting off, existing input goes to the output variable unchanged and no screen
    // opens. An empty input leads to the screen even then.
    if (!alwaysPrompt() && hasValue(input)) {
        run->setTaskResult(KPTaskResult::Success);
        setValueForOutVariable(input);
        return KPTaskResult::Success;
    }
    return useScreen(7, *run, parent);
}

String KPTask_EditPhoto::descriptionMarkup() const
{
    String markup = format("Edit %@ photos", { Value(taggedVariable(Value(inVariableTitle()))) });
    if (!isInAndOutSame())
        markup = markup + format(" and assign results to %@", { Value(taggedVariable(Value(outVariableTitle()))) });
    return markup;
}
