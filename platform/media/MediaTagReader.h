#pragma once

// Private to the media library: what an audio file's tags say.

#include "media/MediaItem.h"
#include <optional>

namespace Orvex::MediaTagReader {

// The tag fields of the file (title, album, artists, composer, genre, comments, lyrics, compilation
// and podcast marks, rating, year or date, track and disc numbers, duration, front-cover artwork),
// or nothing when the file is not an audio file TagLib understands (TagLib is in the audio tags module;
// without it, nothing). Persistent ID, path and media type are the library's to fill; `isPodcast`
// reports a podcast mark of the tags.
std::optional<MediaItem::Fields> read(const String& path, bool* isPodcast);

} // namespace Orvex::MediaTagReader
