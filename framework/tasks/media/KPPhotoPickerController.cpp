/*
 * Lists albums or the assets of one album in a single table, and gathers the user's picks in the
 * order they were tapped. setUp must come first: it finds the albums and opens one, or shows the
 * list of them. m_showingAlbums decides what the rows, the title and a tap mean, so showAlbums and
 * openAlbum set it with its data before they call reload. Picks are kept apart from the rows and
 * survive a move to another album. finish closes the screen and gives the delegate the picks or a
 * cancel, once.
 */
#include "tasks/media/KPPhotoPickerController.h"

#include "engine/KPUtilityStoryboard.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "services/KPBundleImage.h"
#include "services/KPScreenCalls.h"
#include "tasks/media/KPTask_ChooseMedia.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/UIImageExtended.h"
#include "viewers/KPViewerScreens.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPhotoPickerController)

namespace {

// The smart albums the picker offers, in the order it lists them.
constexpr int64_t offeredAlbumSubtypes[] = {
    PhotoCollection::SmartAlbumUserLibrary,
    PhotoCollection::SmartAlbumPanoramas,
    PhotoCollection::SmartAlbumVideos,
    PhotoCollection::SmartAlbumBursts,
    PhotoCollection::SmartAlbumScreenshots,
};

} // namespace

KPPhotoPickerController::KPPhotoPickerController() = default;
KPPhotoPickerController::~KPPhotoPickerController() = default;

RefPtr<KPPhotoPickerController> KPPhotoPickerController::newInstance()
{
    return KPUtilityStoryboard::instantiate<KPPhotoPickerController>();
}

void KPPhotoPickerController::setUp(int64_t mediaType, size_t maximumCount, const String& album, const String& prompt)
{
    m_mediaType = mediaType;
    // A maximum of 0 is raised to 1, as otherwise no asset could be picked.
    m_maximumCount = std::max<size_t>(maximumCount, 1);
    m_prompt = prompt;
    m_picked.clear();
    m_thumbnails.clear();
    auto& library = PhotoLibrary::sharedPhotoLibrary();
    std::vector<PhotoCollection> smart = library.smartAlbums();
    m_albums.clear();
    // Walking the constant list, not the library's, fixes the order of the rows. A subtype the
    // library doesn't have is left out.
    for (int64_t subtype : offeredAlbumSubtypes) {
        auto found = std::find_if(smart.begin(), smart.end(), [&](const PhotoCollection& each) { return each.subtype == subtype; });
        if (found != smart.end())
            m_albums.push_back(*found);
    }
    std::optional<PhotoCollection> opened;
    if (!album.isEmpty()) {
        std::vector<PhotoCollection> candidates = library.fetchAlbums();
        // The smart albums go last and the search stops at the first match, so an album from
        // fetchAlbums wins over a smart album of the same title.
        candidates.insert(candidates.end(), m_albums.begin(), m_albums.end());
        for (auto& candidate : candidates) {
            if (candidate.title == album) {
                opened = candidate;
                m_openedAlbum = candidate.title;
                break;
            }
        }
    }
    // Without a match the task's own choice of album is opened, and if that gives none either, the
    // list of albums is shown.
    if (!opened)
        opened = KPTask_ChooseMedia::getAssetCollection(String());
    if (opened)
        openAlbum(*opened);
    else
        showAlbums();
}

std::vector<RefPtr<PhotoAsset>> KPPhotoPickerController::fetchAssets(const PhotoCollection& album)
{
    // The count, the album's picture and the rows all come from this one query, so they agree in
    // media type and order. Type 0 asks for images, any other value for videos.
    PhotoFetchOptions options;
    options.ascending = false;
    options.mediaType = m_mediaType == 0 ? PhotoAsset::Image : PhotoAsset::Video;
    return PhotoLibrary::sharedPhotoLibrary().fetchAssetsInAlbum(album, options);
}

size_t KPPhotoPickerController::itemCount(const PhotoCollection& album)
{
    return fetchAssets(album).size();
}

