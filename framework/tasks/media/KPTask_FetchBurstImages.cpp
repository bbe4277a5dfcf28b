/*
 * Looks up the burst of each library photo in the input and gathers the photos of all bursts in
 * one flat list. The input holder's burst identifier is the key; the new holders take identifiers,
 * pixel size and type from the found asset, but the store type from the input holder. When nothing
 * is found, the output is emptied and the mandatory setting decides whether the task fails.
 */
#include "tasks/media/KPTask_FetchBurstImages.h"

#include "engine/KPRuntimeActionContext.h"
#include "model/KPFieldTableBuilder.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "utilities/KPImageValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_FetchBurstImages,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Fetch Burst Photos", .taskFunctionName = "fetchBurstImages" });
    table.hide(KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))

RefPtr<KPVariableClass> KPTask_FetchBurstImages::primaryVariableType() const
{
    return KPImageTaskSupport::imageListType();
}

String KPTask_FetchBurstImages::descriptionMarkup() const
{
    return format("Fetch burst photos for %@ photo(s) and assign result to %@",
        { Value(taggedVariable(inVariableTitle())), Value(taggedVariable(outVariableTitle())) });
}

KPTaskResult KPTask_FetchBurstImages::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    auto photos = Array::create();
    RefPtr<Array> items = KPImageTaskSupport::listOfValue(rawValueForInVariable());
    for (const Value& item : items->items()) {
        auto* holder = item.as<KPImageValueHolder>();
        // Other values, and holders without a library identifier, are passed over without failing
        // the task.
        if (!holder || holder->assetUID().isEmpty())
            continue;
        // Bursts are not merged: two input photos of the same burst each add all of its photos.
        for (const auto& asset : library.fetchBurstAssets(holder->burstIdentifier())) {
            photos->append(Value(KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), asset->burstIdentifier(),
                double(asset->pixelWidth()), double(asset->pixelHeight()), asset->uniformTypeIdentifier(),
                holder->imageStoreType(), false)));
        }
    }
    if (photos->count()) {
        setValueForOutVariable(Value(photos));
        run->setTaskResult(KPTaskResult::Success);
        return KPTaskResult::Success;
    }
    setValueForOutVariable(Value());
    // When the task is not mandatory, the run's result is returned as it already stood.
    if (mandatory())
        run->setTaskResult(KPTaskResult::Failed);
    return run->taskResult();
}
