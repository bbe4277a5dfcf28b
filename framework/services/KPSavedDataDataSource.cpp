/*
 * Copies items from the share inbox into local storage on background threads, and turns stored
 * file names into values an action can take. A save works out each item's bytes and name, stores
 * them, clears the stored items from the inbox and calls the completion last. The list of threads
 * is shared by all callers of the one instance, so it is changed under a lock.
 */
#include "services/KPSavedDataDataSource.h"

#include "engine/KPProgressDisplay.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "loop/Thread.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPSharedData.h"
#include "services/KPSharedDataItem.h"
#include "services/KPUtils.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSDataExtended.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSavedDataDataSource)

namespace {

// The first candidate that is not empty wins, and the extension comes from the item's type and not
// from its name: "a/scan.tmp" with a type whose extension is "pdf" becomes "a scan.pdf".
String itemFileName(const KPSharedDataItem& item, const String& shareTitle, const String& defaultName)
{
    String name = item.name();
    if (name.isEmpty())
        name = shareTitle;
    if (name.isEmpty())
        name = defaultName;
    if (name.isEmpty())
        name = "unnamed";
    // Done before the path helpers run, so that a slash in a title is not taken for a folder
    // separator.
    for (const char* character : { "/", "?", "*" })
        name = name.replaceAll(character, " ");
    String base = PathText::deletingPathExtension(name);
    String extension = KPUtils::extensionForUti(item.type());
    return extension.isEmpty() ? base : PathText::appendingPathExtension(base, extension);
}

// A link's contents; file links only for files in the system's own folders, as for every outside text.
RefPtr<Data> linkContents(const URL& link)
{
    // The cast is needed because the reference held by the value is to a non-const URL; the link
    // must be a reference-counted object, not one on the stack.
    auto holder = KPDataValueHolder::holderWithValue(Value(RefPtr<URL>(const_cast<URL*>(&link))));
    // A holder of another class gives null, which the save treats as an item it could not store.
    auto* data = dynamic_cast<KPDataValueHolder*>(holder.get());
    return data ? data->data() : nullptr;
}

// Tries the possible classes of the value in turn. Null means that no bytes could be had, and the
// item then stays in the inbox.
RefPtr<Data> itemBytes(const KPSharedDataItem& item)
{
    const Value& value = item.data();
    if (auto* data = value.as<Data>())
        return RefPtr<Data>(data);
    if (auto* holder = value.as<KPDataValueHolder>())
        return holder->data();
    if (auto* image = value.as<Image>()) {
        // The PNG type gets PNG bytes; an image of any other type is encoded as JPEG at quality
        // 1.0.
        if (item.type().equalsIgnoringCase(kUTTypePNG))
            return ImageCodec::encodePNG(*image);
        return ImageCodec::encodeJPEG(*image, 1.0);
    }
    if (auto* holder = value.as<KPURLValueHolder>()) {
        RefPtr<KPURL> link = holder->url();
        return link ? linkContents(*link) : nullptr;
    }
    if (auto* link = value.as<URL>())
        return linkContents(*link);
    return nullptr;
}

} // namespace

KPSavedDataDataSource::KPSavedDataDataSource() = default;

// Defined here, where Thread is a complete class, because the list's unique pointers need it to
// delete their threads.
KPSavedDataDataSource::~KPSavedDataDataSource() = default;

RefPtr<KPSavedDataDataSource> KPSavedDataDataSource::savedDataDataSource()
{
    // The language makes the initialization of a local static thread-safe, so first calls from
    // several threads share one object.
    static const RefPtr<KPSavedDataDataSource> source = make<KPSavedDataDataSource>();
    return source;
}

String KPSavedDataDataSource::savedDataFolder(bool create)
{
    String folder = Paths::join(Paths::documentsFolder(), folderName);
    // A null name tells the caller that the folder could not be made.
    if (create && !FileSystem::createDirectory(folder))
        return {};
    return folder;
}

