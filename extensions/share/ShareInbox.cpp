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
    RefPtr<Data> bytes = FileSystem::isDirectory(path) ? nullptr : FileSystem::readFile(path);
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
        auto numbered = [name, extension](int32_t attempt) {
            return attempt ? withExtension(name + " " + String::number(int64_t(attempt) + 1), extension) : withExtension(name, extension);
        };
        files.push_back({ item.data->span(), [numbered](int32_t attempt) -> String {
            String candidate = numbered(attempt);
            // Kept for the typed text, whoever shares a file of that name.
            bool reserved = candidate.equalsIgnoringCase(descriptionFileName) || candidate == unlistedFileName;
            return reserved ? numbered(attempt + 1) : candidate;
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
