#pragma once

#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPPhotoEditorViewController.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "viewers/KPDataDescriptor.h"
#include "runtime/Color.h"
#include <list>

// Pictures (type 12): any value that can be turned into an image, titled by its name and size, with a
// square thumbnail. Thumbnails are kept per value (the same holder, image or text), at most
// `thumbnailCacheLimit` of them, the least recently used going first. New pictures come from the
// camera, the photo library or the pasteboard; pictures are edited in the photo editor.
class KPDataDescriptor_Image final : public KPDataDescriptor
    , public KPCameraPickerControllerDelegate
    , public KPPhotoPickerControllerDelegate
    , public KPPhotoEditorViewControllerDelegate {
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
    // An action sheet: "Take Photo" (only with a camera), "Choose from Photos", "Paste" and Cancel.
    void createData(Orvex::ViewController* parent) override;
    bool canPreviewData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    void previewData(const Orvex::Value&, const Orvex::String& dataName, Orvex::ViewController* parent) override;
    bool canEditData(const Orvex::Value&, const Orvex::Array*) override { return true; }
    // The value's picture in the photo editor; the edited picture is reported at the index.
    void editData(const Orvex::Value&, uint64_t index, Orvex::ViewController* parent) override;

    // The sheet's choices, also reached without it.
    void takePhoto(Orvex::ViewController* parent);
    void choosePhoto(Orvex::ViewController* parent);
    void pastePhotos();

    void cameraPickerFinished(KPCameraPickerController&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::RefPtr<Orvex::Dictionary>& metadata) override;
    void cameraPickerCancelled(KPCameraPickerController&) override { }
    void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) override;
    void photoPickerCancelled(KPPhotoPickerController&) override { }
    void photoEditorDidFinish(KPPhotoEditorViewController&, const Orvex::RefPtr<Orvex::Image>& edited) override;
    void photoEditorDidCancel(KPPhotoEditorViewController&) override;

    // The cached thumbnail and full size of the value, made on first request; null without an image.
    Orvex::RefPtr<Orvex::Image> imageForData(const Orvex::Value&);
    // How many images were decoded (for callers that check the cache).
    size_t decodeCount() const { return m_decodeCount; }
    size_t cachedCount() const { return m_cache.size(); }

private:
    struct CacheEntry;
    CacheEntry* find(const Orvex::Value&);

    void reportPicture(const Orvex::RefPtr<Orvex::Image>&, const Orvex::Dictionary* metadata);

    std::list<CacheEntry> m_cache;
    size_t m_decodeCount { 0 };
    // The value in the photo editor and its position.
    Orvex::Value m_editedValue;
    uint64_t m_editedDataIndex { 0 };
};
