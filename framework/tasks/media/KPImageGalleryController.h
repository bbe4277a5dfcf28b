#pragma once

#include "tasks/media/KPPhotoPickerController.h"
#include "ui/TableViewController.h"
#include "ui/TableViewDataSource.h"
#include "ui/TableViewDelegate.h"
#include "viewers/KPStrongDelegate.h"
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

// One image of the gallery: any value that can give an image (an image, an image holder, a link, a
// file path or text) with the metadata it came with.
struct KPImageGalleryEntry {
    Orvex::Value value;
    Orvex::RefPtr<Orvex::Dictionary> metadata;
};

// The image gallery: a working set of images that the person adds to from the library or the
// clipboard, selects, deletes and, in compose mode, edits, then hands back with Done. Main thread only.
class KPImageGalleryController final : public Orvex::TableViewController,
                                       public Orvex::TableViewDataSource,
                                       public Orvex::TableViewDelegate,
                                       public KPPhotoPickerControllerDelegate {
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
    const std::vector<KPImageGalleryEntry>& entries() const { return m_entries; }

    bool composeMode() const { return m_composeMode; }
    // Clears the selection.
    void setComposeMode(bool);
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool);
    void setDelegate(KPImageGalleryControllerDelegate* delegate) { m_delegate.set(delegate); }

    bool isDoneEnabled() const;
    bool isDeleteEnabled() const { return !m_selected.empty(); }
    const std::vector<size_t>& selectedIndexes() const { return m_selected; }

    // A tap on an item: selects or deselects it, or in compose mode opens it for editing.
    void tapItem(size_t index);
    // The entry being edited, while the editor is open.
    std::optional<size_t> composedIndex() const { return m_composedIndex; }
    // The editor's answer: the edited image, or null when cancelled.
    void finishEditing(const Orvex::RefPtr<Orvex::Image>& edited);
    // A value given to an entry. An image given to an entry that holds a file path replaces the path
    // (keeping its metadata): the file is the person's input and is never written over.
    void setEntryValue(size_t index, const Orvex::Value&);

    // The photo menu.
    void choosePhotos();
    void paste();
    void selectAll();
    void clearSelection();
    void invertSelection();
    void deleteAll();
    void deleteSelected();
    // The picker that "Choose from Photos" opened, while it is open.
    Orvex::RefPtr<KPPhotoPickerController> photoPicker() const { return m_photoPicker; }

    void doDone();
    void doCancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    size_t numberOfRowsInSection(Orvex::TableView&, size_t) override { return m_entries.size(); }
    Orvex::RefPtr<Orvex::TableViewCell> cellForRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath) override;
    void didSelectRowAtIndexPath(Orvex::TableView&, Orvex::IndexPath path) override { tapItem(path.row); }

    void photoPickerFinished(KPPhotoPickerController&, const std::vector<Orvex::RefPtr<Orvex::PhotoAsset>>&) override;
    void photoPickerCancelled(KPPhotoPickerController&) override;

private:
    void addEntries(std::vector<KPImageGalleryEntry>);
    void entriesChanged();
    void finish(bool done);

    std::vector<KPImageGalleryEntry> m_entries;
    std::vector<size_t> m_selected;
    bool m_composeMode { false };
    bool m_mandatory { false };
    bool m_finished { false };
    std::optional<size_t> m_composedIndex;
    KPStrongDelegate<KPImageGalleryControllerDelegate> m_delegate;
    Orvex::RefPtr<KPPhotoPickerController> m_photoPicker;
    Orvex::RefPtr<Orvex::BarButtonItem> m_doneButton;
    Orvex::RefPtr<Orvex::BarButtonItem> m_deleteButton;
};
