#pragma once

#include "media/MediaItem.h"
#include "modules/ModuleLoader.h"
#include <optional>

namespace Orvex {

// What the audio tags module (TagLib) offers; see modules/ModuleLoader.h.
struct MediaTagModule {
    static constexpr ModuleLoader::Description description { "liborvex-media.so", "orvexMediaTagModule", 1,
        "Audio tags" };

    int version { 0 };
    // As MediaTagReader::read.
    std::optional<MediaItem::Fields> (*read)(const String& path, bool* isPodcast) { nullptr };
};

} // namespace Orvex
