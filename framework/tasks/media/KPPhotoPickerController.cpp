#include "tasks/media/KPPhotoPickerController.h"

#include "engine/KPUtilityStoryboard.h"
#include "photos/PhotoLibrary.h"
#include "runtime/ClassBuilder.h"
#include "services/KPScreenCalls.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "viewers/KPViewerScreens.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPhotoPickerController)

KPPhotoPickerController::KPPhotoPickerController() = default;
KPPhotoPickerController::~KPPhotoPickerController() = default;

RefPtr<KPPhotoPickerController> KPPhotoPickerController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPPhotoPickerController>();
}

void KPPhotoPickerController::setUp(int64_t mediaType, size_t maximumCount, const String& album, const String& prompt)
{
    m_maximumCount = std::max<size_t>(maximumCount, 1);
    setTitle(prompt);
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    std::optional<PhotoCollection> collection;
    if (!album.isEmpty()) {
        for (auto& candidate : library.fetchAlbums()) {
            if (candidate.title == album) {
                collection = candidate;
                break;
            }
        }
    }
    if (collection)
        m_openedAlbum = collection->title;
    else
        collection = KPTask_ChooseMedia::getAssetCollection(String());
    m_assets.clear();
    m_picked.clear();
    if (!collection)
        return;
    PhotoFetchOptions options;
    options.ascending = false;
    options.mediaType = mediaType == 0 ? PhotoAsset::Image : PhotoAsset::Video;
    m_assets = library.fetchAssetsInAlbum(*collection, options);
}

void KPPhotoPickerController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    tableView().registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Subtitle, String(cellIdentifier)); });
    tableView().setAllowsMultipleSelection(true);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPPhotoPickerController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPPhotoPickerController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    navigationItem().setLeftBarButtonItem(cancel);
    if (allowsMultipleSelection()) {
        auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, KPScreenCalls::senderAction(*this, &KPPhotoPickerController::doDone));
        done->setAccessibilityIdentifier("done");
        navigationItem().setRightBarButtonItem(done);
    }
}

RefPtr<TableViewCell> KPPhotoPickerController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    const PhotoAsset& asset = *m_assets.at(path.row);
    cell->textLabel().setText(asset.originalFileName().isEmpty() ? asset.localIdentifier() : asset.originalFileName());
    auto position = std::find(m_picked.begin(), m_picked.end(), size_t(path.row));
    cell->detailTextLabel().setText(position == m_picked.end() ? String() : String::number(int64_t(position - m_picked.begin() + 1)));
    return cell;
}

void KPPhotoPickerController::togglePick(size_t index)
{
    if (index >= m_assets.size() || m_finished)
        return;
    auto position = std::find(m_picked.begin(), m_picked.end(), index);
    if (position != m_picked.end()) {
        m_picked.erase(position);
    } else if (m_picked.size() < m_maximumCount) {
        m_picked.push_back(index);
    } else if (!allowsMultipleSelection()) {
        m_picked = { index };
    }
    if (isViewLoaded())
        tableView().reloadData();
    if (!allowsMultipleSelection() && !m_picked.empty())
        finish(true);
}

void KPPhotoPickerController::doDone()
{
    finish(true);
}

void KPPhotoPickerController::doCancel()
{
    finish(false);
}

void KPPhotoPickerController::finish(bool done)
{
    if (m_finished)
        return;
    m_finished = true;
    std::vector<RefPtr<PhotoAsset>> picked;
    for (size_t index : m_picked)
        picked.push_back(m_assets[index]);
    KPViewerScreens::close(*this, [self = RefPtr(this), done, picked] {
        if (auto* delegate = self->m_delegate.get()) {
            if (done)
                delegate->photoPickerFinished(*self, picked);
            else
                delegate->photoPickerCancelled(*self);
        }
        self->m_delegate.set(nullptr);
    });
}
