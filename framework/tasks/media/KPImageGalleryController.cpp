/*
 * Keeps an ordered list of image entries, a list of selected positions in it, and a queue from
 * which one worker at a time makes thumbnails. Commands and pickers that change the list or the
 * selection end in `entriesChanged`, which brings the buttons and the table in line. Drawing a row
 * asks its entry for a thumbnail; the entry calls `takeThumbnail`, the worker posts the result
 * back, and `thumbnailMade` stores it and reloads the row. Selected positions hold only for the
 * current list, so whatever removes entries clears the selection too.
 */
#include "tasks/media/KPImageGalleryController.h"

#include "engine/KPUtilityStoryboard.h"
#include "runtime/Color.h"
#include "image/Image.h"
#include "image/ImageProperties.h"
#include "photos/PhotoLibrary.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Dictionary.h"
#include "fs/FileSystem.h"
#include "runtime/Format.h"
#include "net/URL.h"
#include "runtime/Log.h"
#include "loop/RunLoop.h"
#include "loop/Thread.h"
#include "services/KPBundleImage.h"
#include "services/KPNavigationController.h"
#include "services/KPScreenCalls.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/Pasteboard.h"
#include "ui/TableView.h"
#include "tasks/media/KPImageGalleryCell.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPViewerScreens.h"
#include <algorithm>
#include <deque>
#include <mutex>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageGalleryController)

// The thumbnail queue: the main thread appends, the worker takes from the front, both under the lock.
// Each entry goes with its value as it was asked for, so the worker never reads an entry.
struct KPImageGalleryController::ThumbnailWork {
    struct Pending {
        RefPtr<KPImageGalleryEntry> entry;
        Value value;
    };
    // Guards `queue`, `closed` and `willMake`, but not `worker`.
    std::mutex lock;
    std::deque<Pending> queue;
    // Set once, by the destructor: the worker then leaves its loop and `takeThumbnail` accepts
    // nothing more.
    bool closed { false };
    std::function<void(const Value&)> willMake;
    // Main thread only: the worker that emptied the queue last is joined before the next starts.
    std::unique_ptr<Thread> worker;
};

KPImageGalleryController::KPImageGalleryController()
    : m_thumbnails(std::make_unique<ThumbnailWork>())
{
}

KPImageGalleryController::~KPImageGalleryController()
{
    {
        // The lock must be given up before the join below: the worker needs it to see `closed`,
        // and joining while holding it would deadlock.
        std::lock_guard lock(m_thumbnails->lock);
        m_thumbnails->closed = true;
        m_thumbnails->queue.clear();
    }
    // Waits at most for the thumbnail in hand. The worker holds a plain reference to
    // `ThumbnailWork`, so it must have ended before the members are destroyed.
    m_thumbnails->worker.reset();
}

RefPtr<KPImageGalleryController> KPImageGalleryController::imageGalleryController()
{
    return KPUtilityStoryboard::instantiate<KPImageGalleryController>();
}

bool KPImageGalleryController::presentForParent(const RefPtr<ViewController>& parent, bool animated)
{
    return KPNavigationController::presentViewController(RefPtr<ViewController>(this), parent, animated);
}

RefPtr<Array> KPImageGalleryController::images() const
{
    auto list = Array::create();
    for (const auto& entry : m_entries) {
        // Only a bare image is wrapped, which lets its metadata travel with it; a link, text or an
        // existing holder goes out as it is.
        if (auto* image = entry->value().as<Image>()) {
            auto holder = KPImageValueHolder::holderWithImage(RefPtr<Image>(image), 0);
            if (entry->metadata())
                holder->setMetadata(entry->metadata());
            list->append(Value(holder));
        } else {
            list->append(entry->value());
        }
    }
    return list;
}

void KPImageGalleryController::setImages(const Array& values)
{
    // Replaced entries may still be in the thumbnail queue; their results arrive later, match no
    // index and change no row.
    m_entries.clear();
    m_selected.clear();
    for (const Value& value : values.items())
        m_entries.push_back(newEntry(value));
    entriesChanged();
}

RefPtr<Array> KPImageGalleryController::selectedImages() const
{
    auto list = Array::create();
    // Follows the order of the taps: tapping item 2 and then item 0 gives the values of 2, 0.
    for (size_t index : m_selected)
        list->append(m_entries[index]->value());
    return list;
}

