#pragma once

#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include <vector>

namespace Orvex {
class PhotoAsset;
}
class KPPhotoPickerController;

class KPPhotoPickerControllerDelegate {
public:
    virtual ~KPPhotoPickerControllerDelegate() = default;
    // After the picker has closed: the picked assets in the order they were picked.
    virtual void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) = 0;
    virtual void photoPickerCancelled(KPPhotoPickerController&) = 0;
};

// The multi-select photo picker: the photos (or videos) of one album of the library, newest first, one
// row each. A tap picks or unpicks a row, up to the limit; with a limit of 1 a tap picks and closes.
// Done and Cancel close it.
class KPPhotoPickerController final : public Orvex::TableViewController,
                                      public Orvex::TableViewDataSource,
                                      public Orvex::TableViewDelegate {
    ORVEX_OBJECT(KPPhotoPickerController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "photoPickerController";
    static constexpr const char* cellIdentifier = "photoPickerCell";
    static Orvex::RefPtr<KPPhotoPickerController> newInstance();

    KPPhotoPickerController();
    ~KPPhotoPickerController() override;

    // Fills the list from the album whose title equals this one exactly, else the camera roll.
    void setUp(int64_t mediaType, size_t maximumCount, const Orvex::String& album, const Orvex::String& prompt);
    bool allowsMultipleSelection() const { return m_maximumCount > 1; }
    size_t maximumCount() const { return m_maximumCount; }
    const Orvex::String& openedAlbum() const { return m_openedAlbum; }
    void setDelegate(KPPhotoPickerControllerDelegate* delegate) { m_delegate.set(delegate); }

    const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>& assets() const { return m_assets; }
    const std::vector<size_t>& picked() const { return m_picked; }
    // Picks the row, or unpicks it when picked; a pick beyond the limit is refused.
    void togglePick(size_t index);
    void doDone();
    void doCancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_assets.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath path) override { togglePick(path.row); }

private:
    void finish(bool done);

    KPStrongDelegate<KPPhotoPickerControllerDelegate> m_delegate;
    std::vector<Orvex::RefPtr<Orvex::PhotoAsset>> m_assets;
    std::vector<size_t> m_picked;
    size_t m_maximumCount { 1 };
    Orvex::String m_openedAlbum;
    bool m_finished { false };
};
