/*
 * Keeps lists of type-to-data items in memory or in a file shared between processes, and converts
 * typed values to and from them. Readers take a fresh copy of the content through `read()` and
 * pick from it; setters build items and hand them to `write()`, which turns their values into data
 * before it replaces or extends the content. In memory the mutex guards the content; for a file,
 * `write()` reads, changes and stores it under both the mutex and a lock file.
 */
#include "ui/Pasteboard.h"

#include "defaults/DefaultsEncoding.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/PrivateModes.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Log.h"
#include "types/TypeIdentifiers.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

ORVEX_DEFINE_CLASS_NAMED(Pasteboard, "UIPasteboard")

namespace {

constexpr const char* itemsKey = "items";
constexpr const char* colorType = "com.apple.uikit.color";
// Text types in the order readers prefer them.
constexpr const char* textTypes[] = { kUTTypeUTF8PlainText, kUTTypePlainText };
// Tried in this order within one item. PNG leads, the type under which `setImage` and `setImages`
// store.
constexpr const char* imageTypes[] = { kUTTypePNG, kUTTypeJPEG, kUTTypeImage, kUTTypeGIF, kUTTypeHEIC, kUTTypeHEIF };
constexpr const char* changeCountKey = "changeCount";

// Serialises the writers of every process, so that no change count is handed out twice.
class FileLock {
public:
    // The lock sits on a file of its own beside the data file, which `write()` replaces while
    // holding it.
    explicit FileLock(const String& path)
        : m_fd(::open((path.utf8() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            // A signal can interrupt the blocking wait; only that case is tried again.
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        // Closing the descriptor gives up the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

// Leaves out elements that are not dictionaries, so callers can dereference each item without a
// null check. Anything but an array gives an empty list.
std::vector<RefPtr<Dictionary>> itemsOf(const Value& list)
{
    std::vector<RefPtr<Dictionary>> items;
    Array* array = list.asArray();
    if (!array)
        return items;
    for (const Value& element : *array) {
        if (auto item = element.asRef<Dictionary>())
            items.push_back(item);
    }
    return items;
}

// The order red, green, blue, alpha is the stored format: `colorOf` reads the four numbers back by
// position.
RefPtr<Data> colorData(const Color& color)
{
    auto components = Array::create({ color.red(), color.green(), color.blue(), color.alpha() });
    return Data::create(DefaultsEncoding::encode(components).value_or(std::string()));
}

// The bytes a pasteboard keeps for a value; null for a value it cannot hold.
RefPtr<Data> dataOf(const Value& value)
{
    if (auto data = value.asRef<Data>())
        return data;
    if (value.isString())
        return Data::create(value.string().utf8());
    if (auto* url = value.as<URL>())
        return Data::create(url->absoluteString().utf8());
    if (auto* image = value.as<Image>())
        return ImageCodec::encodePNG(*image);
    if (auto* color = value.as<Color>())
        return colorData(*color);
    return nullptr;
}

// Keeps only text keys with values it can store as data: what a pasteboard item can hold.
RefPtr<Dictionary> cleanItem(const Dictionary& item)
{
    auto copy = Dictionary::create(false);
    for (const auto& [type, value] : item) {
        if (!type.isString())
            continue;
        if (auto data = dataOf(value))
            copy->set(type, data);
    }
    // This may be empty: an item whose entries were all dropped still counts as an item.
    return copy;
}

} // namespace

RefPtr<Pasteboard> Pasteboard::generalPasteboard()
{
    // Each call makes an object with its own mutex, so it is `FileLock` that orders two of them
    // writing within one process: flock treats separately opened descriptors as separate holders.
    return make<Pasteboard>(Paths::join(Paths::join(Paths::dataRoot(), "Pasteboard"), "general"));
}

RefPtr<Pasteboard> Pasteboard::create()
{
    return make<Pasteboard>();
}

Pasteboard::Pasteboard(String backingFile) : m_backingFile(std::move(backingFile))
{
}

// A null backing file means the content lives in memory. The file branch must not take `m_lock`,
// since `write()` calls it with that non-recursive mutex already held.
Pasteboard::Content Pasteboard::read() const
{
    if (m_backingFile.isNull()) {
        std::lock_guard lock(m_lock);
        return m_content;
    }
    Content content;
    RefPtr<Data> bytes = FileSystem::readFile(m_backingFile);
    // Without a file to read, the pasteboard is empty and its change count is 0.
    if (!bytes)
        return content;
    bool ok = false;
    Value stored = DefaultsEncoding::decode(bytes->asStringView(), &ok);
    Dictionary* dictionary = stored.asDictionary();
    if (!ok || !dictionary) {
        Log::write("Unreadable pasteboard file: %@", { m_backingFile });
        return content;
    }
    content.items = itemsOf(dictionary->get(itemsKey));
    content.changeCount = dictionary->get(changeCountKey).longLongValue();
    return content;
}

void Pasteboard::write(const std::vector<RefPtr<Dictionary>>& items, bool append)
{
    // Cleaning comes before any lock is taken, so encoding an image to PNG does not keep other
    // users of the pasteboard waiting.
    std::vector<RefPtr<Dictionary>> cleaned;
    for (const auto& item : items) {
        if (item)
            cleaned.push_back(cleanItem(*item));
    }
    if (m_backingFile.isNull()) {
        std::lock_guard lock(m_lock);
        // The old items go in front: adding C to A, B gives A, B, C.
        if (append)
            cleaned.insert(cleaned.begin(), m_content.items.begin(), m_content.items.end());
        m_content.items = std::move(cleaned);
        ++m_content.changeCount;
        return;
    }

    // The folder is what comes before the last slash: "/a/b/general" gives "/a/b", and "/general"
    // gives "/". It has to exist before `FileLock` creates its file there.
    int32_t slash = m_backingFile.reverseFind("/");
    String folder = slash <= 0 ? String("/") : m_backingFile.substring(0, slash);
    String error;
    if (!FileSystem::createDirectory(folder, &error)) {
        Log::write("Unable to write the pasteboard: %@", { error });
        return;
    }
    ::chmod(folder.utf8().c_str(), privateFolderMode);

    // Both locks are held from the read to the final write. Otherwise two writers could start from
    // the same content, and one would lose the other's items and repeat its change count.
    std::lock_guard lock(m_lock);
    FileLock fileLock(m_backingFile);
    Content current = read();
    auto list = Array::create();
    if (append) {
        for (const auto& item : current.items)
            list->append(item);
    }
    for (const auto& item : cleaned)
        list->append(item);
    // Replacing and appending both raise the stored count by one, so 7 becomes 8. `m_content`
    // plays no part for a pasteboard with a file.
    auto stored = Dictionary::create({ { changeCountKey, current.changeCount + 1 }, { itemsKey, list } });
    std::optional<std::string> bytes = DefaultsEncoding::encode(stored);
    // Content that cannot be encoded leaves the file as it was, with its old count.
    if (!bytes)
        return;
    // Made with the owner's access first: the atomic write keeps an existing file's mode.
    int fd = ::open(m_backingFile.utf8().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode);
    // The mode given to `open` applies only to a file it creates, so `fchmod` also covers one that
    // already existed. Nothing is truncated here: the old bytes stay until the atomic write.
    if (fd >= 0) {
        ::fchmod(fd, privateFileMode);
        ::close(fd);
    }
    if (!FileSystem::writeAtomically(m_backingFile, *bytes, &error))
        Log::write("Unable to write the pasteboard: %@", { error });
}

std::vector<RefPtr<Dictionary>> Pasteboard::items() const
{
    return read().items;
}

void Pasteboard::setItems(const std::vector<RefPtr<Dictionary>>& items)
{
    write(items);
}

bool Pasteboard::containsType(const String& type) const
{
    Content content = read();
    for (const auto& item : content.items) {
        if (item->contains(type))
            return true;
    }
    return false;
}

RefPtr<Data> Pasteboard::dataForType(const String& type) const
{
    Content content = read();
    for (const auto& item : content.items) {
        // An entry of this type that is not Data is passed over, and the search goes on with the
        // next item.
        if (auto data = item->get(type).asRef<Data>())
            return data;
    }
    return nullptr;
}

void Pasteboard::setData(const RefPtr<Data>& data, const String& type)
{
    // Null data empties the pasteboard, which is a write like any other and raises the change
    // count.
    if (!data) {
        write({});
        return;
    }
    write({ Dictionary::create({ { type, data } }) });
}

void Pasteboard::setString(const String& text)
{
    if (text.isNull()) {
        write({});
        return;
    }
    setData(Data::create(text.utf8()), kUTTypeUTF8PlainText);
}

String Pasteboard::string() const
{
    auto items = read().items;
    // The type is the outer loop, so UTF-8 text in a later item wins over plain text in an earlier
    // one. With plain "a" and then UTF-8 "b", `string()` gives "b", while `strings()` goes item by
    // item and gives "a", "b".
    for (const char* type : { kUTTypeUTF8PlainText, kUTTypePlainText }) {
        for (const auto& item : items) {
            if (auto data = item->get(type).asRef<Data>())
                return String::fromUTF8(data->asStringView());
        }
    }
    return {};
}

void Pasteboard::addItems(const std::vector<RefPtr<Dictionary>>& items)
{
    write(items, true);
}

namespace {

String textOf(const Dictionary& item)
{
    for (const char* type : textTypes) {
        if (auto data = item.get(type).asRef<Data>())
            return String::fromUTF8(data->asStringView());
    }
    return {};
}

RefPtr<URL> urlOf(const Dictionary& item)
{
    auto data = item.get(kUTTypeURL).asRef<Data>();
    return data ? URL::create(String::fromUTF8(data->asStringView())) : nullptr;
}

RefPtr<Image> imageOf(const Dictionary& item)
{
    for (const char* type : imageTypes) {
        if (auto data = item.get(type).asRef<Data>()) {
            // Bytes that do not decode are no dead end: the item's next image type is tried.
            if (auto image = ImageCodec::decode(data->span()))
                return image;
        }
    }
    return nullptr;
}

RefPtr<Color> colorOf(const Dictionary& item)
{
    auto data = item.get(colorType).asRef<Data>();
    if (!data)
        return nullptr;
    Value components = DefaultsEncoding::decode(data->asStringView());
    auto* list = components.asArray();
    // Requiring exactly four elements keeps the `at()` calls below within the array.
    if (!list || list->count() != 4)
        return nullptr;
    return Color::create(
        list->at(0).doubleValue(), list->at(1).doubleValue(), list->at(2).doubleValue(), list->at(3).doubleValue());
}

// The two overloads let the templates below treat texts and references alike: a null of either
// kind means that the item holds nothing of that sort.
bool isPresent(const String& text)
{
    return !text.isNull();
}

template<typename T> bool isPresent(const RefPtr<T>& object)
{
    return object != nullptr;
}

// What each item holding the kind gives, in item order.
template<typename T>
std::vector<T> contentOf(const std::vector<RefPtr<Dictionary>>& items, T (*extract)(const Dictionary&))
{
    std::vector<T> found;
    for (const auto& item : items) {
        if (T value = extract(*item); isPresent(value))
            found.push_back(std::move(value));
    }
    return found;
}

// Stops at the first item that yields a value, so later items are not decoded. It gives a null
// value when none does.
template<typename T> T firstOf(const std::vector<RefPtr<Dictionary>>& items, T (*extract)(const Dictionary&))
{
    for (const auto& item : items) {
        if (T value = extract(*item); isPresent(value))
            return value;
    }
    return T();
}

// One item per value that is there, holding it under the type.
template<typename T> std::vector<RefPtr<Dictionary>> itemsUnder(const char* type, const std::vector<T>& values)
{
    std::vector<RefPtr<Dictionary>> items;
    for (const auto& value : values) {
        // Values go in as they are; `write()` turns them into data through `cleanItem`.
        if (isPresent(value))
            items.push_back(Dictionary::create({ { type, Value(value) } }));
    }
    return items;
}

} // namespace

std::vector<String> Pasteboard::strings() const
{
    return contentOf(read().items, &textOf);
}

void Pasteboard::setStrings(const std::vector<String>& texts)
{
    write(itemsUnder(kUTTypeUTF8PlainText, texts));
}

RefPtr<URL> Pasteboard::url() const
{
    return firstOf(read().items, &urlOf);
}

std::vector<RefPtr<URL>> Pasteboard::urls() const
{
    return contentOf(read().items, &urlOf);
}

void Pasteboard::setURL(const RefPtr<URL>& url)
{
    // A null URL makes no item, so this empties the pasteboard. The image and colour setters work
    // the same way.
    write(itemsUnder(kUTTypeURL, std::vector { url }));
}

void Pasteboard::setURLs(const std::vector<RefPtr<URL>>& urls)
{
    write(itemsUnder(kUTTypeURL, urls));
}

RefPtr<Image> Pasteboard::image() const
{
    return firstOf(read().items, &imageOf);
}

std::vector<RefPtr<Image>> Pasteboard::images() const
{
    return contentOf(read().items, &imageOf);
}

void Pasteboard::setImage(const RefPtr<Image>& image)
{
    write(itemsUnder(kUTTypePNG, std::vector { image }));
}

void Pasteboard::setImages(const std::vector<RefPtr<Image>>& images)
{
    write(itemsUnder(kUTTypePNG, images));
}

RefPtr<Color> Pasteboard::color() const
{
    return firstOf(read().items, &colorOf);
}

std::vector<RefPtr<Color>> Pasteboard::colors() const
{
    return contentOf(read().items, &colorOf);
}

void Pasteboard::setColor(const RefPtr<Color>& color)
{
    write(itemsUnder(colorType, std::vector { color }));
}

void Pasteboard::setColors(const std::vector<RefPtr<Color>>& colors)
{
    write(itemsUnder(colorType, colors));
}

int64_t Pasteboard::changeCount() const
{
    // With a backing file this decodes the whole content, as the count is stored together with the
    // items.
    return read().changeCount;
}

} // namespace Orvex