void KPImageGalleryController::setComposeMode(bool composeMode)
{
    m_composeMode = composeMode;
    updateModeButtons();
    // Runs even when the mode stays the same, so pressing Select again in select mode also drops
    // the selection.
    clearSelection();
}

void KPImageGalleryController::updateModeButtons()
{
    // The button of the mode in force stands out.
    if (m_composeButton)
        m_composeButton->setStyle(m_composeMode ? BarButtonItem::Style::Done : BarButtonItem::Style::Plain);
    if (m_selectButton)
        m_selectButton->setStyle(m_composeMode ? BarButtonItem::Style::Plain : BarButtonItem::Style::Done);
}

void KPImageGalleryController::showPhotoMenu()
{
    auto sheet = AlertController::create(String(), String(), AlertController::Style::ActionSheet);
    // The actions hold the gallery weakly, so an open sheet doesn't keep it alive and a command
    // chosen after it is gone does nothing.
    WeakPtr<KPImageGalleryController> weak { RefPtr<KPImageGalleryController>(this) };
    auto command = [&](const char* title, void (KPImageGalleryController::*method)()) {
        sheet->addAction(AlertAction::create(title, AlertAction::Style::Default, [weak, method](AlertAction&) {
            if (auto self = weak.strongRef())
                (self.get()->*method)();
        }));
    };
    command("Choose from Photos", &KPImageGalleryController::choosePhotos);
    command("Paste", &KPImageGalleryController::paste);
    command("Select All", &KPImageGalleryController::selectAll);
    command("Select None", &KPImageGalleryController::clearSelection);
    command("Invert Selection", &KPImageGalleryController::invertSelection);
    command("Clear", &KPImageGalleryController::deleteAll);
    sheet->addAction(AlertAction::create("Cancel", AlertAction::Style::Cancel));
    presentViewController(sheet, true);
}

void KPImageGalleryController::setMandatory(bool mandatory)
{
    m_mandatory = mandatory;
    // Done depends on this flag as well as on the entries, so the buttons are refreshed here too.
    entriesChanged();
}

bool KPImageGalleryController::isDoneEnabled() const
{
    // A mandatory gallery needs at least one entry; otherwise Done with an empty list is a valid
    // answer.
    return !m_mandatory || !m_entries.empty();
}

void KPImageGalleryController::tapItem(size_t index)
{
    if (index >= m_entries.size())
        return;
    if (m_composeMode) {
        composeImage(index);
        return;
    }
    // `m_selected` is kept in tap order, so it is searched linearly. With [2, 0] selected, tapping
    // 2 leaves [0], and tapping 2 again gives [0, 2].
    auto position = std::find(m_selected.begin(), m_selected.end(), index);
    if (position == m_selected.end())
        m_selected.push_back(index);
    else
        m_selected.erase(position);
    entriesChanged();
}

std::optional<size_t> KPImageGalleryController::indexOfEntry(const KPImageGalleryEntry& entry) const
{
    // Compares identity, not value: two entries holding the same link remain different entries.
    auto position = std::ranges::find_if(m_entries, [&](const auto& each) { return each.get() == &entry; });
    if (position == m_entries.end())
        return std::nullopt;
    return size_t(position - m_entries.begin());
}

std::optional<size_t> KPImageGalleryController::composedIndex() const
{
    // Looked up on each call because the entry is remembered rather than its position; gives
    // nothing once the entry has left the list.
    return m_composedEntry ? indexOfEntry(*m_composedEntry) : std::nullopt;
}

void KPImageGalleryController::composeImage(size_t index)
{
    // `index` must be in range; `tapItem` has checked it.
    RefPtr<KPImageGalleryEntry> entry = m_entries[index];
    // `currentThumbnail` is used so that a tap doesn't itself queue a thumbnail. The second test
    // allows one editor at a time.
    if (!entry->currentThumbnail() || m_photoEditor)
        return;
    // The error image is a thumbnail too, but its value has nothing to edit.
    RefPtr<Image> image = UIImageExtended::imageWithValue(entry->value());
    if (!image)
        return;
    auto editor = KPPhotoEditorViewController::create(image, this);
    // The editor and its entry are recorded only once it is shown, so a failed presentation leaves
    // the next tap free to try again.
    if (!KPNavigationController::presentViewController(editor, RefPtr<ViewController>(this), true))
        return;
    m_composedEntry = entry;
    m_photoEditor = editor;
}