bool KPSavedDataDataSource::hasSavedData() const
{
    // Asks without creating, so that the check leaves no empty folder behind; a listing that fails
    // counts as no saved data.
    auto entries = FileSystem::subpathsOfDirectory(savedDataFolder(false));
    return entries && !entries->empty();
}

bool KPSavedDataDataSource::canSaveSharedData(KPSharedData& reader) const
{
    for (const auto& item : reader.items()) {
        const Value& value = item->data();
        if (value.as<Data>() || value.as<KPDataValueHolder>() || value.as<Image>())
            return true;
    }
    return false;
}

void KPSavedDataDataSource::saveSharedData(const RefPtr<KPSharedData>& reader, const String& defaultName, Completion completion)
{
    // The completion is not called in this case, so a caller must not wait for it after passing
    // null.
    if (!reader)
        return;
    // The closure owns the reader, the name and the completion, because it runs on after this
    // method has returned.
    auto save = [reader, defaultName, completion = std::move(completion)] {
        String shareTitle = reader->shareTitle();
        auto store = KPLocalStorageDataSource::localStorageDataSource();
        const auto& items = reader->items();
        RefPtr<KPProgressDisplay> progress = KPProgressDisplay::create();
        if (progress) {
            progress->setTitle("Saving Shared Data...");
            progress->setProgress(0);
            progress->show();
        }
        std::vector<String> storedNames;
        std::vector<RefPtr<KPSharedDataItem>> storedItems;
        for (size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            RefPtr<Data> bytes = itemBytes(*item);
            // An item without bytes does not reach the store; it gets the same null name as a
            // failed store, so one test below handles both.
            String stored = bytes ? store->addFile(itemFileName(*item, shareTitle, defaultName), *bytes) : String();
            if (!stored.isNull()) {
                storedNames.push_back(stored);
                storedItems.push_back(item);
            }
            // Counts items that failed as well, so the bar still reaches the end: four items give
            // 0.25, 0.5, 0.75 and 1.
            if (progress)
                progress->setProgress(static_cast<float>(index + 1) / static_cast<float>(items.size()));
        }
        // What could not be stored stays in the inbox for another try.
        reader->clearItems(storedItems);
        if (progress)
            progress->hide();
        if (completion)
            completion(storedNames);
    };
    std::lock_guard lock(m_threadsLock);
    // Finished threads are released here, at the next save, which keeps the list from growing;
    // running ones must stay, since the list owns them.
    std::erase_if(m_threads, [](const auto& thread) { return thread->isFinished(); });
    m_threads.push_back(std::make_unique<Thread>("orvex.savedData", std::move(save)));
}

Value KPSavedDataDataSource::prepareSavedDataForAction(const std::vector<String>& paths)
{
    if (paths.empty())
        return {};
    auto store = KPLocalStorageDataSource::localStorageDataSource();
    // The first path decides for the whole list: "a.url" followed by "b.png" has both read as link
    // files.
    if (KPUtils::utiForPath(paths.front()) == kUTTypeURL) {
        auto holders = Array::create();
        for (const String& path : paths) {
            auto holder = make<KPURLValueHolder>();
            holder->setName(PathText::deletingPathExtension(path));
            RefPtr<Data> bytes = store->fileData(path);
            String text = bytes ? NSDataExtended::asString(*bytes) : String();
            // Trimmed because a link file may end in a newline. If the file cannot be read or its
            // text is no link, the holder is still added with its name but without a value, so the
            // holders match the paths in number and order.
            if (RefPtr<URL> link = text.isNull() ? nullptr : URL::create(text.trimmed()))
                holder->setValue(Value(link));
            holders->append(holder);
        }
        // One path gives the bare holder, two give a list of two.
        return holders->count() == 1 ? holders->first() : Value(holders);
    }
    auto links = Array::create();
    for (const String& path : paths)
        links->append(KPLocalStorageDataSource::addProtocolAndEncode(path));
    return links;
}
