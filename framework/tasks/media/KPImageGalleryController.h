#pragma once

#include "tasks/media/KPCameraPickerController.h"
#include "tasks/media/KPImageGalleryEntry.h"
#include "tasks/media/KPPhotoEditorViewController.h"
#include "tasks/media/KPPhotoPickerController.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace Orvex {
class Array;
class BarButtonItem;
class Dictionary;
class Image;
} // namespace Orvex
class KPImageGalleryController;

class KPImageGalleryControllerDelegate {
public:
    virtual ~KPImageGalleryControllerDelegate() = default;
    // After the gallery has closed with Done: one value per entry (see `images`).
    virtual void imageGalleryControllerDidFinishImageChoosing(KPImageGalleryController&, const Orvex::RefPtr<Orvex::Array>& images) = 0;
    virtual void imageGalleryControllerCancelled(KPImageGalleryController&) = 0;
};

// The image gallery: a working set of images that the person adds to from the library, the camera or
// the clipboard, selects, deletes and, in compose mode, edits with the photo editor, then hands back with
// Done. Thumbnails are made when a row first shows its entry, one after another on a worker thread of
// the gallery's own; everything else runs on the main thread.
class KPImageGalleryController final : public Orvex::TableViewController,
                                       public Orvex::TableViewDataSource,
                                       public Orvex::TableViewDelegate,
                                       public KPPhotoPickerControllerDelegate,
                                       public KPCameraPickerControllerDelegate,
                                       public KPPhotoEditorViewControllerDelegate {
    ORVEX_OBJECT(KPImageGalleryController, Orvex::TableViewController)
public:
    static constexpr const char* screenIdentifier = "imageGalleryController";
    static constexpr const char* cellIdentifier = "imageGalleryCell";
    // The "imageGalleryController" screen of the "Utility" storyboard.
    static Orvex::RefPtr<KPImageGalleryController> imageGalleryController();

    KPImageGalleryController();
    ~KPImageGalleryController() override;

    // Shown in a new navigation controller from the parent, else from the host's root.
    bool presentForParent(const Orvex::RefPtr<Orvex::ViewController>& parent, bool animated);

    // One value per entry, in order: an image becomes a JPEG image holder with the entry's metadata;
    // anything else is given unchanged.
    Orvex::RefPtr<Orvex::Array> images() const;
    void setImages(const Orvex::Array&);
    // The values of the selected entries, unchanged, in the order they were selected.
    Orvex::RefPtr<Orvex::Array> selectedImages() const;
    const std::vector<Orvex::RefPtr<KPImageGalleryEntry>>& entries() const { return m_entries; }

    bool composeMode() const { return m_composeMode; }
    // Clears the selection.
    void setComposeMode(bool);
    void turnComposeMode() { setComposeMode(true); }
    void turnSelectMode() { setComposeMode(false); }
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool);
    void setDelegate(KPImageGalleryControllerDelegate* delegate) { m_delegate.set(delegate); }

    bool isDoneEnabled() const;
    bool isDeleteEnabled() const { return !m_selected.empty(); }
    const std::vector<size_t>& selectedIndexes() const { return m_selected; }

    // A tap on an item: selects or deselects it, or in compose mode opens the photo editor on it once it
    // has a thumbnail.
    void tapItem(size_t index);
    // The index of the entry being edited, while the editor is open.
    std::optional<size_t> composedIndex() const;
    Orvex::RefPtr<KPPhotoEditorViewController> photoEditor() const { return m_photoEditor; }
    // The edited image becomes the composed entry's value (see `setEntryValue`) and its thumbnail.
    void finishEditing(const Orvex::RefPtr<Orvex::Image>& edited);
    // A value given to an entry. An image given to an entry that holds a file path replaces the path
    // (keeping its metadata): the file is the person's input and is never written over.
    void setEntryValue(size_t index, const Orvex::Value&);

    // The photo menu: an action sheet of the actions below.
    void showPhotoMenu();
    void choosePhotos();
    void paste();
    void selectAll();
    void clearSelection();
    void invertSelection();
    void deleteAll();
    void deleteSelected();
    // The picker that "Choose from Photos" opened, while it is open.
    Orvex::RefPtr<KPPhotoPickerController> photoPicker() const { return m_photoPicker; }
    // The camera screen (rear camera); its picture becomes an entry. The button is on only while the
    // process has a camera, as of the gallery's last appearance.
    void takePhoto();
    bool isTakePhotoEnabled() const;
    Orvex::RefPtr<KPCameraPickerController> cameraPicker() const { return m_cameraPicker; }

    void doDone();
    void doCancel();

    // Appends the entry to the thumbnail queue; the first entry of an empty queue starts the worker.
    void takeThumbnail(const Orvex::RefPtr<KPImageGalleryEntry>&);
    // A thumbnail of the value: an image is its own, others are reduced for 75 × 75 points at scale 2;
    // null when the value gives no image. Any thread.
    static Orvex::RefPtr<Orvex::Image> thumbnailForValue(const Orvex::Value&);
    // The thumbnail of values that give no image: the "warning" picture tinted red.
    Orvex::RefPtr<Orvex::Image> errorImage();
    // Seams for tests: the first runs on the worker with each value before its thumbnail is made; the
    // second on the main thread for each item reloaded with its new thumbnail.
    void setThumbnailWillBeMade(std::function<void(const Orvex::Value&)>);
    void setThumbnailItemReloaded(std::function<void(size_t)> reloaded) { m_thumbnailItemReloaded = std::move(reloaded); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_entries.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    // The gallery keeps the selection itself (checkmarks), so the table never selects a row.
    std::optional<Orvex::IndexPath> willSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath path) override
    {
        tapItem(path.row);
        return std::nullopt;
    }

    void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) override;
    void photoPickerCancelled(KPPhotoPickerController&) override;
    void cameraPickerFinished(KPCameraPickerController&, const Orvex::RefPtr<Orvex::Image>&, const Orvex::RefPtr<Orvex::Dictionary>& metadata) override;
    void cameraPickerCancelled(KPCameraPickerController&) override;
    void photoEditorDidFinish(KPPhotoEditorViewController&, const Orvex::RefPtr<Orvex::Image>& edited) override;
    void photoEditorDidCancel(KPPhotoEditorViewController&) override;

