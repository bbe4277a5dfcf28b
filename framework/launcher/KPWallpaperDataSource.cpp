/*
 * Lists the wallpaper pictures, reads them on demand and makes their thumbnails on a background
 * thread. A request goes from thumbnailForFile into the queue; the one that finds the queue empty
 * starts a loader, which works from front to back, stores what it could make in m_thumbnails and
 * posts a notification. The list, the thumbnails, the queue and the loader threads are shared
 * under m_lock. That lock is not recursive, so it is released before file access, posting, joining
 * and calls to methods that take it.
 */
#include "launcher/KPWallpaperDataSource.h"

#include "core/NeverDestroyed.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "image/PhotoEffects.h"
#include "loop/Thread.h"
#include "model/KPActionDataSource.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "runtime/Log.h"
#include "utilities/UIImageExtended.h"
#include <algorithm>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPWallpaperDataSource)

KPWallpaperDataSource::KPWallpaperDataSource() = default;

KPWallpaperDataSource::~KPWallpaperDataSource()
{
    // The threads are moved out under the lock and joined by clear() after its release. A loader
    // takes m_lock to finish its picture, so joining while holding it would deadlock.
    std::vector<std::unique_ptr<Thread>> loaders;
    {
        std::lock_guard lock(m_lock);
        loaders.swap(m_loaders);
    }
    loaders.clear();
}

RefPtr<KPWallpaperDataSource> KPWallpaperDataSource::wallpaperDataSource()
{
    // Never destroyed: a loader may still be at work when the process ends.
    static NeverDestroyed<RefPtr<KPWallpaperDataSource>> shared([] {
        auto source = make<KPWallpaperDataSource>();
        source->loadWallpapers();
        return source;
    }());
    return shared.get();
}

String KPWallpaperDataSource::wallpapersFolder()
{
    return Paths::join(KPActionDataSource::appDataFolder(), "Wallpapers");
}

String KPWallpaperDataSource::customWallPaperFile()
{
    String documents = KPActionDataSource::documentsFolder();
    return documents.isEmpty() ? String() : Paths::join(documents, "wallpaper.jpg");
}

String KPWallpaperDataSource::customWallpaper()
{
    String path = customWallPaperFile();
    return !path.isEmpty() && FileSystem::fileExists(path) ? path : String();
}

void KPWallpaperDataSource::loadWallpapers()
{
    // The list is built in a local and moved in at the end, so the folder scan holds no lock.
    // Folder entries are relative paths, while the custom picture is added with its full path;
    // wallpaperForFile tells the two apart.
    std::vector<String> list;
    String folder = wallpapersFolder();
    if (FileSystem::isDirectory(folder)) {
        for (const String& path : FileSystem::subpathsOfDirectory(folder).value_or(std::vector<String> {})) {
            String extension = PathText::pathExtension(path).uppercased();
            if (extension == "JPG" || extension == "PNG")
                list.push_back(path);
        }
    }
    if (String custom = customWallpaper(); !custom.isNull())
        list.push_back(custom);
    std::lock_guard lock(m_lock);
    m_wallpapers = std::move(list);
    m_loaded = true;
}

std::vector<String> KPWallpaperDataSource::wallpapers()
{
    {
        std::lock_guard lock(m_lock);
        if (m_loaded)
            return m_wallpapers;
    }
    // The lock is released first because loadWallpapers takes it itself. Two first callers may
    // both read the folder; the later result stands.
    loadWallpapers();
    std::lock_guard lock(m_lock);
    return m_wallpapers;
}

void KPWallpaperDataSource::reset()
{
    // A loader at work is not stopped: it finishes and stores the picture in hand, then goes on
    // with whatever the queue holds by then.
    std::lock_guard lock(m_lock);
    m_thumbnails.clear();
    m_queue.clear();
}

bool KPWallpaperDataSource::isListed(const String& file) const
{
    std::lock_guard lock(m_lock);
    for (const String& listed : m_wallpapers) {
        if (listed == file)
            return true;
    }
    return false;
}

RefPtr<Image> KPWallpaperDataSource::wallpaperForFile(const String& file, bool blurred)
{
    if (file.isEmpty())
        return nullptr;
    // The custom path is compared first because the list may hold it too. The slash test then
    // keeps any other absolute entry from being joined to the folder.
    String custom = customWallPaperFile();
    String path;
    if (!custom.isEmpty() && file == custom)
        path = custom;
    else if (isListed(file) && !file.startsWith("/"))
        path = Paths::join(wallpapersFolder(), file);
    else
        return nullptr;
    RefPtr<Data> bytes = FileSystem::readFile(path);
    RefPtr<Image> image = bytes ? ImageCodec::decode(bytes->span()) : nullptr;
    if (image && blurred)
        return blur(*image);
    return image;
}

