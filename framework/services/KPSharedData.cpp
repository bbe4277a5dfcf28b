/*
 * Reads the files of a folder shared between processes into typed items and derives the texts that
 * describe them. A folder listing passes a filter and a per-file reader into a cached item list,
 * from which the data list and the display title are built. One mutex guards the caches; it is not
 * recursive, so a method that needs another locking method calls it before taking the lock itself.
 * The caches do not follow the folder, so new files show up only after `synchronize`. Deletions
 * end in a notification.
 */
#include "services/KPSharedData.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "services/KPSharedDataItem.h"
#include "services/KPUtils.h"
#include "types/TypeIdentifiers.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include "utilities/NSDataExtended.h"
#include "utilities/NSStringExtended.h"
#include <algorithm>
#include <filesystem>

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPSharedData,
    b.property<&KPSharedData::sharedItems>("sharedItems");
    b.property<&KPSharedData::sharedItemData>("sharedData");
    b.property<&KPSharedData::shareTitle>("shareTitle");
    b.property<static_cast<String (KPSharedData::*)() const>(&KPSharedData::shareDisplayTitle)>("shareDisplayTitle"))
// clang-format on

namespace {

// The file name alone decides the type, the contents only the value. An unreadable file still
// gives an item: a link file gets a holder without a link, any other file a value left unset,
// which `sharedItemData` then skips.
RefPtr<KPSharedDataItem> readItem(const String& folder, const String& fileName)
{
    String type = PathText::pathExtension(fileName).equalsIgnoringCase(EXT_URL)
        ? String(kUTTypeURL)
        : NSStringExtended::utiForPath(fileName);
    String name = PathText::deletingPathExtension(PathText::lastPathComponent(fileName));
    RefPtr<Data> bytes = FileSystem::readFile(Paths::join(folder, fileName));
    Value data;
    if (type == kUTTypeURL) {
        auto holder = make<KPURLValueHolder>();
        holder->setName(name);
        String text = bytes ? NSDataExtended::asString(*bytes) : String();
        // Trimming drops a line break at the end of the file, which would otherwise be parsed as
        // part of the link.
        if (RefPtr<URL> link = text.isNull() ? nullptr : URL::create(text.trimmed()))
            holder->setValue(Value(link));
        data = holder;
    } else if (bytes) {
        data = KPDataValueHolder::holderWithData(Value(bytes), type, name);
    }
    return make<KPSharedDataItem>(std::move(data), type, name, fileName);
}

// Only the inbox's own regular files are items: a link or a folder standing in it could lead anywhere
// on the machine, and names that are no plain file names cannot be one of its entries.
bool isPlainInboxFile(const String& folder, const String& name)
{
    if (!Paths::isPlainFileName(name))
        return false;
    std::error_code error;
    // `symlink_status` judges the entry itself, where `status` would follow a link and report its
    // target. With `error` passed it does not throw on a failed lookup but returns a type other
    // than regular, so the entry is refused.
    return std::filesystem::symlink_status(Paths::join(folder, name).utf8(), error).type() == std::filesystem::file_type::regular;
}

// The link an item stands for: a link holder's link or a link itself.
RefPtr<URL> linkOfItem(const KPSharedDataItem& item)
{
    if (auto* holder = item.data().as<KPURLValueHolder>())
        return holder->url();
    return item.data().asRef<URL>();
}

// "\"%@\" link", or "\"%@\" link and %d other(s)" for several items.
String countedTitle(const String& kind, const String& subject, size_t count)
{
    // Needs a count of at least 1, as the subtraction below would wrap at 0; `shareDisplayTitle`
    // handles the empty list before it gets here. Three items give "and 2 other(s)".
    if (count == 1)
        return format(String("\"%@\" ") + kind, { subject });
    return format(String("\"%@\" ") + kind + " and %d other(s)", { subject, static_cast<int32_t>(count - 1) });
}

String linkTitle(const KPSharedDataItem& first, const String& title, size_t count)
{
    RefPtr<URL> link = linkOfItem(first);
    // A path given as text (shareDisplayTitleForFiles) names a file.
    bool isFile = link ? link->isFileURL() : first.data().isString();
    const char* kind = isFile ? "file" : "link";
    // A typed title stands for the whole share, so 1 is passed as the count: three links titled
    // "Trip" read as "Trip" link, without "other(s)".
    if (!title.isEmpty())
        return countedTitle(kind, title, 1);
    String subject;
    if (link)
        subject = isFile ? link->lastPathComponent() : link->host();
    else if (first.data().isString())
        subject = PathText::lastPathComponent(first.data().string());
    // An item without a link leaves the subject null; it is passed on as an empty string, and the
    // title shows empty quotes.
    return countedTitle(kind, subject.isNull() ? String::empty() : subject, count);
}

// A typed title is shown alone in quotes, without kind or count. Otherwise the name is asked of
// the item's bytes, or taken from the end of the path when the value is a text. When neither gives
// a name, the answer is "data", whatever the count.
String contactTitle(const KPSharedDataItem& first, const String& title, size_t count)
{
    if (!title.isEmpty())
        return format("\"%@\"", { title });
    String name;
    if (auto* holder = first.data().as<KPDataValueHolder>()) {
        if (RefPtr<Data> bytes = holder->data())
            name = NSDataExtended::fileNameForUti(*bytes, first.type(), false);
    } else if (first.data().isString()) {
        name = PathText::lastPathComponent(first.data().string());
    }
    if (name.isEmpty())
        return "data";
    return countedTitle("contact", name, count);
}

} // namespace

