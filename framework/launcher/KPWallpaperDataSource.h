#pragma once

#include "runtime/Object.h"
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvex {
class Image;
class Thread;
} // namespace Orvex

// The wallpapers behind the launcher and the glance preview: the pictures of the bundle's
// "App Data/Wallpapers" folder (JPEG and PNG files, by paths relative to it) and the person's own picture
// ("wallpaper.jpg" in the documents folder), loaded whole or blurred, with small thumbnails made on a
// background thread one at a time in the order asked. "wallpaperThumbnailAvailable" is posted (object:
// the wallpaper) from that thread once per wallpaper worked on, whether a picture could be read or not.
//
// The list, the thumbnails and the queue are shared by the main thread and the loader under one lock.
// A wallpaper is read only when it is a name of the list or exactly the custom file's path: the
// "wallpaper" setting (which a restore may write) never names another file.
class KPWallpaperDataSource final : public Orvex::Object {
    ORVEX_OBJECT(KPWallpaperDataSource, Orvex::Object)
public:
    static constexpr const char* thumbnailAvailableNotification = "wallpaperThumbnailAvailable";
    static constexpr double thumbnailWidth = 80;
    static constexpr double thumbnailHeight = 142;
    static constexpr double blurRadius = 20;

    KPWallpaperDataSource();
    ~KPWallpaperDataSource() override;

    // The process's instance, made (and its list read) on first use.
    static Orvex::RefPtr<KPWallpaperDataSource> wallpaperDataSource();

    // The list, read when none is held.
    std::vector<Orvex::String> wallpapers();
    void loadWallpapers();
    // Forgets the thumbnails and the queue.
    void reset();
    static Orvex::String wallpapersFolder();

    // The thumbnail made so far, else null after queueing the wallpaper.
    Orvex::RefPtr<Orvex::Image> thumbnailForFile(const Orvex::String&);
    void queueThumbnailForFile(const Orvex::String&);
    // Makes one thumbnail on the calling thread, then goes on with the queue.
    void loadThumbnailForFile(const Orvex::String&);
    // Whether the loader has nothing left to do.
    bool isIdle() const;

    // The picture, blurred when asked; null for a name outside the list, an unreadable file or none.
    Orvex::RefPtr<Orvex::Image> wallpaperForFile(const Orvex::String&, bool blur);
    // A gaussian blur of about 20 pixels, the size of the picture kept.
    static Orvex::RefPtr<Orvex::Image> blur(const Orvex::Image&);

    // The custom file's path, whether it exists or not; its path when it exists, else null.
    static Orvex::String customWallPaperFile();
    static Orvex::String customWallpaper();
    // Writes the picture as the custom wallpaper (JPEG, best quality), or deletes it for null.
    void setCustomWallpaper(const Orvex::RefPtr<Orvex::Image>&);

private:
    bool isListed(const Orvex::String&) const;
    void startLoader(const Orvex::String&);
    void dequeue(const Orvex::String&);

    mutable std::mutex m_lock;
    bool m_loaded { false };
    std::vector<Orvex::String> m_wallpapers;
    std::map<std::u16string, Orvex::RefPtr<Orvex::Image>> m_thumbnails;
    std::deque<Orvex::String> m_queue;
    // Loaders that have finished are joined when the next one starts.
    std::vector<std::unique_ptr<Orvex::Thread>> m_loaders;
};
