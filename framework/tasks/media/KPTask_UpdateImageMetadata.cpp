/*
 * Merges metadata maps from a variable into the input photos, or puts them in place of the photos'
 * own. perform() leaves the pairing of images and maps to performChangingFromMaps() and supplies
 * only the step for one pair.
 */
#include "tasks/media/KPTask_UpdateImageMetadata.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

// Both property keys also stand as constants in the header and have to be kept equal to these.
ORVEX_DEFINE_CLASS(KPTask_UpdateImageMetadata,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Photos Metadata", .taskFunctionName = "updatePhotosMetadata" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.inGroup(1);
    table.field<&KPTask_UpdateImageMetadata::m_metadataVariable>("metadataVariable")
        .form("Metadata", KPEditors::variable("variable", 1));
    table.inGroup(2);
    table.field<&KPTask_UpdateImageMetadata::m_replaceMetadata>("replaceMetadata")
        .form("Replace Metadata", KPEditors::boolean()))

RefPtr<KPVariableClass> KPTask_UpdateImageMetadata::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_UpdateImageMetadata::descriptionMarkup() const
{
    return format("Update %@ photos with %@ metadata and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(KPImageTaskSupport::taggedVariableOrNone(m_metadataVariable)),
            Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_UpdateImageMetadata::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Captured by value below, so the callback needs no access to the task.
    bool replace = m_replaceMetadata;
    return KPImageTaskSupport::performChangingFromMaps(*this, *run, m_metadataVariable, [replace](const Value& image, const Value& metadata) {
        // With replace on, entries missing from the map are lost; with it off they stay as they
        // were.
        return UIImageExtended::updateImageMetadata(image, metadata.asRef<Dictionary>(), replace);
    });
}
