#include "media/MediaTagReader.h"

#include "media/MediaTagModule.h"
#include "modules/ModuleLoader.h"

namespace Orvex::MediaTagReader {

std::optional<MediaItem::Fields> read(const String& path, bool* isPodcast)
{
    // Without the module no file reads as audio; the loader has said why, once.
    const MediaTagModule* module = loadModule<MediaTagModule>();
    return module ? module->read(path, isPodcast) : std::nullopt;
}

} // namespace Orvex::MediaTagReader
