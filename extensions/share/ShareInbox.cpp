#include "ShareInbox.h"

#include "crypto/UUID.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "net/URL.h"
#include "runtime/Log.h"
#include "runtime/Value.h"
#include "text/FileNameSanitizer.h"
#include "types/TypeDatabase.h"
#include "types/TypeIdentifiers.h"
#include <filesystem>

using namespace Orvex;

namespace {

constexpr const char* sharedDataGroup = "group.61lanterns.orvex.sharedData";
constexpr const char* sharedDataFolderName = "Shared Data";
constexpr const char* descriptionFileName = "description.txt";
// The readers of the inbox and of local storage list no entry of this name: an item under it would be lost.
constexpr const char* unlistedFileName = ".DS_Store";

// The longest name a file system takes, in bytes.
constexpr size_t maximumNameBytes = 255;

String withExtension(const String& name, const String& extension)
{
    return extension.isEmpty() ? name : name + "." + extension;
}

String inboxFolderPath()
{
    String container = Paths::containerPathForGroup(sharedDataGroup);
    return Paths::join(container.isNull() ? Paths::join(Paths::dataRoot(), "Containers") : container, sharedDataFolderName);
}

// The folders whose entries change when the folder and its missing parents are made: the parent of each
// missing one.
std::vector<String> parentsOfMissingFolders(const String& path)
{
    std::vector<String> parents;
    std::filesystem::path folder(path.utf8());
    std::error_code error;
    while (folder.has_relative_path() && !std::filesystem::exists(folder, error) && !error) {
        folder = folder.parent_path();
        parents.push_back(String(folder.string()));
    }
    return parents;
}

// "name.ext", or "name N.ext" from the second on; the name is cut, between characters, so that its number
// and extension still fit into a file name.
String numberedName(const String& name, const String& extension, int32_t number)
{
    std::string suffix = number > 1 ? " " + std::to_string(number) : std::string();
    if (!extension.isEmpty())
        suffix += "." + extension.utf8();
    std::string base = name.utf8();
    if (base.size() + suffix.size() > maximumNameBytes) {
        size_t cut = suffix.size() < maximumNameBytes ? maximumNameBytes - suffix.size() : 0;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    return String::fromUTF8(base + suffix);
}

// Names the readers pass over: the typed text's own, one that no reader lists, and the shape of a file
// still being written.
bool isReservedName(const String& name)
{
    return name.equalsIgnoringCase(descriptionFileName) || name == unlistedFileName || FileSystem::isTemporaryName(name);
}

} // namespace

String ShareInbox::sharedDataFolder()
{
    String folder = inboxFolderPath();
    String error;
    if (!FileSystem::createDirectory(folder, &error))
        Log::write("Unable to create a directory: %@", { error });
    return folder;
}

String ShareInbox::utiForPath(const String& path)
{
    String extension = PathText::pathExtension(path);
    String uti = TypeDatabase::shared().identifierForFilenameExtension(extension);
    if (TypeDatabase::isDynamic(uti)) {
        String lower = extension.lowercased();
        if (lower == "action")
            return "com.61lanterns.orvex.Action";
        if (lower == "actions")
            return "com.61lanterns.orvex.Actions";
    }
    return uti;
}

String ShareInbox::extensionForUti(const String& uti)
{
    return TypeDatabase::shared().preferredFilenameExtension(uti);
}

RefPtr<Data> ShareInbox::readSharedFile(const String& path)
{
    std::error_code error;
    bool isFile = std::filesystem::status(path.utf8(), error).type() == std::filesystem::file_type::regular;
    return isFile ? FileSystem::readFile(path) : nullptr;
}

void ShareInbox::addItem(Item item)
{
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(item));
}

bool ShareInbox::addImage(std::span<const uint8_t> bytes)
{
    RefPtr<Image> image = ImageCodec::decode(bytes);
    RefPtr<Data> jpeg = image ? ImageCodec::encodeJPEG(*image, 1.0) : nullptr;
    if (!jpeg)
        return false;
    addItem({ kUTTypeJPEG, std::move(jpeg), {} });
    return true;
}

bool ShareInbox::addLink(const String& link)
{
    RefPtr<URL> url = URL::create(link);
    // A name without a scheme is a file's path, relative to the folder the program was started in.
    if (!url || url->scheme().isEmpty()) {
        std::error_code error;
        auto path = std::filesystem::absolute(link.utf8(), error);
        url = error ? nullptr : URL::fileURLWithPath(String(path.string()));
    }
    if (!url)
        return false;
    if (!url->isFileURL()) {
        addItem({ kUTTypeURL, Data::create(std::string_view(url->absoluteString().utf8())), {} });
        return true;
    }
    // The file the person chose; only its last component names the item.
    String path = url->path();
    RefPtr<Data> bytes = readSharedFile(path);
    if (!bytes)
        return false;
    String name = FileNameSanitizer::sanitize(PathText::deletingPathExtension(PathText::lastPathComponent(path)));
    addItem({ utiForPath(path), std::move(bytes), name });
    return true;
}

void ShareInbox::addContact(RefPtr<Data> card)
{
    if (card)
        addItem({ kUTTypeVCard, std::move(card), {} });
}

std::vector<String> ShareInbox::complete(const String& typedText)
{
    std::vector<Item> items;
    {
        std::lock_guard lock(m_lock);
        items.swap(m_items);
    }
    std::vector<String> written;
    if (items.empty())
        return written;
    // A share into folders made now survives a crash only with their names flushed too.
    std::vector<String> madeParents = parentsOfMissingFolders(inboxFolderPath());
    String folder = sharedDataFolder();
    std::vector<FileSystem::NewFile> files;
    std::vector<String> names;
    for (const Item& item : items) {
        String extension = item.type == kUTTypeURL ? String("url") : extensionForUti(item.type);
        String name = item.name.isEmpty() ? UUID::createString() : item.name;
        files.push_back({ item.data->span(), [name, extension](int32_t attempt) -> String {
            String candidate = numberedName(name, extension, attempt + 1);
            // Kept for the typed text, whoever shares a file of that name.
            return isReservedName(candidate) ? numberedName(name, extension, attempt + 2) : candidate;
        } });
        names.push_back(name);
    }
    std::string text = typedText.utf8();
    if (!text.empty()) {
        // The text of an earlier share that was not imported yet stays: this one goes under
        // "description 2.txt" and so on, which the reader lists as a text item. It takes its name last.
        files.push_back({ std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), [](int32_t attempt) -> String {
            return attempt ? withExtension(String("description ") + String::number(int64_t(attempt) + 1), "txt") : String(descriptionFileName);
        } });
    }
    FileSystem::NewFilesWritten stored = FileSystem::writeUnderFreeNames(folder, files, madeParents);
    for (size_t index = 0; index < files.size(); ++index) {
        if (!stored.names[index].isNull())
            written.push_back(stored.names[index]);
        else if (index < names.size())
            Log::write("Unable to write the shared item '%@': %@", { names[index], stored.errors[index] });
        else
            Log::write("Unable to write the shared text: %@", { stored.errors[index] });
    }
    if (!stored.flushError.isNull())
        Log::write("Unable to flush the share inbox: %@", { stored.flushError });
    return written;
}