void KPImageGalleryController::photoEditorDidFinish(KPPhotoEditorViewController& editor, const RefPtr<Image>& edited)
{
    // The strong reference keeps the gallery alive until the closing is over. `m_photoEditor`
    // stays set until then, so a tap meanwhile can't open a second editor.
    KPViewerScreens::close(editor, [self = RefPtr(this), edited] {
        self->m_photoEditor = nullptr;
        self->finishEditing(edited);
    });
}

void KPImageGalleryController::photoEditorDidCancel(KPPhotoEditorViewController& editor)
{
    KPViewerScreens::close(editor, [self = RefPtr(this)] {
        self->m_photoEditor = nullptr;
        // Forgets the entry without touching its value or thumbnail.
        self->m_composedEntry = nullptr;
    });
}

void KPImageGalleryController::finishEditing(const RefPtr<Image>& edited)
{
    // Taking the entry out clears the member, so one edit is applied once. The edit is dropped if
    // there is no image or the entry was removed meanwhile.
    RefPtr<KPImageGalleryEntry> entry = std::exchange(m_composedEntry, nullptr);
    auto index = entry ? indexOfEntry(*entry) : std::nullopt;
    if (!edited || !index)
        return;
    setEntryValue(*index, Value(edited));
    // Must come before the reload, which reads the thumbnail again. A worker result that arrives
    // later doesn't replace it, since `thumbnailMade` leaves an existing thumbnail alone.
    entry->setThumbnail(edited);
    if (isViewLoaded())
        tableView().reloadRowsAtIndexPaths({ IndexPath { 0, *index } });
}

void KPImageGalleryController::setEntryValue(size_t index, const Value& value)
{
    if (index >= m_entries.size())
        return;
    // Changes only the value, and at times the metadata; the caller has to set a matching
    // thumbnail and reload the row, as `finishEditing` does.
    KPImageGalleryEntry& entry = *m_entries[index];
    if (entry.value() == value)
        return;
    // A path keeps its file's metadata for the image that replaces it.
    if (entry.value().isString() && value.as<Image>() && !entry.metadata()) {
        // Has to happen while the entry still holds the path. If the file can't be read, the image
        // replaces the path without metadata.
        if (auto bytes = FileSystem::readFile(entry.value().string()))
            entry.setMetadata(ImageProperties::read(bytes->span()));
    }
    entry.setValue(value);
}

void KPImageGalleryController::choosePhotos()
{
    if (m_photoPicker)
        return;
    auto picker = KPPhotoPickerController::newInstance();
    picker->setUp(0, 1, String(), "Choose from Photos");
    // Set before presenting, and withdrawn below if the picker could not be shown; `m_photoPicker`
    // then stays null and the command can be tried again.
    picker->setDelegate(this);
    if (KPNavigationController::presentViewController(picker, RefPtr<ViewController>(this), true))
        m_photoPicker = picker;
    else
        picker->setDelegate(nullptr);
}

void KPImageGalleryController::photoPickerFinished(KPPhotoPickerController&, const std::vector<RefPtr<PhotoAsset>>& picked)
{
    m_photoPicker = nullptr;
    // Collected first and added together, so the table reloads once however many photos were
    // picked.
    std::vector<RefPtr<KPImageGalleryEntry>> added;
    for (const auto& asset : picked) {
        // The asset's image and metadata are read anew; when that lookup fails the pick is still kept,
        // as the library holder the picker gave.
        auto holder = KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), asset->burstIdentifier(),
            double(asset->pixelWidth()), double(asset->pixelHeight()), asset->uniformTypeIdentifier(), -1);
        RefPtr<Image> image = holder ? UIImageExtended::imageWithValue(Value(holder)) : nullptr;
        if (image) {
            RefPtr<Dictionary> metadata = holder->metadata();
            // The image serves as its own thumbnail, so this entry never goes through the queue.
            // The mutable copy gives the entry a dictionary of its own.
            added.push_back(newEntry(Value(image), image, metadata ? metadata->mutableCopy() : nullptr));
        } else {
            Log::write("Gallery: the picked photo %@ could not be read; kept as picked", { Value(asset->localIdentifier()) });
            // Without even a holder, the asset's identifier string becomes the value.
            added.push_back(newEntry(holder ? Value(holder) : Value(asset->localIdentifier())));
        }
    }
    addEntries(std::move(added));
}

void KPImageGalleryController::photoPickerCancelled(KPPhotoPickerController&)
{
    m_photoPicker = nullptr;
}

