#pragma once

#include "media/MediaItem.h"
#include <optional>

namespace Orvex {

// What the audio tags module (TagLib) offers; see modules/ModuleLoader.h.
struct MediaTagModule {
    static constexpr int currentVersion = 1;
    static constexpr const char* fileName = "liborvex-media.so";
    static constexpr const char* entryName = "orvexMediaTagModule";
    static constexpr const char* purpose = "Audio tags";

    int version { 0 };
    // As MediaTagReader::read.
    std::optional<MediaItem::Fields> (*read)(const String& path, bool* isPodcast) { nullptr };
};

} // namespace Orvex
