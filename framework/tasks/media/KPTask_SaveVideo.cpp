/*
 * Adds the video files among the input items to the photo library one at a time and, when an album
 * title is given, puts each into that album. perform narrows an item to a URL, tests it by file
 * extension, then hands the path to the library. The album is looked up once the first asset
 * exists, and is reused after that when found. The first failure ends the loop.
 */
#include "tasks/media/KPTask_SaveVideo.h"

#include "engine/KPRuntimeActionContext.h"
#include "fs/FileSystem.h"
#include "model/KPFieldTableBuilder.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "tasks/media/KPImageTaskSupport.h"
#include "types/TypeDatabase.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_SaveVideo,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Save Videos", .taskFunctionName = "saveVideos" }))

std::vector<String> KPTask_SaveVideo::utis() const
{
    // perform tests against public.movie alone; the other two identifiers conform to it.
    return { "public.movie", "public.mpeg-4", "com.apple.quicktime-movie" };
}

namespace {

RefPtr<URL> videoFileURL(const Value& item)
{
    if (auto* url = item.as<URL>())
        return url;
    if (auto* holder = item.as<KPURLValueHolder>())
        return holder->url();
    return nullptr;
}

// Judged by extension alone, without opening the file: clip.mov maps to com.apple.quicktime-movie,
// which conforms to public.movie, while an extension without an identifier is refused.
bool isVideoFile(const URL& url)
{
    auto& types = TypeDatabase::shared();
    String extension = url.pathExtension();
    String identifier = types.identifierForFilenameExtension(extension);
    return !identifier.isNull() && types.conformsTo(identifier, "public.movie");
}

} // namespace

KPTaskResult KPTask_SaveVideo::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    if (!run)
        return KPTaskResult::Failed;
    run->setTaskResult(KPTaskResult::Success);
    auto items = KPImageTaskSupport::listOfValue(valueForInVariable());
    if (!items->count() || !accessGranted(*run))
        return run->taskResult();
    String albumTitle = run->expandMacro(album(), true);
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    std::optional<PhotoCollection> targetAlbum;
    for (const Value& item : items->items()) {
        RefPtr<URL> url = videoFileURL(item);
        if (!url || !url->isFileURL() || !isVideoFile(*url)) {
            Log::write("Save Videos: skipped %@, which is no video file", { item.description() });
            continue;
        }
        String error;
        // The file is copied into the library, never read into memory.
        PhotoLibrary::NewAsset video;
        video.sourceFile = url->path();
        video.originalFileName = url->lastPathComponent();
        video.mediaType = PhotoAsset::Video;
        RefPtr<PhotoAsset> asset = library.addAsset(std::move(video), &error);
        // Waits for a saved asset, so input without a video neither looks up nor makes an album.
        if (asset && !albumTitle.isEmpty() && !targetAlbum)
            targetAlbum = albumForTitle(albumTitle, createAlbum(), &error);
        if (asset && targetAlbum)
            library.addAssetsToAlbum(targetAlbum->localIdentifier, { asset->localIdentifier() }, &error);
        // Error text counts against a saved asset only when an album was asked for; that asset,
        // and those before it, are not taken back.
        if (!asset || (!albumTitle.isEmpty() && !error.isEmpty())) {
            String message = format("Unable to save video %@: %@", { Value(url->lastPathComponent()), Value(error) });
            run->setFailMessage(message);
            showMessageWithTitleAndWait("Error", message);
            run->setTaskResult(KPTaskResult::Failed);
            break;
        }
    }
    return run->taskResult();
}