void KPImageGalleryController::takePhoto()
{
    // Repeats the button's own condition, since this method can also be called directly.
    if (m_cameraPicker || !isTakePhotoEnabled())
        return;
    auto camera = KPCameraPickerController::newInstance();
    camera->setTitle("Take Photo");
    camera->setDelegate(this);
    if (KPNavigationController::presentViewController(camera, RefPtr<ViewController>(this), true))
        m_cameraPicker = camera;
    else
        camera->setDelegate(nullptr);
}

bool KPImageGalleryController::isTakePhotoEnabled() const
{
    // False until the first `viewWillAppear`, which creates the button.
    return m_takePhotoButton && m_takePhotoButton->isEnabled();
}

void KPImageGalleryController::cameraPickerFinished(KPCameraPickerController&, const RefPtr<Image>& picture, const RefPtr<Dictionary>& metadata)
{
    m_cameraPicker = nullptr;
    // As with a picked photo, the picture is its own thumbnail and nothing is queued.
    addEntries({ newEntry(Value(picture), picture, metadata ? metadata->mutableCopy() : nullptr) });
}

void KPImageGalleryController::cameraPickerCancelled(KPCameraPickerController&)
{
    m_cameraPicker = nullptr;
}

void KPImageGalleryController::paste()
{
    auto pasteboard = Pasteboard::generalPasteboard();
    std::vector<RefPtr<KPImageGalleryEntry>> added;
    // The kinds are tried in turn and the first that yields anything wins: with one link and two
    // strings on the clipboard, only the link is added. Entries made here have no thumbnail and
    // ask for one when their row is drawn.
    for (const auto& image : pasteboard->images())
        added.push_back(newEntry(Value(image)));
    if (added.empty()) {
        for (const auto& url : pasteboard->urls())
            added.push_back(newEntry(Value(url)));
    }
    if (added.empty()) {
        for (const auto& text : pasteboard->strings())
            added.push_back(newEntry(Value(text)));
    }
    addEntries(std::move(added));
}

void KPImageGalleryController::selectAll()
{
    // Any earlier tap order is lost; the selection becomes 0, 1, 2 and so on.
    m_selected.clear();
    for (size_t index = 0; index < m_entries.size(); ++index)
        m_selected.push_back(index);
    entriesChanged();
}

void KPImageGalleryController::clearSelection()
{
    m_selected.clear();
    entriesChanged();
}

void KPImageGalleryController::invertSelection()
{
    // Built apart because the loop still tests against the old selection. Of four entries with [3,
    // 1] selected, the result is [0, 2], in list order.
    std::vector<size_t> inverted;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        if (std::find(m_selected.begin(), m_selected.end(), index) == m_selected.end())
            inverted.push_back(index);
    }
    m_selected = std::move(inverted);
    entriesChanged();
}

void KPImageGalleryController::deleteAll()
{
    m_entries.clear();
    m_selected.clear();
    entriesChanged();
}

void KPImageGalleryController::deleteSelected()
{
    if (m_selected.empty())
        return;
    std::vector<size_t> doomed = m_selected;
    // Erasing from the highest index down keeps the remaining ones valid. With A, B, C, D and [0,
    // 2] selected, C goes first and then A, leaving B, D; in rising order, index 2 would be D by
    // the second step.
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    for (size_t index : doomed)
        m_entries.erase(m_entries.begin() + ptrdiff_t(index));
    m_selected.clear();
    entriesChanged();
}

RefPtr<KPImageGalleryEntry> KPImageGalleryController::newEntry(Value value, RefPtr<Image> thumbnail, RefPtr<Dictionary> metadata)
{
    // The entry keeps only a weak reference to the gallery, so the two don't hold each other
    // alive.
    return KPImageGalleryEntry::entryWithController(this, std::move(value), std::move(thumbnail), std::move(metadata));
}

void KPImageGalleryController::addEntries(std::vector<RefPtr<KPImageGalleryEntry>> added)
{
    if (added.empty())
        return;
    // Appending at the end leaves the selected positions valid, so the selection survives an
    // addition.
    for (auto& entry : added)
        m_entries.push_back(std::move(entry));
    entriesChanged();
}

