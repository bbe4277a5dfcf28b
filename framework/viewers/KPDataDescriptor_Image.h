#pragma once

#include "viewers/KPDataDescriptor.h"
#include "runtime/Color.h"
#include <list>

// Pictures (type 12): any value that can be turned into an image, titled by its name and size, with a
// square thumbnail. Thumbnails are kept per value (the same holder, image or text), at most
// `thumbnailCacheLimit` of them, the least recently used going first.
class KPDataDescriptor_Image final : public KPDataDescriptor {
    ORVEX_OBJECT(KPDataDescriptor_Image, KPDataDescriptor)
public:
    KPDataDescriptor_Image();
    ~KPDataDescriptor_Image() override;

    static constexpr size_t thumbnailCacheLimit = 64;
    static constexpr double thumbnailSide = 60;

    void reset() override;
    bool checkDataType(const Orvex::Value&) override { return true; }
    Orvex::String titleForData(const Orvex::Value&) override;
    Orvex::String subTitleForData(const Orvex::Value&) override;
    Orvex::RefPtr<Orvex::Image> thumbnailForData(const Orvex::Value&) override;
    Orvex::RefPtr<KPActionIcon> actionIconForData(const Orvex::Value&) override;
    bool canCreateData(const Orvex::Array* access) override { return accessGranted(access, 1); }
    void createData(Orvex::ViewController* parent) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;

    // The cached thumbnail and full size of the value, made on first request; null without an image.
    Orvex::RefPtr<Orvex::Image> imageForData(const Orvex::Value&);
    // How many images were decoded (for callers that check the cache).
    size_t decodeCount() const { return m_decodeCount; }
    size_t cachedCount() const { return m_cache.size(); }

private:
    struct CacheEntry;
    CacheEntry* find(const Orvex::Value&);

    std::list<CacheEntry> m_cache;
    size_t m_decodeCount { 0 };
};
