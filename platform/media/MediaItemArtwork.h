#pragma once

#include "runtime/Color.h"
#include "runtime/Data.h"

namespace Orvex {

class Image;

// The artwork of a media item ("MPMediaItemArtwork"): the encoded picture from the file's tags and
// its size in pixels (read from the picture's header; zero when the header is not understood).
// Drawing it at a size decodes the bytes each time.
class MediaItemArtwork final : public Object {
    ORVEX_OBJECT(MediaItemArtwork, Object)
public:
    static RefPtr<MediaItemArtwork> create(RefPtr<Data> data) { return make<MediaItemArtwork>(std::move(data)); }
    explicit MediaItemArtwork(RefPtr<Data> data = nullptr);

    const RefPtr<Data>& imageData() const { return m_data; }
    Rect bounds() const { return m_bounds; }
    // The picture stretched to the size in points, at the main screen's scale; null when the bytes do
    // not decode or the size is empty.
    RefPtr<Image> imageWithSize(Size) const;

private:
    RefPtr<Data> m_data;
    Rect m_bounds;
};

} // namespace Orvex
