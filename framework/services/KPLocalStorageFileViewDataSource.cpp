/*
 * Adapts the shared local storage to the calls a file browser makes. Sizes, dates, deletion and
 * renaming go straight to the store, which is fetched anew for each call, so this object holds
 * only the filter and the sort flag. Listing is the one operation with work of its own: it takes
 * all names, drops those the filter rejects, then sorts the rest.
 */
#include "services/KPLocalStorageFileViewDataSource.h"

#include "image/Image.h"
#include "net/URL.h"
#include "runtime/ClassBuilder.h"
#include "services/KPFileViewController.h"
#include "services/KPLocalFileViewDataSource.h"
#include "services/KPLocalStorageDataSource.h"
#include "utilities/NSStringExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPLocalStorageFileViewDataSource)

namespace {

KPLocalStorageDataSource& localStorage()
{
    return *KPLocalStorageDataSource::localStorageDataSource();
}

} // namespace

bool KPLocalStorageFileViewDataSource::isFolder(const String& file)
{
    return KPLocalStorageDataSource::isFolder(file);
}

int64_t KPLocalStorageFileViewDataSource::fileSize(const String& file)
{
    return localStorage().fileSize(file);
}

std::optional<Date> KPLocalStorageFileViewDataSource::fileDate(const String& file)
{
    return localStorage().fileDate(file);
}

std::vector<String> KPLocalStorageFileViewDataSource::list(const String&, bool& async)
{
    // The folder argument is ignored because the storage is flat; the names are complete on
    // return.
    async = false;
    std::vector<String> names = localStorage().listFiles();
    if (!m_filter.isEmpty()) {
        // Both sides are lowercased, which is what makes the match ignore case.
        String patterns = m_filter.lowercased();
        std::erase_if(names, [&](const String& name) { return !NSStringExtended::likeMultiple(name.lowercased(), patterns); });
    }
    return KPLocalFileViewDataSource::sortedFiles(std::move(names), *this, m_sortByDate);
}

RefPtr<Image> KPLocalStorageFileViewDataSource::thumbnail(const String& file)
{
    return KPFileViewController::thumbnail(file);
}

RefPtr<URL> KPLocalStorageFileViewDataSource::previewURL(const String& file)
{
    return URL::create(KPLocalStorageDataSource::addProtocolAndEncode(file));
}

// Existence is tested through the date: a missing file has none, so it cannot be deleted.
bool KPLocalStorageFileViewDataSource::canDeleteFile(const String& file)
{
    return localStorage().fileDate(file).has_value();
}

void KPLocalStorageFileViewDataSource::deleteFile(const String& file)
{
    localStorage().deleteFile(file);
}

String KPLocalStorageFileViewDataSource::renameFile(const String& file, const String& newName)
{
    return localStorage().renameFile(file, newName);
}
