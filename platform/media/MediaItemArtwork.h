#pragma once

#include "runtime/Color.h"
#include "runtime/Data.h"

namespace Orvex {

// The artwork of a media item ("MPMediaItemArtwork"): the encoded picture from the file's tags and
// its size in pixels (read from the picture's header; zero when the header is not understood).
// Drawing it at a size is the image layer's work, from the encoded bytes.
class MediaItemArtwork final : public Object {
    ORVEX_OBJECT(MediaItemArtwork, Object)
public:
    static RefPtr<MediaItemArtwork> create(RefPtr<Data> data) { return make<MediaItemArtwork>(std::move(data)); }
    explicit MediaItemArtwork(RefPtr<Data> data = nullptr);

    const RefPtr<Data>& imageData() const { return m_data; }
    Rect bounds() const { return m_bounds; }

private:
    RefPtr<Data> m_data;
    Rect m_bounds;
};

} // namespace Orvex
