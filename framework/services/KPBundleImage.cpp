/*
 * Loads PNGs from the resources' "Images" folder and keeps each outcome, a null one included, in a
 * process-wide table keyed by name. One lock covers lookup, read and decode, so threads asking for
 * the same name at once decode it a single time.
 */
#include "services/KPBundleImage.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include <mutex>
#include <unordered_map>

using namespace Orvex;

RefPtr<Image> KPBundleImage::named(const String& name)
{
    static std::mutex lock;
    static std::unordered_map<String, RefPtr<Image>> cache;
    std::lock_guard guard(lock);
    if (auto found = cache.find(name); found != cache.end())
        return found->second;
    RefPtr<Image> image;
    // Names are ours, but a slash or ".." would reach outside the images folder.
    if (!name.isEmpty() && !name.contains("/") && !name.contains("..")) {
        String path = Paths::join(Paths::join(Paths::resourcesFolder(), String("Images")), name + "@2x.png");
        if (RefPtr<Data> bytes = FileSystem::readFile(path)) {
            ImageCodec::DecodeOptions options;
            options.scale = 2;
            image = ImageCodec::decode(std::span<const uint8_t>(bytes->bytes(), bytes->length()), options);
        }
    }
    // Failures are stored as well, so a file that appears later is not picked up in this process.
    cache.emplace(name, image);
    return image;
}
