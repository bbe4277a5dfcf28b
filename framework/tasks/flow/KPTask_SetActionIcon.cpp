/*
 * Gives the running action a new icon taken from the task's input. An icon value, or a list that
 * starts with one, is applied directly; other input is read as an image, cropped, scaled, stored
 * as a file and wrapped in a photo icon. Both paths end in setActionIcon, which needs the run
 * context that perform keeps first.
 */
#include "tasks/flow/KPTask_SetActionIcon.h"

#include "engine/KPActionEditorContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionIcon.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPIconDataSource.h"
#include "model/KPPhotoActionIcon.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "tasks/media/KPTask_CropPhoto.h"
#include "text/AttributedString.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SetActionIcon,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Set Action Icon", .taskFunctionName = "setActionIcon", .isVoidTaskFunction = true });
    table.hide(KPTaskRows::output | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))

namespace {

constexpr double actionIconSide = 120;

RefPtr<KPActionIcon> iconOfValue(const Value& value)
{
    // Looks at the first element of a list and ignores the rest. A null result sends perform on to
    // the image path.
    if (auto* icon = value.as<KPActionIcon>())
        return RefPtr<KPActionIcon>(icon);
    if (auto* list = value.asArray(); list && list->count())
        return list->at(0).asRef<KPActionIcon>();
    return nullptr;
}

} // namespace

void KPTask_SetActionIcon::setActionIcon(const RefPtr<KPActionIcon>& icon)
{
    if (RefPtr<KPRuntimeActionContext> run = runtimeContext())
        KPRunActionSupport::setActionIcon(*run, icon);
}

KPTaskResult KPTask_SetActionIcon::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Preset because the later exits return run->taskResult(): input without an image counts as
    // success unless the task is mandatory.
    run->setTaskResult(KPTaskResult::Success);
    Value value = valueForInVariable();
    if (RefPtr<KPActionIcon> icon = iconOfValue(value)) {
        setActionIcon(icon);
        return KPTaskResult::Success;
    }
    RefPtr<Image> image = UIImageExtended::imageWithValue(value);
    if (!image) {
        if (mandatory()) {
            // Failed is recorded before the message is shown, and the result is read back from the
            // run after the wait.
            run->setTaskResult(KPTaskResult::Failed);
            showMandatoryMessageAndWait();
        }
        return run->taskResult();
    }
    // Ratio 1:1 gives the square: a 300 × 200 image yields a 200 × 200 crop, which is then fitted
    // into 120 × 120.
    Rect square = KPTask_CropPhoto::pixelAligned(KPTask_CropPhoto::cropRect(image->size(), 1, 1));
    RefPtr<Image> cropped = UIImageExtended::cropImage(*image, square);
    RefPtr<Image> scaled = cropped ? UIImageExtended::resizeImageToFitSize(cropped, { actionIconSide, actionIconSide }, image->scale()) : nullptr;
    String uid = KPRunActionSupport::runActionUID(*run);
    // An empty uid must stop here, since the file name is built from it and would be just ".png".
    if (!scaled || uid.isEmpty())
        return KPTaskResult::Failed;
    String fileName = uid + ".png";
    // The file is stored before an icon naming it reaches the action. The name depends on the uid
    // alone, so later runs of the same action use the same name.
    KPIconDataSource::storeIcon(*scaled, fileName, KPActionIconTypePhoto);
    auto icon = make<KPPhotoActionIcon>();
    icon->setType(KPActionIconTypePhoto);
    icon->setFileName(fileName);
    icon->setIcon(scaled);
    setActionIcon(icon);
    return run->taskResult();
}

String KPTask_SetActionIcon::descriptionMarkup() const
{
    return format("Set %@ as the icon for task's action", { taggedVariable(Value(inVariableTitle())) });
}
