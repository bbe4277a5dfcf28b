/*
 * Lists the ways to view a piece of raw data and runs the Quick Look one. Setting the data decides
 * the rows, and the table reads only that row list, so the two must change together. Quick Look
 * writes the bytes to a temporary file whose extension comes from the data's type, checks that
 * they can be previewed and then presents the file.
 */
#include "viewers/KPDataViewController.h"

#include "viewers/KPDataDescriptor_Data_QuickLook.h"
#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPActionDataSource.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "services/KPBundleImage.h"
#include "services/KPFilePreviewController.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPDataViewController)

RefPtr<KPDataViewController> KPDataViewController::newInstance()
{
    return make<KPDataViewController>();
}

String KPDataViewController::rowText(int64_t kind)
{
    switch (kind) {
    case Metadata:
        return "Metadata";
    case PreviewAsText:
        return "Preview as Text";
    case PreviewAsJSON:
        return "Preview as JSON";
    case QuickLook:
        return "Quick Look";
    case PreviewAsPhoto:
        return "Preview as Photo";
    }
    return {};
}

KPDataViewController::KPDataViewController()
    : TableViewController(TableView::Style::Grouped)
{
}

KPDataViewController::~KPDataViewController() = default;

void KPDataViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The identifier must match the one that cellForRowAtIndexPath dequeues.
    tableView().registerCell("previewCell", [] { return make<TableViewCell>(TableViewCell::Style::Default, "previewCell"); });
    tableView().setDataSource(this);
    tableView().setDelegate(this);
}

// Rebuilds the rows from nothing on each call. A value that is neither a holder nor plain bytes
// leaves the list empty.
void KPDataViewController::setData(Value data)
{
    m_data = std::move(data);
    m_rows.clear();
    if (auto* holder = m_data.as<KPDataValueHolder>()) {
        m_rows.push_back(QuickLook);
        // Missing or empty metadata gets no row, so a holder shows one row or two.
        if (RefPtr<Dictionary> metadata = holder->metadata(); metadata && metadata->count() > 0)
            m_rows.push_back(Metadata);
    } else if (m_data.as<Data>()) {
        m_rows = { PreviewAsText, PreviewAsJSON, PreviewAsPhoto };
    }
    // May be called before the view exists; the table then picks up the rows when it first loads.
    if (isViewLoaded())
        tableView().reloadData();
}

// Returns the bytes of either kind of value, or null for anything else, which quickLook takes as
// nothing to do.
RefPtr<Data> KPDataViewController::nsData() const
{
    if (auto* bytes = m_data.as<Data>())
        return RefPtr<Data>(bytes);
    if (auto* holder = m_data.as<KPDataValueHolder>())
        return holder->data();
    return nullptr;
}

// Only a holder knows its type; plain bytes give an empty string, and their temporary file gets no
// extension.
String KPDataViewController::uti() const
{
    auto* holder = m_data.as<KPDataValueHolder>();
    return holder ? holder->uti() : String();
}

RefPtr<TableViewCell> KPDataViewController::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    auto cell = table.dequeueReusableCellWithIdentifier("previewCell");
    // A row past the end becomes kind -1, for which rowText gives an empty string and no image is
    // set.
    int64_t kind = path.row < m_rows.size() ? m_rows[path.row] : -1;
    cell->textLabel().setText(rowText(kind));
    cell->imageView().setImage(kind == QuickLook ? KPBundleImage::named("eye") : nullptr);
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void KPDataViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path)
{
    table.deselectRowAtIndexPath(path, true);
    if (path.row < m_rows.size() && m_rows[path.row] == QuickLook)
        quickLook();
}

void KPDataViewController::quickLook()
{
    RefPtr<Data> bytes = nsData();
    if (!bytes)
        return;
    String type = uti();
    String extension = type.isEmpty() ? String() : NSStringExtended::extensionForUti(type);
    // A fresh UUID keeps previews from sharing a file. With the extension "pdf" the name becomes
    // "<UUID>.pdf".
    String name = UUID::createString();
    if (!extension.isEmpty())
        name = name + "." + extension;
    String path = Paths::join(KPActionDataSource::temporaryFolder(true), name);
    m_previewItemURL = URL::fileURLWithPath(path);
    bool written = FileSystem::writeScratchFile(path, std::span<const uint8_t>(bytes->bytes(), bytes->length()));
    // The file is written before the bytes are checked, so both failures end in the same cleanup.
    if (!written || !KPDataDescriptor_Data_QuickLook::canPreviewBytes(*bytes, type)) {
        Log::write("unable to preview");
        // Nothing shows the file: it must not stay behind.
        FileSystem::removeItem(path);
        m_previewItemURL = nullptr;
        return;
    }
    auto previewer = make<KPFilePreviewController>(m_previewItemURL);
    previewer->setTitle(title());
    // The closure holds its own reference to the URL and not to this controller, so it deletes the
    // right file even if m_previewItemURL has changed by then.
    previewer->setOnDismiss([url = m_previewItemURL] { FileSystem::removeItem(url->path()); });
    presentViewController(previewer, true);
}
