#pragma once

#include "photos/PhotoLibrary.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include <optional>
#include <unordered_map>
#include <vector>

namespace Orvex {
class Image;
class PhotoAsset;
} // namespace Orvex
class KPPhotoPickerController;

class KPPhotoPickerControllerDelegate {
public:
    virtual ~KPPhotoPickerControllerDelegate() = default;
    // After the picker has closed: the picked assets in the order they were picked.
    virtual void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) = 0;
    virtual void photoPickerCancelled(KPPhotoPickerController&) = 0;
};

// The multi-select photo picker. It shows either the list of albums it offers (the camera roll, then
// panoramas, videos, bursts and screenshots, each with its count and newest picture) or the photos (or
// videos) of one album, newest first, each row with its picture. A tap on an album opens it; "Albums"
// goes back to the list. A tap on a photo picks or unpicks it, up to the limit, whichever album it is
// in; with a limit of 1 a tap picks and closes. Done and Cancel close it.
class KPPhotoPickerController final : public Orvex::TableViewController,
                                      public Orvex::TableViewDataSource,
                                      public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPPhotoPickerController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "photoPickerController";
    static constexpr const char* cellIdentifier = "photoPickerCell";
    static Orvex::RefPtr<KPPhotoPickerController> newInstance();
    // The side, in points, of the pictures in the rows.
    static constexpr double thumbnailSide = 40;

    KPPhotoPickerController();
    ~KPPhotoPickerController() override;

    // Opens the album whose title equals this one exactly, else the camera roll.
    void setUp(int64_t mediaType, size_t maximumCount, const Orvex::String& album, const Orvex::String& prompt);
    bool allowsMultipleSelection() const { return m_maximumCount > 1; }
    size_t maximumCount() const { return m_maximumCount; }
    const Orvex::String& openedAlbum() const { return m_openedAlbum; }
    void setDelegate(KPPhotoPickerControllerDelegate* delegate) { m_delegate.set(delegate); }

    // The albums the list offers, and how many items of the picker's media type each holds.
    const std::vector<Orvex::PhotoCollection>& albums() const { return m_albums; }
    size_t itemCount(const Orvex::PhotoCollection&);
    bool isShowingAlbums() const { return m_showingAlbums; }
    void showAlbums();
    void openAlbum(const Orvex::PhotoCollection&);

    // The items of the open album, newest first, and those picked so far, in the order picked.
    const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>& assets() const { return m_assets; }
    const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>& picked() const { return m_picked; }
    // Picks the item of the open album, or unpicks it when picked; a pick beyond the limit is refused.
    void togglePick(size_t index);
    void doDone();
    void doCancel();

    // An item's picture fitted to the rows (a video's is the video file icon), made once; an album's
    // is its newest item's. Null when there is none.
    Orvex::RefPtr<Orvex::Image> thumbnail(const Orvex::PhotoAsset&);
    Orvex::RefPtr<Orvex::Image> albumThumbnail(const Orvex::PhotoCollection&);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override;
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;

private:
    std::vector<Orvex::RefPtr<Orvex::PhotoAsset>> fetchAssets(const Orvex::PhotoCollection&);
    void updateBars();
    void reload();
    void finish(bool done);

    KPStrongDelegate<KPPhotoPickerControllerDelegate> m_delegate;
    int64_t m_mediaType { 0 };
    Orvex::String m_prompt;
    std::vector<Orvex::PhotoCollection> m_albums;
    std::optional<Orvex::PhotoCollection> m_album;
    bool m_showingAlbums { false };
    std::vector<Orvex::RefPtr<Orvex::PhotoAsset>> m_assets;
    std::vector<Orvex::RefPtr<Orvex::PhotoAsset>> m_picked;
    std::unordered_map<Orvex::String, Orvex::RefPtr<Orvex::Image>> m_thumbnails;
    size_t m_maximumCount { 1 };
    Orvex::String m_openedAlbum;
    bool m_finished { false };
};