void KPImageGalleryController::entriesChanged()
{
    // The buttons exist only from the first `viewWillAppear`, and the table may not be loaded yet;
    // the checks let the list be filled before the gallery is shown.
    if (m_doneButton)
        m_doneButton->setEnabled(isDoneEnabled());
    if (m_deleteButton)
        m_deleteButton->setEnabled(isDeleteEnabled());
    if (isViewLoaded())
        tableView().reloadData();
}

void KPImageGalleryController::doDone()
{
    // Checked again because a caller can get here without the button.
    if (isDoneEnabled())
        finish(true);
}

void KPImageGalleryController::doCancel()
{
    finish(false);
}

void KPImageGalleryController::finish(bool done)
{
    if (m_finished)
        return;
    // Set before closing starts, so a second Done or Cancel during the closing is ignored.
    m_finished = true;
    // The values are gathered before the screen closes. Null stands for Cancel, while an empty
    // array still counts as Done.
    RefPtr<Array> chosen = done ? images() : nullptr;
    KPViewerScreens::close(*this, [self = RefPtr(this), chosen] {
        if (auto* delegate = self->m_delegate.get()) {
            if (chosen)
                delegate->imageGalleryControllerDidFinishImageChoosing(*self, chosen);
            else
                delegate->imageGalleryControllerCancelled(*self);
        }
        // The gallery lets go of its delegate after the one report.
        self->m_delegate.set(nullptr);
    });
}

void KPImageGalleryController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // `cellForRowAtIndexPath` casts dequeued cells to `KPImageGalleryCell` unchecked, so this
    // identifier must go on producing that class.
    tableView().registerCell(cellIdentifier, [] { return make<KPImageGalleryCell>(String(cellIdentifier)); });
    tableView().setRowHeight(KPImageGalleryCell::rowHeight);
    tableView().setAllowsMultipleSelection(true);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPImageGalleryController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // The bar buttons are made anew at each appearance, replacing the earlier ones.
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPImageGalleryController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancel);
    m_doneButton = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, KPScreenCalls::senderAction(*this, &KPImageGalleryController::doDone));
    m_doneButton->setAccessibilityIdentifier("done");
    navigationItem().setRightBarButtonItem(m_doneButton);
    auto item = [this](const char* title, const char* identifier, void (KPImageGalleryController::*method)()) {
        auto button = BarButtonItem::withTitle(title, BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, method));
        button->setAccessibilityIdentifier(identifier);
        return button;
    };
    auto photoMenu = item("Photos", "photoMenu", &KPImageGalleryController::showPhotoMenu);
    m_takePhotoButton = item("Camera", "takePhoto", &KPImageGalleryController::takePhoto);
    // Asked again each time the gallery appears.
    m_takePhotoButton->setEnabled(KPCameraPickerController::isCameraAvailable());
    m_composeButton = item("Edit", "compose", &KPImageGalleryController::turnComposeMode);
    m_selectButton = item("Select", "select", &KPImageGalleryController::turnSelectMode);
    m_deleteButton = item("Delete", "delete", &KPImageGalleryController::deleteSelected);
    setToolbarItems({ photoMenu, m_takePhotoButton, m_composeButton, m_selectButton, m_deleteButton });
    if (auto navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
    // New buttons start plain, so the mode, Done and Delete states are applied once all of them
    // exist.
    updateModeButtons();
    entriesChanged();
}

RefPtr<TableViewCell> KPImageGalleryController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> reused = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    auto* cell = static_cast<KPImageGalleryCell*>(reused.get());
    KPImageGalleryEntry& entry = *m_entries.at(path.row);
    // This read is what queues the thumbnail the first time a row is drawn; it gives null until
    // the result is in.
    RefPtr<Image> thumbnail = entry.thumbnail();
    // The error image is recognised by being the one cached in `m_errorImage`. The null test
    // matters: before any failure both are null and would compare equal.
    cell->setThumbnail(thumbnail, thumbnail && thumbnail == m_errorImage);
    cell->textLabel().setText(UIImageExtended::imageNameForValue(entry.value()));
    bool selected = std::ranges::find(m_selected, size_t(path.row)) != m_selected.end();
    // Set in both cases, because a reused cell may still carry another row's checkmark.
    cell->setAccessoryType(selected ? TableViewCell::AccessoryType::Checkmark : TableViewCell::AccessoryType::None);
    return reused;
}

void KPImageGalleryController::setThumbnailWillBeMade(std::function<void(const Value&)> willMake)
{
    // The worker copies this function under the same lock, so a change applies from the next value
    // it takes.
    std::lock_guard lock(m_thumbnails->lock);
    m_thumbnails->willMake = std::move(willMake);
}