RefPtr<KPSharedData> KPSharedData::sharedData()
{
    // Initialization of a local static is thread-safe, so concurrent first calls get the same
    // reader.
    static const RefPtr<KPSharedData> reader = make<KPSharedData>();
    return reader;
}

String KPSharedData::sharedDataFolder()
{
    return KPUtils::containerFolder(groupName, folderName);
}

std::optional<std::vector<String>> KPSharedData::sharedDataFiles(String* error)
{
    return KPUtils::folderEntryNames(sharedDataFolder(), error);
}

bool KPSharedData::hasSharedData() const
{
    auto names = sharedDataFiles();
    return names && !names->empty();
}

std::vector<RefPtr<KPSharedDataItem>> KPSharedData::items() const
{
    // The lock is held over the whole read, so callers arriving together wait for one pass over
    // the files. A failed listing counts as read too and stays an empty list until `synchronize`.
    // The caller gets a copy of the vector, which later cache changes do not touch.
    std::lock_guard lock(m_lock);
    if (!m_hasItems) {
        m_items.clear();
        String folder = sharedDataFolder();
        if (auto names = sharedDataFiles()) {
            for (const String& name : *names) {
                if (name != FILE_DESCRIPTION && isPlainInboxFile(folder, name))
                    m_items.push_back(readItem(folder, name));
            }
        }
        m_hasItems = true;
    }
    return m_items;
}

RefPtr<Array> KPSharedData::sharedItems() const
{
    auto list = Array::create();
    for (const auto& item : items())
        list->append(item);
    return list;
}

RefPtr<Array> KPSharedData::sharedItemData() const
{
    // `items` takes the lock itself and has to run before it is taken here, or the thread would
    // block on its own lock. Since `clear` keeps the item list, a data list asked for afterwards
    // is rebuilt from those items.
    auto current = items();
    std::lock_guard lock(m_lock);
    if (!m_data) {
        m_data = Array::create();
        for (const auto& item : current) {
            if (!item->data().isNil())
                m_data->append(item->data());
        }
    }
    return m_data;
}

String KPSharedData::shareTitle() const
{
    std::lock_guard lock(m_lock);
    // The optional tells "not read yet" from "read, but there is no text", so a missing
    // description is not looked for again on each call.
    if (!m_shareTitle) {
        String folder = sharedDataFolder();
        RefPtr<Data> bytes = folder.isNull() ? nullptr : FileSystem::readFile(Paths::join(folder, FILE_DESCRIPTION));
        m_shareTitle = bytes ? NSDataExtended::asString(*bytes) : String();
    }
    return *m_shareTitle;
}

