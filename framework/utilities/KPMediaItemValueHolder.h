#pragma once

#include "utilities/KPValueHolder.h"
#include <mutex>

namespace Orvex {
class MediaItem;
}

// Holds an item of the media library by its persistent ID (`valueID`, a number). A holder made from
// an item keeps it; one made from an identifier, or restored from storage, finds the item on first use
// and keeps it. Stored as the base record alone.
class KPMediaItemValueHolder final : public KPValueHolder {
    ORVEX_OBJECT(KPMediaItemValueHolder, KPValueHolder)
public:
    KPMediaItemValueHolder() = default;
    explicit KPMediaItemValueHolder(Orvex::RefPtr<Orvex::MediaItem>);
    static Orvex::RefPtr<KPMediaItemValueHolder> holderWithMediaItem(Orvex::RefPtr<Orvex::MediaItem>);

    // The kept item, else the library's item with the persistent ID (none when the library has none;
    // the next read looks again).
    Orvex::Value value() const override;
    Orvex::RefPtr<Orvex::MediaItem> mediaItem() const;
    // The item's one-line description, made once.
    Orvex::String description() const override;
    bool preferRawValue() const override { return true; }

private:
    mutable std::mutex m_descriptionLock;
    mutable Orvex::String m_description;
};
