#pragma once

#include "utilities/KPValueHolder.h"
#include <mutex>

namespace Orvex {
class MediaItemCollection;
}

// Holds a collection of the media library (an album, an artist's items, a playlist...) by the
// persistent ID of its grouping (`valueID`, a number), with the grouping (the platform's values, 0
// title to 7 podcast title) and a display title. A holder that does not find its collection under its
// grouping tries the others and keeps the one that found it, so the next store records that one.
//
// Stored as the base record plus "title" (left out when there is none) and "mediaGrouping".
class KPMediaItemCollectionValueHolder final : public KPValueHolder {
    ORVEX_OBJECT(KPMediaItemCollectionValueHolder, KPValueHolder)
public:
    KPMediaItemCollectionValueHolder() = default;
    // Keeps the collection and takes its persistent ID; grouping 0, no title.
    explicit KPMediaItemCollectionValueHolder(Orvex::RefPtr<Orvex::MediaItemCollection>);
    static Orvex::RefPtr<KPMediaItemCollectionValueHolder> holderWithMediaItemCollection(
        Orvex::RefPtr<Orvex::MediaItemCollection>);
    // The title a grouping gives the collection, else its title, else its playlist name, else the
    // values its items have most often in common. Null when there is none.
    static Orvex::String titleForMediaItemCollection(const Orvex::MediaItemCollection*, int64_t mediaGrouping);

    // The kept collection, else the one found under the grouping, else under the first other grouping
    // that finds one (which then becomes the holder's).
    Orvex::Value value() const override;
    Orvex::RefPtr<Orvex::MediaItemCollection> mediaItemCollection() const;
    // The first collection of that grouping whose persistent ID is `valueID`, or none.
    Orvex::RefPtr<Orvex::MediaItemCollection> collection(int64_t mediaGrouping) const;

    int64_t mediaGrouping() const;
    void setMediaGrouping(int64_t);
    // Computed from the collection on first read when not set, then kept.
    Orvex::String title() const;
    void setTitle(Orvex::String);

    Orvex::String description() const override;
    bool preferRawValue() const override { return true; }

    Orvex::RefPtr<Orvex::Dictionary> store(const Orvex::Value& context) const override;
    Orvex::RefPtr<Orvex::Object> clone() const override;

private:
    mutable std::mutex m_fieldsLock;
    int64_t m_mediaGrouping { 0 };
    mutable Orvex::String m_title;
};