void KPPhotoPickerController::showAlbums()
{
    // The flag and the data change before reload, because the table then asks for its rows and
    // reads both. m_picked is left alone, so picks from several albums can be combined.
    m_showingAlbums = true;
    m_album.reset();
    m_assets.clear();
    reload();
}

void KPPhotoPickerController::openAlbum(const PhotoCollection& album)
{
    m_showingAlbums = false;
    m_album = album;
    m_assets = fetchAssets(album);
    reload();
}

void KPPhotoPickerController::reload()
{
    updateBars();
    // setUp may run before the view is loaded. Then only the bars are set, and the table reads the
    // data when it first appears.
    if (isViewLoaded())
        tableView().reloadData();
}

RefPtr<Image> KPPhotoPickerController::thumbnail(const PhotoAsset& asset)
{
    // Rows are asked for again at each reload, that is after each tap, so pictures are kept by
    // asset identifier until the next setUp.
    auto known = m_thumbnails.find(asset.localIdentifier());
    if (known != m_thumbnails.end())
        return known->second;
    RefPtr<Image> picture;
    // A video gets a fixed symbol, and its data is not requested at all.
    if (asset.mediaType() == PhotoAsset::Video) {
        picture = KPBundleImage::named("file-type-video");
    } else if (auto bytes = PhotoLibrary::sharedPhotoLibrary().requestImageData(asset)) {
        // Decoded no larger than the row needs.
        double scale = Screen::mainScale();
        ImageCodec::DecodeOptions options;
        // The side is in points and the decoder counts pixels, so at scale 2 it is asked for twice
        // the side. The resize below then brings the picture to the row's size.
        options.minimumPixelSize = int(thumbnailSide * scale);
        if (auto decoded = ImageCodec::decode(bytes->span(), options))
            picture = UIImageExtended::resizeImageToFit(decoded, { thumbnailSide, thumbnailSide }, scale);
    }
    // A missing picture is stored as well, so an asset that can't be decoded is not tried again at
    // each reload.
    m_thumbnails.emplace(asset.localIdentifier(), picture);
    return picture;
}

RefPtr<Image> KPPhotoPickerController::albumThumbnail(const PhotoCollection& album)
{
    auto items = fetchAssets(album);
    // The first asset of the query stands for the album, the same one that heads its rows when
    // opened. An empty album has no picture.
    return items.empty() ? nullptr : thumbnail(*items.front());
}

void KPPhotoPickerController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The identifier must be registered before the first row is built, since cellForRowAtIndexPath
    // uses the dequeued cell without a test.
    tableView().registerCell(cellIdentifier, [] { return make<TableViewCell>(TableViewCell::Style::Subtitle, String(cellIdentifier)); });
    tableView().setAllowsMultipleSelection(true);
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

void KPPhotoPickerController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    updateBars();
}

void KPPhotoPickerController::updateBars()
{
    setTitle(m_showingAlbums || !m_album ? String("Albums") : m_album->title);
    navigationItem().setPrompt(m_prompt);
    auto cancel = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, KPScreenCalls::senderAction(*this, &KPPhotoPickerController::doCancel));
    cancel->setAccessibilityIdentifier("cancel");
    RefPtr<BarButtonItem> albums;
    // The button back to the albums makes sense only inside an album; in the list itself Cancel
    // stands alone.
    if (!m_showingAlbums) {
        albums = BarButtonItem::withTitle("Albums", BarButtonItem::Style::Plain, KPScreenCalls::senderAction(*this, &KPPhotoPickerController::showAlbums));
        albums->setAccessibilityIdentifier("albums");
    }
    navigationItem().setLeftBarButtonItems(albums ? std::vector<RefPtr<BarButtonItem>> { cancel, albums } : std::vector<RefPtr<BarButtonItem>> { cancel });
    // A single pick ends the screen by itself in togglePick, so Done is needed only when several
    // are allowed.
    if (allowsMultipleSelection()) {
        auto done = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, KPScreenCalls::senderAction(*this, &KPPhotoPickerController::doDone));
        done->setAccessibilityIdentifier("done");
        // reload comes through here after each pick, so the button follows the picks: it is off
        // again when the last one is removed.
        done->setEnabled(!m_picked.empty());
        navigationItem().setRightBarButtonItem(done);
    }
}

