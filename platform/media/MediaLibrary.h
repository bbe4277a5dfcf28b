#pragma once

#include "core/RefCounted.h"
#include "media/MediaPlaylist.h"
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvex {

// The media library: the audio files below a music folder, indexed by their tags (read with
// TagLib), and the M3U playlists ("*.m3u", "*.m3u8") found there. The default folder is
// "<data root>/Music" (link a music collection there); a library without a folder is empty.
// Files are read again when they change, checked on every call.
//
// An item is a podcast when its tags mark it so, its genre is "Podcast" or it lies below a folder
// named "Podcasts" (its album is then the podcast's title); an audiobook when it is an ".m4b" file,
// its genre is "Audiobook" or it lies below a folder named "Audiobooks"; music otherwise.
// Thread-safe.
class MediaLibrary final : public RefCounted<MediaLibrary> {
public:
    static RefPtr<MediaLibrary> defaultLibrary();
    static String defaultFolder();
    static RefPtr<MediaLibrary> create(const String& folder);

    const String& folder() const { return m_folder; }

    struct Contents {
        // In the order of their paths.
        std::vector<RefPtr<MediaItem>> items;
        std::vector<RefPtr<MediaPlaylist>> playlists;
    };
    Contents contents();

    ~MediaLibrary();

private:
    template<typename T, typename... Args> friend RefPtr<T> make(Args&&...);
    explicit MediaLibrary(const String& folder);

    struct Entry;
    String m_folder;
    std::mutex m_mutex;
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
};

} // namespace Orvex
