/*
 * Sets or removes the GPS data of the input photos. perform() first decides from the variable's
 * value whether to set, to clear or to fail, and only then starts on the images, so a bad variable
 * leaves all of them untouched. updateImageLocation() then handles one image by rewriting a copy
 * of its metadata.
 */
#include "tasks/media/KPTask_UpdateImageLocation.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "tasks/personal/KPPersonalTaskSupport.h"
#include "utilities/KPLocation.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_UpdateImageLocation,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Photos Location", .taskFunctionName = "updatePhotosLocation" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.inGroup(1);
    table.field<&KPTask_UpdateImageLocation::m_locationVariable>("locationVariable")
        .form("Location", KPEditors::variable("variable", 1)))

RefPtr<KPVariableClass> KPTask_UpdateImageLocation::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_UpdateImageLocation::descriptionMarkup() const
{
    return format("Update %@ photos with %@ location metadata and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(KPImageTaskSupport::taggedVariableOrNone(m_locationVariable)),
            Value(taggedVariable(outVariableTitle())) });
}

Value KPTask_UpdateImageLocation::updateImageLocation(const Value& image, const KPLocation* location) const
{
    RefPtr<Dictionary> current = UIImageExtended::imageMetadata(image);
    if (!current)
        return image;
    // The GPS edits go into a deep copy, since nested maps shared with the image's own metadata
    // would otherwise change with it.
    RefPtr<Dictionary> metadata = KPImageTaskSupport::deepMutableCopy(Value(current)).asRef<Dictionary>();
    if (location)
        location->updateGpsMetadata(*metadata);
    else
        KPLocation::clearGpsMetadata(*metadata);
    // The whole map replaces the old one (true): a merge would keep the GPS entries just removed.
    return UIImageExtended::updateImageMetadata(image, metadata, true);
}

KPTaskResult KPTask_UpdateImageLocation::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    Value held = m_locationVariable.isEmpty() ? Value() : valueForVariable(m_locationVariable);
    RefPtr<KPLocation> location = held.asRef<KPLocation>();
    // Only the null object and an empty text ask for removal; a number, for example, is neither a
    // location nor one of these and fails below.
    bool clear = held.isNull() || (held.isString() && held.string().isEmpty());
    if (!location && !clear) {
        // A misspelt or unset variable must not strip the GPS data of every image.
        String message = m_locationVariable.isEmpty()
            ? String("No location variable")
            : format("Variable %@ holds no location", { Value(m_locationVariable) });
        KPPersonalTaskSupport::failWithMessage(*this, *run, message);
        return KPTaskResult::Failed;
    }
    // Each image gets the same location, whatever its index. Null stands for removal:
    // as<KPLocation>() finds no location in it, so updateImageLocation() takes its clearing
    // branch.
    return KPImageTaskSupport::performChanging(
        *this, *run, [location](size_t) { return location ? Value(location) : Value::null(); },
        [this](const Value& image, const Value& data) { return updateImageLocation(image, data.as<KPLocation>()); });
}
