#include "tasks/media/KPImageGalleryController.h"

#include "engine/KPUtilityStoryboard.h"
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
#include "services/KPNavigationController.h"
#include "services/KPScreenCalls.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/Pasteboard.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPViewerScreens.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPImageGalleryController)

KPImageGalleryController::KPImageGalleryController() = default;
KPImageGalleryController::~KPImageGalleryController() = default;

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
        if (auto* image = entry.value.as<Image>()) {
            auto holder = KPImageValueHolder::holderWithImage(RefPtr<Image>(image), 0);
            if (entry.metadata)
                holder->setMetadata(entry.metadata);
            list->append(Value(holder));
        } else {
            list->append(entry.value);
        }
    }
    return list;
}

void KPImageGalleryController::setImages(const Array& values)
{
    m_entries.clear();
    m_selected.clear();
    for (const Value& value : values.items())
        m_entries.push_back({ value, nullptr });
    entriesChanged();
}

RefPtr<Array> KPImageGalleryController::selectedImages() const
{
    auto list = Array::create();
    for (size_t index : m_selected)
        list->append(m_entries[index].value);
    return list;
}

void KPImageGalleryController::setComposeMode(bool composeMode)
{
    m_composeMode = composeMode;
    clearSelection();
}

void KPImageGalleryController::setMandatory(bool mandatory)
{
    m_mandatory = mandatory;
    entriesChanged();
}

bool KPImageGalleryController::isDoneEnabled() const
{
    return !m_mandatory || !m_entries.empty();
}

void KPImageGalleryController::tapItem(size_t index)
{
    if (index >= m_entries.size())
        return;
    if (m_composeMode) {
        // The photo editor reads the entry's image; a value that gives none has nothing to edit.
        if (UIImageExtended::imageWithValue(m_entries[index].value))
            m_composedIndex = index;
        return;
    }
    auto position = std::find(m_selected.begin(), m_selected.end(), index);
    if (position == m_selected.end())
        m_selected.push_back(index);
    else
        m_selected.erase(position);
    entriesChanged();
}

void KPImageGalleryController::finishEditing(const RefPtr<Image>& edited)
{
    auto index = m_composedIndex;
    m_composedIndex.reset();
    if (edited && index && *index < m_entries.size()) {
        setEntryValue(*index, Value(edited));
        if (isViewLoaded())
            tableView().reloadData();
    }
}

void KPImageGalleryController::setEntryValue(size_t index, const Value& value)
{
    if (index >= m_entries.size())
        return;
    KPImageGalleryEntry& entry = m_entries[index];
    if (entry.value == value)
        return;
    // A path keeps its file's metadata for the image that replaces it.
    if (entry.value.isString() && value.as<Image>() && !entry.metadata) {
        if (auto bytes = FileSystem::readFile(entry.value.string()))
            entry.metadata = ImageProperties::read(bytes->span());
    }
    entry.value = value;
}

void KPImageGalleryController::choosePhotos()
{
    if (m_photoPicker)
        return;
    auto picker = KPPhotoPickerController::newInstance();
    picker->setUp(0, 1, String(), "Choose from Photos");
    picker->setDelegate(this);
    if (KPNavigationController::presentViewController(picker, RefPtr<ViewController>(this), true))
        m_photoPicker = picker;
    else
        picker->setDelegate(nullptr);
}

void KPImageGalleryController::photoPickerFinished(KPPhotoPickerController&, const std::vector<RefPtr<PhotoAsset>>& picked)
{
    m_photoPicker = nullptr;
    std::vector<KPImageGalleryEntry> added;
    for (const auto& asset : picked) {
        // The asset's image and metadata are read anew; when that lookup fails the pick is still kept,
        // as the library holder the picker gave.
        auto holder = KPImageValueHolder::holderWithAssetUID(asset->localIdentifier(), asset->burstIdentifier(),
            double(asset->pixelWidth()), double(asset->pixelHeight()), asset->uniformTypeIdentifier(), -1);
        RefPtr<Image> image = holder ? UIImageExtended::imageWithValue(Value(holder)) : nullptr;
        if (image) {
            RefPtr<Dictionary> metadata = holder->metadata();
            added.push_back({ Value(image), metadata ? metadata->mutableCopy() : nullptr });
        } else {
            Log::write("Gallery: the picked photo %@ could not be read; kept as picked", { Value(asset->localIdentifier()) });
            added.push_back({ holder ? Value(holder) : Value(asset->localIdentifier()), nullptr });
        }
    }
    addEntries(std::move(added));
}

void KPImageGalleryController::photoPickerCancelled(KPPhotoPickerController&)
{
    m_photoPicker = nullptr;
}

void KPImageGalleryController::paste()
{
    auto pasteboard = Pasteboard::generalPasteboard();
    std::vector<KPImageGalleryEntry> added;
    for (const auto& image : pasteboard->images())
        added.push_back({ Value(image), nullptr });
    if (added.empty()) {
        for (const auto& url : pasteboard->urls())
            added.push_back({ Value(url), nullptr });
    }
    if (added.empty()) {
        for (const auto& text : pasteboard->strings())
            added.push_back({ Value(text), nullptr });
    }
    addEntries(std::move(added));
}

void KPImageGalleryController::selectAll()
{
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
    m_composedIndex.reset();
    entriesChanged();
}

void KPImageGalleryController::deleteSelected()
{
    if (m_selected.empty())
        return;
    std::vector<size_t> doomed = m_selected;
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    for (size_t index : doomed)
        m_entries.erase(m_entries.begin() + ptrdiff_t(index));
    m_selected.clear();
    m_composedIndex.reset();
    entriesChanged();
}

void KPImageGalleryController::addEntries(std::vector<KPImageGalleryEntry> added)
{
    if (added.empty())
        return;
    for (auto& entry : added)
        m_entries.push_back(std::move(entry));
    entriesChanged();
}

void KPImageGalleryController::entriesChanged()
{
    if (m_doneButton)
        m_doneButton->setEnabled(isDoneEnabled());
    if (m_deleteButton)
        m_deleteButton->setEnabled(isDeleteEnabled());
    if (isViewLoaded())
        tableView().reloadData();
}

void KPImageGalleryController::doDone()
{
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
    m_finished = true;
    RefPtr<Array> chosen = done ? images() : nullptr;
    KPViewerScreens::close(*this, [self = RefPtr(this), chosen] {
        if (auto* delegate = self->m_delegate.get()) {
            if (chosen)
                delegate->imageGalleryControllerDidFinishImageChoosing(*self, chosen);
            else
                delegate->imageGalleryControllerCancelled(*self);
        }
        self->m_delegate.set(nullptr);
    });
}

void KPImageGalleryController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Subtitle, String(cellIdentifier)); });
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPImageGalleryController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPImageGalleryController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancel);
    m_doneButton = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, KPScreenCalls::senderAction(*this, &KPImageGalleryController::doDone));
    m_doneButton->setAccessibilityIdentifier("done");
    navigationItem().setRightBarButtonItem(m_doneButton);
    entriesChanged();
}

RefPtr<TableViewCell> KPImageGalleryController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    const KPImageGalleryEntry& entry = m_entries.at(path.row);
    RefPtr<Image> image = UIImageExtended::imageWithValue(entry.value);
    cell->textLabel().setText(image ? format("%@ × %@", { Value(int64_t(image->pixelWidth())), Value(int64_t(image->pixelHeight())) }) : String("No image"));
    bool selected = std::find(m_selected.begin(), m_selected.end(), size_t(path.row)) != m_selected.end();
    cell->detailTextLabel().setText(selected ? String("Selected") : String());
    return cell;
}