size_t KPPhotoPickerController::numberOfRowsInSection(TableView&, size_t)
{
    return m_showingAlbums ? m_albums.size() : m_assets.size();
}

RefPtr<TableViewCell> KPPhotoPickerController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    // Cells are reused between album rows and asset rows. Both branches therefore set the text,
    // detail, picture and accessory, or a row would show leftovers of another.
    RefPtr<TableViewCell> cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    if (m_showingAlbums) {
        const PhotoCollection& album = m_albums.at(path.row);
        cell->textLabel().setText(album.title);
        cell->detailTextLabel().setText(String::number(int64_t(itemCount(album))));
        cell->imageView().setImage(albumThumbnail(album));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
    const RefPtr<PhotoAsset>& asset = m_assets.at(path.row);
    cell->textLabel().setText(asset->originalFileName().isEmpty() ? asset->localIdentifier() : asset->originalFileName());
    // Picks are matched by identifier, not by pointer, because the asset may have been fetched
    // anew since it was picked.
    auto position = std::find_if(m_picked.begin(), m_picked.end(),
        [&](const RefPtr<PhotoAsset>& each) { return each->localIdentifier() == asset->localIdentifier(); });
    // The detail shows the place in the order of picking, counted from 1: the first pick is at
    // distance 0 and reads 1. An asset not picked has no number.
    cell->detailTextLabel().setText(position == m_picked.end() ? String() : String::number(int64_t(position - m_picked.begin() + 1)));
    cell->imageView().setImage(thumbnail(*asset));
    cell->setAccessoryType(position == m_picked.end() ? TableViewCell::AccessoryType::None : TableViewCell::AccessoryType::Checkmark);
    return cell;
}

void KPPhotoPickerController::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    if (m_showingAlbums) {
        if (path.row < m_albums.size())
            openAlbum(m_albums[path.row]);
        return;
    }
    togglePick(path.row);
}

void KPPhotoPickerController::togglePick(size_t index)
{
    // Taps are ignored once the answer is under way, so the picks can't change while the screen
    // closes.
    if (m_showingAlbums || index >= m_assets.size() || m_finished)
        return;
    const RefPtr<PhotoAsset>& asset = m_assets[index];
    auto position = std::find_if(m_picked.begin(), m_picked.end(),
        [&](const RefPtr<PhotoAsset>& each) { return each->localIdentifier() == asset->localIdentifier(); });
    if (position != m_picked.end()) {
        m_picked.erase(position);
    } else if (m_picked.size() < m_maximumCount) {
        // With room left the asset is added at the end. At a maximum of 3 a fourth tap changes
        // nothing, but where only one is allowed the new asset replaces the old.
        m_picked.push_back(asset);
    } else if (!allowsMultipleSelection()) {
        m_picked = { asset };
    }
    // The whole table is reloaded, not just the tapped row: when pick 1 is removed, the former
    // pick 2 must now read 1.
    reload();
    // Tapping the picked asset again empties the list, and the picker then stays open.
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
    // The first answer counts; a second tap on Done or Cancel while the screen closes has no
    // effect.
    if (m_finished)
        return;
    m_finished = true;
    std::vector<RefPtr<PhotoAsset>> picked = m_picked;
    // The callback holds the picker strongly, so it still exists when the delegate is told, even
    // if the screen was its last owner. The picks are captured as a copy.
    KPViewerScreens::close(*this, [self = RefPtr(this), done, picked] {
        if (auto* delegate = self->m_delegate.get()) {
            if (done)
                delegate->photoPickerFinished(*self, picked);
            else
                delegate->photoPickerCancelled(*self);
        }
        // Dropped only after the call, as the delegate is read from this member.
        self->m_delegate.set(nullptr);
    });
}