RefPtr<Image> KPWallpaperDataSource::blur(const Image& image)
{
    RefPtr<Bitmap> blurred = PhotoEffects::boxBlur(image.bitmap(), blurRadius);
    return blurred ? Image::create(std::move(blurred), image.scale()) : nullptr;
}

RefPtr<Image> KPWallpaperDataSource::thumbnailForFile(const String& file)
{
    {
        std::lock_guard lock(m_lock);
        auto found = m_thumbnails.find(file.toU16());
        if (found != m_thumbnails.end())
            return found->second;
    }
    queueThumbnailForFile(file);
    return nullptr;
}

void KPWallpaperDataSource::queueThumbnailForFile(const String& file)
{
    bool start = false;
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(file);
        // A size of 1 after the push means the queue was empty, so a loader must be started.
        // Asking for A and then B gives sizes 1 and 2: A starts the loader, and that same loader
        // goes on to B.
        start = m_queue.size() == 1;
    }
    if (start)
        startLoader(file);
}

void KPWallpaperDataSource::startLoader(const String& file)
{
    // The loaders are joined before the data source goes: they need no reference of their own.
    auto loader = std::make_unique<Thread>("Wallpaper thumbnails", [this, file] { loadThumbnailForFile(file); });
    std::vector<std::unique_ptr<Thread>> finished;
    {
        std::lock_guard lock(m_lock);
        // Loaders can overlap: one that has emptied the queue may still be winding down when the
        // next request starts another. Moving a finished one out leaves a null pointer, which the
        // erase below removes.
        for (auto& kept : m_loaders) {
            if (kept->isFinished())
                finished.push_back(std::move(kept));
        }
        std::erase(m_loaders, nullptr);
        m_loaders.push_back(std::move(loader));
    }
    // Joined outside the lock: a finishing loader may still be taking it.
    finished.clear();
}

bool KPWallpaperDataSource::isIdle() const
{
    // A wallpaper leaves the queue after it was worked on, not before, so an empty queue also
    // means none is in hand, unless reset() emptied it.
    std::lock_guard lock(m_lock);
    return m_queue.empty();
}

void KPWallpaperDataSource::dequeue(const String& file)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_queue, [&](const String& queued) { return queued == file; });
}

void KPWallpaperDataSource::loadThumbnailForFile(const String& file)
{
    String current = file;
    while (!current.isNull() && !Thread::isCurrentCancelled()) {
        try {
            RefPtr<Image> image = wallpaperForFile(current, false);
            if (image) {
                RefPtr<Image> thumbnail = UIImageExtended::resizeImageToFitSize(image, { thumbnailWidth, thumbnailHeight }, 2);
                std::lock_guard lock(m_lock);
                m_thumbnails[current.toU16()] = thumbnail;
            }
            // The lock taken above has been released here, so an observer on this thread can call
            // thumbnailForFile. When no picture could be read nothing was stored, and asking again
            // queues the name again.
            NotificationCenter::defaultCenter().post(thumbnailAvailableNotification, Value(current));
        } catch (const Exception& exception) {
            Log::write("Exception occurred: %@, %@", { exception.reason(), exception.name() });
        } catch (const std::exception& exception) {
            Log::write("Exception occurred: %@, %@", { String::fromUTF8(exception.what()), String() });
        }
        // Whatever happened, the wallpaper leaves the queue and the next one is made: one bad picture
        // must not stop every later thumbnail.
        std::lock_guard lock(m_lock);
        // Removing the name and choosing the next one share one lock. A request made meanwhile
        // either finds the queue filled and is picked up here, or finds it empty and starts a
        // loader of its own. Repeats of the name go together.
        std::erase_if(m_queue, [&](const String& queued) { return queued == current; });
        current = m_queue.empty() ? String() : m_queue.front();
    }
}

void KPWallpaperDataSource::setCustomWallpaper(const RefPtr<Image>& image)
{
    String path = customWallPaperFile();
    if (path.isEmpty())
        return;
    {
        // Every custom picture has the same path, so the old thumbnail would otherwise be served
        // for the new picture.
        std::lock_guard lock(m_lock);
        m_thumbnails.erase(path.toU16());
    }
    if (image) {
        RefPtr<Data> bytes = ImageCodec::encodeJPEG(*image, 1.0);
        if (!bytes || !FileSystem::writeAtomically(path, bytes->span())) {
            Log::write("The custom wallpaper could not be written");
            return;
        }
        std::lock_guard lock(m_lock);
        // Replacing an existing custom picture finds its path already listed; the test keeps it
        // there once.
        if (std::find(m_wallpapers.begin(), m_wallpapers.end(), path) == m_wallpapers.end())
            m_wallpapers.push_back(path);
        return;
    }
    FileSystem::removeItem(path);
    std::lock_guard lock(m_lock);
    std::erase(m_wallpapers, path);
}