void KPImageGalleryController::takeThumbnail(const RefPtr<KPImageGalleryEntry>& entry)
{
    {
        std::lock_guard lock(m_thumbnails->lock);
        if (m_thumbnails->closed)
            return;
        // The value is copied here, on the main thread; a later `setValue` doesn't alter what the
        // worker makes.
        m_thumbnails->queue.push_back({ entry, entry->value() });
        // The worker leaves an entry in the queue until its thumbnail is made, so any other size
        // means a worker is running and will reach this one.
        if (m_thumbnails->queue.size() != 1)
            return;
    }
    // The queue was empty, so the last worker has left its loop: joining it does not wait.
    m_thumbnails->worker.reset();
    // Weak, so that the worker never owns the gallery: were it to drop the last reference, the
    // destructor would run on the worker and join its own thread.
    WeakPtr<KPImageGalleryController> gallery { RefPtr<KPImageGalleryController>(this) };
    m_thumbnails->worker = std::make_unique<Thread>("orvex.imageGallery.thumbnails", [work = m_thumbnails.get(), gallery] { makeThumbnails(*work, gallery); });
}

void KPImageGalleryController::makeThumbnails(ThumbnailWork& work, WeakPtr<KPImageGalleryController> gallery)
{
    for (;;) {
        ThumbnailWork::Pending next;
        std::function<void(const Value&)> willMake;
        {
            std::lock_guard lock(work.lock);
            if (work.closed || work.queue.empty())
                return;
            // Copied, not removed: the entry left in front tells `takeThumbnail` that a worker is
            // busy.
            next = work.queue.front();
            willMake = work.willMake;
        }
        if (willMake)
            willMake(next.value);
        // Made without the lock, so the main thread can go on queueing entries during a slow load.
        RefPtr<Image> thumbnail = thumbnailForValue(next.value);
        // Entries and the table belong to the main thread, so the result is stored there; if the
        // gallery has gone by then, it is dropped.
        RunLoop::main().post([gallery, entry = next.entry, thumbnail] {
            if (auto self = gallery.strongRef())
                self->thumbnailMade(entry, thumbnail);
        });
        std::lock_guard lock(work.lock);
        // The destructor may have emptied the queue while the lock was free, and popping an empty
        // deque is undefined.
        if (!work.queue.empty() && work.queue.front().entry == next.entry)
            work.queue.pop_front();
        // Decided under the same lock as the removal, so an entry added afterwards finds the queue
        // empty and starts a new worker.
        if (work.queue.empty())
            return;
    }
}

RefPtr<Image> KPImageGalleryController::thumbnailForValue(const Value& value)
{
    RefPtr<Image> image = UIImageExtended::imageWithValue(value);
    // A value that is already an image is returned at its full size, without a reduced copy.
    if (!image || value.as<Image>() == image.get())
        return image;
    return UIImageExtended::resizeImageToFitSize(image, { KPImageGalleryCell::thumbnailSide, KPImageGalleryCell::thumbnailSide }, 2);
}

RefPtr<Image> KPImageGalleryController::errorImage()
{
    // Made once and kept, since `cellForRowAtIndexPath` tells error thumbnails by identity.
    if (!m_errorImage) {
        auto red = Color::create(1, 0, 0);
        if (RefPtr<Image> warning = KPBundleImage::named("warning"))
            m_errorImage = UIImageExtended::imageWithTintColor(*warning, *red);
        // Covers both a missing picture and a failed tint with a plain red square, 24 by 24.
        if (!m_errorImage)
            m_errorImage = UIImageExtended::imageWithColor(*red, { 24, 24 });
    }
    return m_errorImage;
}

void KPImageGalleryController::thumbnailMade(const RefPtr<KPImageGalleryEntry>& entry, RefPtr<Image> thumbnail)
{
    // An edit may have given the entry its thumbnail meanwhile.
    if (!entry->currentThumbnail())
        entry->setThumbnail(thumbnail ? thumbnail : errorImage());
    // Looked up now because rows may have moved or gone since the request.
    auto index = indexOfEntry(*entry);
    if (!index)
        return;
    if (isViewLoaded())
        tableView().reloadRowsAtIndexPaths({ IndexPath { 0, *index } });
    if (m_thumbnailItemReloaded)
        m_thumbnailItemReloaded(*index);
}
