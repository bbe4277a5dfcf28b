/*
 * Writes auxiliary data into the input photos, pairing them with maps read from a variable.
 * perform() only gathers the settings: performChangingFromMaps() is given the variable's name and
 * a callback, and the callback passes one image and its map to updateImageAuxiliaryData().
 */
#include "tasks/media/KPTask_UpdateImageAuxiliaryData.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Dictionary.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "utilities/UIImageExtended.h"

using namespace Orvex;

// The keys are repeated as constants in the header, so a renamed key must change in both places.
ORVEX_DEFINE_CLASS(KPTask_UpdateImageAuxiliaryData,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Update Photos Auxiliary Data", .taskFunctionName = "updatePhotosAuxiliaryData" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::prompting);
    table.inGroup(1);
    table.field<&KPTask_UpdateImageAuxiliaryData::m_auxiliaryDataVariable>("auxiliaryDataVariable")
        .form("Auxiliary Data", KPEditors::variable("variable", 1));
    table.inGroup(2);
    table.field<&KPTask_UpdateImageAuxiliaryData::m_replaceAuxiliaryData>("replaceAuxiliaryData")
        .form("Replace Auxiliary Data", KPEditors::boolean()))

void KPTask_UpdateImageAuxiliaryData::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // Set after the base initializer, and only for new tasks, since the member's own default is
    // false.
    m_replaceAuxiliaryData = true;
}

RefPtr<KPVariableClass> KPTask_UpdateImageAuxiliaryData::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_UpdateImageAuxiliaryData::descriptionMarkup() const
{
    return format("Update %@ photos with %@ auxiliary data and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(KPImageTaskSupport::taggedVariableOrNone(m_auxiliaryDataVariable)),
            Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_UpdateImageAuxiliaryData::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    // Read once, so that every image of the run is treated alike even if the property changes
    // meanwhile.
    bool replace = m_replaceAuxiliaryData;
    return KPImageTaskSupport::performChangingFromMaps(*this, *run, m_auxiliaryDataVariable, [replace](const Value& image, const Value& data) {
        return UIImageExtended::updateImageAuxiliaryData(image, data.asRef<Dictionary>(), replace);
    });
}
