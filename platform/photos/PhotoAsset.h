#pragma once

#include "runtime/Date.h"
#include "runtime/Value.h"

namespace Orvex {

// One item of the photo library as it was when fetched ("PHAsset"): its stable local identifier and
// what the library knows about it. Fetch again to see later changes.
class PhotoAsset final : public Object {
    ORVEX_OBJECT(PhotoAsset, Object)
public:
    enum MediaType : int64_t { Unknown = 0, Image = 1, Video = 2, Audio = 3 };
    // Bits of `mediaSubtypes`, numbered as the platform numbers them.
    enum MediaSubtype : uint64_t {
        PhotoPanorama = 1,
        PhotoHDR = 2,
        PhotoScreenshot = 4,
        PhotoLive = 8,
        PhotoDepthEffect = 16,
    };

    struct Fields {
        String localIdentifier;
        MediaType mediaType { Unknown };
        uint64_t mediaSubtypes { 0 };
        String burstIdentifier;
        bool representsBurst { false };
        Date creationDate;
        Date modificationDate;
        int64_t pixelWidth { 0 };
        int64_t pixelHeight { 0 };
        String uniformTypeIdentifier;
        String originalFileName;
        bool hasAdjustments { false };
    };

    explicit PhotoAsset(Fields fields) : m_fields(std::move(fields)) { }

    const String& localIdentifier() const { return m_fields.localIdentifier; }
    MediaType mediaType() const { return m_fields.mediaType; }
    uint64_t mediaSubtypes() const { return m_fields.mediaSubtypes; }
    // The burst this photo belongs to, or null.
    const String& burstIdentifier() const { return m_fields.burstIdentifier; }
    // Whether this photo stands for its burst in ordinary listings.
    bool representsBurst() const { return m_fields.representsBurst; }
    Date creationDate() const { return m_fields.creationDate; }
    Date modificationDate() const { return m_fields.modificationDate; }
    // The size as shown (orientation applied).
    int64_t pixelWidth() const { return m_fields.pixelWidth; }
    int64_t pixelHeight() const { return m_fields.pixelHeight; }
    const String& uniformTypeIdentifier() const { return m_fields.uniformTypeIdentifier; }
    const String& originalFileName() const { return m_fields.originalFileName; }
    // Whether the current version holds edits over the original.
    bool hasAdjustments() const { return m_fields.hasAdjustments; }
    const Fields& fields() const { return m_fields; }

    bool isEqual(const Object&) const override;
    size_t hash() const override { return m_fields.localIdentifier.hash(); }
    String description() const override;

private:
    Fields m_fields;
};

} // namespace Orvex
