/*
 * Serves weather icons from a folder on disk in place of a download. A link passes the host check
 * first, then its last path component is looked up as a file in that folder and decoded anew on
 * each request. A foreign host, an unsuitable name, a missing file or unreadable bytes give null.
 */
#include "services/KPImageCache.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "services/KPStorageConstants.h"
#include <cstdlib>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageCache)

RefPtr<KPImageCache> KPImageCache::imageCache()
{
    static const RefPtr<KPImageCache> cache = make<KPImageCache>();
    return cache;
}

RefPtr<Image> KPImageCache::getCachedImageForURL(const URL& url) const
{
    return isWeatherIcon(url) ? weatherIconForURL(url) : nullptr;
}

bool KPImageCache::isWeatherIcon(const URL& url)
{
    const char* host = std::getenv("ORVEX_WEATHER_ICON_HOST");
    // An empty setting counts as unset; otherwise a link without a host could match it.
    return host && *host && url.host().equalsIgnoringCase(String(host));
}

RefPtr<Image> KPImageCache::weatherIconForURL(const URL& url)
{
    // The name comes from a link: only a plain file name may reach into the folder.
    String name = url.lastPathComponent();
    if (!Paths::isPlainFileName(name))
        return nullptr;
    String path = Paths::join(weatherIconsFolder(), name);
    if (!FileSystem::fileExists(path))
        return nullptr;
    RefPtr<Data> bytes = FileSystem::readFile(path);
    return bytes ? ImageCodec::decode(bytes->span()) : nullptr;
}

String KPImageCache::weatherIconsFolder()
{
    return Paths::join(KPActionDataSource::appDataFolder(), FOLDER_WEATHER_ICONS);
}
