/*
 * Walks a music folder and turns its audio files into items and its M3U files into playlists. A
 * scan gathers both kinds of file first and reads the playlists last, since a playlist can only
 * name items already indexed by path. Tags come from MediaTagReader and are kept with a stamp of
 * the file, so a later scan reads only new or changed files. A mutex guards that cache for the
 * whole scan, and the default library has a lock of its own.
 */
#include "media/MediaLibrary.h"

#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "fs/StoreFiles.h"
#include "media/MediaTagReader.h"
#include <algorithm>
#include <filesystem>
#include <set>

namespace Orvex {

namespace fs = std::filesystem;

// What the last scan kept of a file; the item holds as long as the stamp stays equal.
struct MediaLibrary::Entry {
    StoreFiles::Stamp stamp;
    // Null for a file that TagLib could not read.
    RefPtr<MediaItem> item;
};

namespace {

std::string loweredName(std::string text)
{
    // Lowers byte by byte, not by Unicode rules; std::tolower is undefined for negative char
    // values, hence the unsigned cast.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isAudioExtension(const std::string& extension)
{
    static const std::set<std::string> extensions { ".mp3", ".m4a", ".m4b", ".aac", ".mp4", ".flac", ".ogg", ".oga",
        ".opus", ".wav", ".aif", ".aiff", ".wma", ".ape", ".mpc", ".wv", ".spx" };
    return extensions.count(extension);
}

// The name must be given in lower case. Only folders are looked at: "Podcasts/Show/1.mp3" lies
// below "podcasts", a file "podcasts.mp3" at the root does not.
bool hasFolderNamed(const fs::path& relative, const char* name)
{
    for (const auto& part : relative.parent_path()) {
        if (loweredName(part.string()) == name)
            return true;
    }
    return false;
}

RefPtr<MediaItem> readItem(const fs::path& path, const fs::path& relative)
{
    bool podcastMark = false;
    auto fields = MediaTagReader::read(String(path.string()), &podcastMark);
    if (!fields)
        return nullptr;
    // Taken from the path below the root, so moving the whole folder leaves this input unchanged,
    // while a rename within it does not.
    fields->persistentID = MediaItem::persistentIDFor("item", String(relative.generic_string()));
    fields->assetPath = String(path.string());
    if (fields->title.isEmpty())
        fields->title = String(path.stem().string());
    std::string genre = loweredName(fields->genre.utf8());
    std::string extension = loweredName(path.extension().string());
    // Tested before audiobooks, so an ".m4b" file below "Podcasts" is a podcast. Without an album
    // tag the enclosing folder gives the title: "Podcasts/Show/1.mp3" yields "Show".
    if (podcastMark || genre == "podcast" || hasFolderNamed(relative, "podcasts")) {
        fields->mediaType = MediaType::Podcast;
        fields->podcastTitle
            = fields->albumTitle.isEmpty() ? String(path.parent_path().filename().string()) : fields->albumTitle;
    } else if (extension == ".m4b" || genre == "audiobook" || genre == "audiobooks"
        || hasFolderNamed(relative, "audiobooks")) {
        fields->mediaType = MediaType::AudioBook;
    }
    return MediaItem::create(std::move(*fields));
}

// An M3U playlist: its entries that name items of the library, in order.
RefPtr<MediaPlaylist> readPlaylist(
    const fs::path& path, const fs::path& relative, const std::map<std::string, RefPtr<MediaItem>>& byPath)
{
    auto data = FileSystem::readFile(String(path.string()));
    if (!data)
        return nullptr;
    std::string text(data->asStringView());
    // A UTF-8 byte order mark would hide the first line's "#" or spoil its path.
    if (text.starts_with("\xEF\xBB\xBF"))
        text = text.substr(3);
    String name(path.stem().string());
    std::vector<RefPtr<MediaItem>> items;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.starts_with("#PLAYLIST:")) {
            name = String(line.substr(10)).trimmed();
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        if (line.starts_with("file://"))
            line = line.substr(7);
        fs::path entry(line);
        // Relative entries count from the playlist's own folder: "../a.mp3" in "/m/lists/x.m3u"
        // becomes "/m/a.mp3" once normalised, the spelling of the index keys. Entries not in the
        // index are dropped, and repeated ones stay repeated.
        if (entry.is_relative())
            entry = path.parent_path() / entry;
        auto found = byPath.find(entry.lexically_normal().string());
        if (found != byPath.end())
            items.push_back(found->second);
    }
    return MediaPlaylist::create(
        name, MediaItem::persistentIDFor("playlist", String(relative.generic_string())), std::move(items));
}

} // namespace

RefPtr<MediaLibrary> MediaLibrary::defaultLibrary()
{
    static std::mutex mutex;
    static RefPtr<MediaLibrary> library;
    std::lock_guard lock(mutex);
    String folder = defaultFolder();
    // A changed data root gives a new library; holders of the old one keep it through their
    // reference.
    if (!library || library->folder() != folder)
        library = create(folder);
    return library;
}

String MediaLibrary::defaultFolder()
{
    return Paths::join(Paths::dataRoot(), "Music");
}

RefPtr<MediaLibrary> MediaLibrary::create(const String& folder)
{
    return make<MediaLibrary>(folder);
}

MediaLibrary::MediaLibrary(const String& folder) : m_folder(folder)
{
}

MediaLibrary::~MediaLibrary() = default;

MediaLibrary::Contents MediaLibrary::contents()
{
    std::lock_guard lock(m_mutex);
    Contents contents;
    fs::path root(m_folder.utf8());
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        m_entries.clear();
        return contents;
    }
    // Resolves links and ".." in the root, so that the file keys match the normalised paths of
    // playlist entries.
    root = fs::canonical(root, error);
    std::map<std::string, std::unique_ptr<Entry>> entries;
    std::vector<fs::path> playlistFiles;
    for (auto iterator = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && iterator != fs::recursive_directory_iterator(); iterator.increment(error)) {
        const fs::path& path = iterator->path();
        if (path.filename().string().starts_with(".")) {
            // Skipping the entry alone would still descend into a hidden folder.
            if (iterator->is_directory(error))
                iterator.disable_recursion_pending();
            continue;
        }
        std::string extension = loweredName(path.extension().string());
        if (extension == ".m3u" || extension == ".m3u8") {
            playlistFiles.push_back(path);
            continue;
        }
        if (!isAudioExtension(extension))
            continue;
        auto stamp = StoreFiles::stamp(String(path.string()));
        if (!stamp)
            continue;
        std::string key = path.string();
        auto known = m_entries.find(key);
        // With an equal stamp the entry moves over with the same item object. A file that could
        // not be read keeps its null item and is not tried again until it changes.
        if (known != m_entries.end() && known->second->stamp == *stamp) {
            entries[key] = std::move(known->second);
            continue;
        }
        auto entry = std::make_unique<Entry>();
        entry->stamp = *stamp;
        entry->item = readItem(path, path.lexically_relative(root));
        entries[key] = std::move(entry);
    }
    // Entries not moved over belong to files that are gone or changed, and go away with the old
    // map.
    m_entries = std::move(entries);

    std::map<std::string, RefPtr<MediaItem>> byPath;
    for (const auto& [path, entry] : m_entries) {
        if (!entry->item)
            continue;
        contents.items.push_back(entry->item);
        byPath[path] = entry->item;
    }
    // Directory iteration has no set order.
    std::sort(playlistFiles.begin(), playlistFiles.end());
    for (const auto& path : playlistFiles) {
        if (auto playlist = readPlaylist(path, path.lexically_relative(root), byPath))
            contents.playlists.push_back(playlist);
    }
    return contents;
}

} // namespace Orvex
