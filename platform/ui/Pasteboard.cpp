#include "ui/Pasteboard.h"

#include "defaults/DefaultsEncoding.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/PrivateModes.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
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
constexpr const char* changeCountKey = "changeCount";

// Serialises the writers of every process, so that no change count is handed out twice.
class FileLock {
public:
    explicit FileLock(const String& path)
        : m_fd(::open((path.utf8() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode))
    {
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};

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

// Keeps only text keys with data values: what a pasteboard item can hold.
RefPtr<Dictionary> cleanItem(const Dictionary& item)
{
    auto copy = Dictionary::create(false);
    for (const auto& [type, data] : item) {
        if (type.isString() && data.as<Data>())
            copy->set(type, data);
    }
    return copy;
}

} // namespace

RefPtr<Pasteboard> Pasteboard::generalPasteboard()
{
    return make<Pasteboard>(Paths::join(Paths::join(Paths::dataRoot(), "Pasteboard"), "general"));
}

RefPtr<Pasteboard> Pasteboard::create()
{
    return make<Pasteboard>();
}

Pasteboard::Pasteboard(String backingFile) : m_backingFile(std::move(backingFile))
{
}

Pasteboard::Content Pasteboard::read() const
{
    if (m_backingFile.isNull()) {
        std::lock_guard lock(m_lock);
        return m_content;
    }
    Content content;
    RefPtr<Data> bytes = FileSystem::readFile(m_backingFile);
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

void Pasteboard::write(const std::vector<RefPtr<Dictionary>>& items)
{
    std::vector<RefPtr<Dictionary>> cleaned;
    for (const auto& item : items) {
        if (item)
            cleaned.push_back(cleanItem(*item));
    }
    if (m_backingFile.isNull()) {
        std::lock_guard lock(m_lock);
        m_content.items = std::move(cleaned);
        ++m_content.changeCount;
        return;
    }

    int32_t slash = m_backingFile.reverseFind("/");
    String folder = slash <= 0 ? String("/") : m_backingFile.substring(0, slash);
    String error;
    if (!FileSystem::createDirectory(folder, &error)) {
        Log::write("Unable to write the pasteboard: %@", { error });
        return;
    }
    ::chmod(folder.utf8().c_str(), privateFolderMode);

    std::lock_guard lock(m_lock);
    FileLock fileLock(m_backingFile);
    auto list = Array::create();
    for (const auto& item : cleaned)
        list->append(item);
    auto stored = Dictionary::create({ { changeCountKey, read().changeCount + 1 }, { itemsKey, list } });
    std::optional<std::string> bytes = DefaultsEncoding::encode(stored);
    if (!bytes)
        return;
    // Made with the owner's access first: the atomic write keeps an existing file's mode.
    int fd = ::open(m_backingFile.utf8().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode);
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
        if (auto data = item->get(type).asRef<Data>())
            return data;
    }
    return nullptr;
}

void Pasteboard::setData(const RefPtr<Data>& data, const String& type)
{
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
    for (const char* type : { kUTTypeUTF8PlainText, kUTTypePlainText }) {
        for (const auto& item : items) {
            if (auto data = item->get(type).asRef<Data>())
                return String::fromUTF8(data->asStringView());
        }
    }
    return {};
}

int64_t Pasteboard::changeCount() const
{
    return read().changeCount;
}

} // namespace Orvex