private:
    struct ThumbnailWork;
    static void makeThumbnails(ThumbnailWork&, Orvex::WeakPtr<KPImageGalleryController>);
    void thumbnailMade(const Orvex::RefPtr<KPImageGalleryEntry>&, Orvex::RefPtr<Orvex::Image>);
    void composeImage(size_t index);
    std::optional<size_t> indexOfEntry(const KPImageGalleryEntry&) const;
    Orvex::RefPtr<KPImageGalleryEntry> newEntry(Orvex::Value, Orvex::RefPtr<Orvex::Image> thumbnail = nullptr, Orvex::RefPtr<Orvex::Dictionary> metadata = nullptr);
    void addEntries(std::vector<Orvex::RefPtr<KPImageGalleryEntry>>);
    void entriesChanged();
    void finish(bool done);
    void updateModeButtons();

    std::vector<Orvex::RefPtr<KPImageGalleryEntry>> m_entries;
    std::vector<size_t> m_selected;
    bool m_composeMode { false };
    bool m_mandatory { false };
    bool m_finished { false };
    Orvex::RefPtr<KPImageGalleryEntry> m_composedEntry;
    Orvex::RefPtr<KPPhotoEditorViewController> m_photoEditor;
    Orvex::RefPtr<Orvex::Image> m_errorImage;
    std::unique_ptr<ThumbnailWork> m_thumbnails;
    std::function<void(size_t)> m_thumbnailItemReloaded;
    KPStrongDelegate<KPImageGalleryControllerDelegate> m_delegate;
    Orvex::RefPtr<KPPhotoPickerController> m_photoPicker;
    Orvex::RefPtr<KPCameraPickerController> m_cameraPicker;
    Orvex::RefPtr<Orvex::BarButtonItem> m_takePhotoButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_doneButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_deleteButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_composeButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_selectButton;
};
