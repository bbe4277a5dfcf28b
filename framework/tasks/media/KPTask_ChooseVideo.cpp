/*
 * Turns chosen videos into file links, by two routes that both end in copyVideos. Videos of an
 * album collection are copied at once by useMediaFromAssetCollection. Videos from the picker are
 * first kept in m_pickedVideos by photoPickerFinished and copied by perform once the base class
 * returns. That member carries the answer over to the run, so perform clears it both before and
 * after its work.
 */
#include "tasks/media/KPTask_ChooseVideo.h"

#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "net/URL.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "runtime/Log.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChooseVideo,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Choose Video", .takesInput = false });
    table.hide({ "localInVariable", "alwaysPrompt" });
    table.redescribe(KPPropertyRecipe("choosePhotoSource", "Video Source", KPEditors::options<&KPTask_ChooseVideo::chooseMediaSourceTable>(0)).ofClass("NSNumber"));
    table.redescribe(KPPropertyRecipe("photosLimit", "Videos Limit", KPEditors::stepper(1, 5000, 1)).ofClass("NSNumber")))

const KPOptionTable& KPTask_ChooseVideo::chooseMediaSourceTable()
{
    static const KPOptionTable table {
        { 0, "Videos" },
        { 1, "Video" },
        { 2, "Selfie" },
        { 3, "Last Video" },
        { 4, "Today's Videos" },
        { 5, "New Videos" },
        { 6, "Clipboard" },
        { 8, "Last 7 Days Videos" },
        { 9, "Last 30 Days Videos" },
        { 10, "All Videos" },
    };
    return table;
}

void KPTask_ChooseVideo::initializeNewTask(int64_t tasksType)
{
    // The base runs first so that its defaults cannot overwrite the limit of one video.
    KPTask_ChooseMedia::initializeNewTask(tasksType);
    setPhotosLimit(1);
}

bool KPTask_ChooseVideo::hasValue(const Value& value) const
{
    // Only the first entry of a list is looked at: an empty list gives false, and a list that
    // starts with a URL counts as a value whatever follows.
    if (auto* list = value.as<Array>())
        return list->count() && list->items()[0].as<URL>();
    return value.as<URL>();
}

RefPtr<KPVariableClass> KPTask_ChooseVideo::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Array::staticClass(), &URL::staticClass());
}

String KPTask_ChooseVideo::sourceFragment(int64_t source) const
{
    if (source == 0)
        return "Choose videos";
    if (source == 10)
        return format("Get max %@ videos", { Value(taggedNumber(Value(photosLimit()))) });
    if (source == 6)
        return "Get videos from clipboard";
    return KPTask_ChooseMedia::sourceFragment(source);
}

KPTaskResult KPTask_ChooseVideo::perform(const RefPtr<KPActionContext>& context, const Value& parent)
{
    m_pickedVideos.reset();
    KPTaskResult result = KPTask_ChooseMedia::perform(context, parent);
    // A set optional means that the picker answered, even with no videos, and the output then
    // becomes an empty list. Otherwise the output is left as the base class made it.
    if (m_pickedVideos && result == KPTaskResult::Success) {
        // The picker answers on the main thread; the copies are made here, on the run's thread.
        auto links = copyVideos(*m_pickedVideos);
        setValueForOutVariable(Value(links));
    }
    m_pickedVideos.reset();
    return result;
}

void KPTask_ChooseVideo::photoPickerFinished(KPPhotoPickerController&, const std::vector<RefPtr<PhotoAsset>>& picked)
{
    // The videos must be stored before screenAnswered reports the answer, since perform reads them
    // afterwards. The empty Value carries nothing; the links are put in the output variable there.
    m_pickedVideos = picked;
    screenAnswered(KPTaskResult::Success, Value());
}

RefPtr<Array> KPTask_ChooseVideo::useMediaFromAssetCollection(const PhotoCollection& collection, const SelectionRule& rule, bool ascending)
{
    return copyVideos(acceptedAssets(collection, rule, ascending));
}

RefPtr<Array> KPTask_ChooseVideo::copyVideos(const std::vector<RefPtr<PhotoAsset>>& videos)
{
    auto links = Array::create();
    RefPtr<KPRuntimeActionContext> run = runtimeContext();
    for (const auto& video : videos) {
        if (video->mediaType() != PhotoAsset::Video)
            continue;
        String error;
        // A name such as "clip.mp4" gives the copy the extension mp4, and a name without one gives
        // mov. Without a run context the path stays empty, so each video is logged and left out.
        String extension = URL::fileURLWithPath(video->originalFileName())->pathExtension();
        String path = run ? run->temporaryFileWithExtension(extension.isEmpty() ? String("mov") : extension) : String();
        // The file is copied, never read into memory.
        if (path.isEmpty() || !PhotoLibrary::sharedPhotoLibrary().copyAssetFile(*video, path, PhotoLibrary::Version::Current, &error)) {
            Log::write("Choose Video: the video %@ could not be copied and is left out (%@)", { Value(video->localIdentifier()), Value(error) });
            continue;
        }
        links->append(Value(URL::fileURLWithPath(path)));
    }
    return links;
}

String KPTask_ChooseVideo::decorationAppUID() const
{
    switch (decoratedSource()) {
    case 1:
    case 2:
        return "apple-video-camera";
    case 3:
        return "apple-videos-last";
    case 4:
    case 5:
        return "apple-videos-new";
    default:
        return "apple-videos";
    }
}