String KPSharedData::shareDisplayTitle() const
{
    // Both calls lock on their own, so they come before the lock below.
    auto current = items();
    String title = shareTitle();
    std::lock_guard lock(m_lock);
    if (!m_displayTitle)
        m_displayTitle = shareDisplayTitle(current, title);
    return *m_displayTitle;
}

// The first item decides the kind, but the count covers the whole list: an image followed by two
// links reads as "3 image(s)".
String KPSharedData::shareDisplayTitle(const std::vector<RefPtr<KPSharedDataItem>>& items, const String& title)
{
    if (items.empty())
        return "data";
    const KPSharedDataItem& first = *items.front();
    const String& type = first.type();
    if (type.equalsIgnoringCase(kUTTypeURL))
        return linkTitle(first, title, items.size());
    if (type.equalsIgnoringCase(kUTTypeImage) || type.equalsIgnoringCase(kUTTypeJPEG)) {
        if (!title.isEmpty())
            return format("\"%@\"", { title });
        return format("%d image(s)", { static_cast<int32_t>(items.size()) });
    }
    if (type.equalsIgnoringCase(kUTTypeVCard))
        return contactTitle(first, title, items.size());
    return "data";
}

String KPSharedData::shareDisplayTitleForFiles(const std::vector<String>& paths)
{
    if (paths.empty())
        return shareDisplayTitle({}, {});
    String type = NSStringExtended::utiForPath(paths.front());
    // The values are path texts instead of holders, which the title helpers notice with
    // `isString`. For two contact cards, "a/Ann.vcf" and "b/Bob.vcf", the result is "Ann.vcf"
    // contact and 1 other(s).
    std::vector<RefPtr<KPSharedDataItem>> items;
    for (const String& path : paths)
        items.push_back(make<KPSharedDataItem>(Value(path), type, String()));
    return shareDisplayTitle(items, {});
}

void KPSharedData::synchronize()
{
    std::lock_guard lock(m_lock);
    m_hasItems = false;
    m_items.clear();
    m_data = nullptr;
    m_shareTitle.reset();
    m_displayTitle.reset();
}

void KPSharedData::clear()
{
    // The names come from the listing, so a file it leaves out stays in the folder. The
    // notification goes out even when the listing fails.
    if (auto names = sharedDataFiles()) {
        String folder = sharedDataFolder();
        for (const String& name : *names)
            FileSystem::removeItem(Paths::join(folder, name));
    }
    postCleared();
}

void KPSharedData::clearItems(const std::vector<RefPtr<KPSharedDataItem>>& cleared)
{
    String folder = sharedDataFolder();
    if (folder.isNull())
        return;
    for (const auto& item : cleared) {
        // Only plain names are joined to the folder, so that a name with a path in it cannot
        // direct the deletion elsewhere.
        if (item && Paths::isPlainFileName(item->fileName()))
            FileSystem::removeItem(Paths::join(folder, item->fileName()));
    }
    // Listed anew after the deletions, so a file that arrived meanwhile counts and keeps the
    // description. A failed listing keeps it as well.
    auto remaining = sharedDataFiles();
    // Entries that are no items (links, folders) do not keep the share's text.
    bool onlyDescription = remaining && std::all_of(remaining->begin(), remaining->end(), [&](const String& name) {
        return name == FILE_DESCRIPTION || !isPlainInboxFile(folder, name);
    });
    if (onlyDescription)
        FileSystem::removeItem(Paths::join(folder, FILE_DESCRIPTION));
    postCleared();
}

void KPSharedData::postCleared()
{
    {
        // The lock ends with this block, before the post: an observer that calls back into the
        // reader would otherwise wait for a lock its own thread holds.
        std::lock_guard lock(m_lock);
        m_data = nullptr;
    }
    NotificationCenter::defaultCenter().post(NOTIFICATION_SHARED_DATA, Value(RefPtr<KPSharedData>(this)));
}
