#pragma once

#include "runtime/Dictionary.h"
#include "runtime/Object.h"
#include "runtime/WeakPtr.h"

namespace Orvex {
class Image;
} // namespace Orvex
class KPImageGalleryController;

// One image of the gallery: any value that can give an image (an image, an image holder, a link, a
// file path or text), the metadata it came with and its thumbnail. Main thread only.
class KPImageGalleryEntry final : public Orvex::Object {
    ORVEX_OBJECT(KPImageGalleryEntry, Orvex::Object)
public:
    // An entry made with a thumbnail never asks for one.
    static Orvex::RefPtr<KPImageGalleryEntry> entryWithController(
        KPImageGalleryController*, Orvex::Value, Orvex::RefPtr<Orvex::Image> thumbnail, Orvex::RefPtr<Orvex::Dictionary> metadata = nullptr);

    KPImageGalleryEntry();
    ~KPImageGalleryEntry() override;

    const Orvex::Value& value() const { return m_value; }
    void setValue(Orvex::Value value) { m_value = std::move(value); }
    const Orvex::RefPtr<Orvex::Dictionary>& metadata() const { return m_metadata; }
    void setMetadata(Orvex::RefPtr<Orvex::Dictionary> metadata) { m_metadata = std::move(metadata); }

    // The thumbnail; the first read without one asks the gallery to make it and answers null while it is made.
    Orvex::RefPtr<Orvex::Image> thumbnail();
    // The thumbnail as it stands, asking for nothing.
    const Orvex::RefPtr<Orvex::Image>& currentThumbnail() const { return m_thumbnail; }
    void setThumbnail(Orvex::RefPtr<Orvex::Image>);
    bool isThumbnailRequested() const { return m_thumbnailRequested; }

private:
    Orvex::Value m_value;
    Orvex::RefPtr<Orvex::Image> m_thumbnail;
    Orvex::RefPtr<Orvex::Dictionary> m_metadata;
    Orvex::WeakPtr<KPImageGalleryController> m_controller;
    bool m_thumbnailRequested { false };
};
