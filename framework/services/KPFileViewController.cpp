/*
 * Forwards a file browser's settings to its first level and maps file extensions to image names.
 * The setters and `selectedFiles` look up the bottom view controller of the stack on each call and
 * pass the value on, so nothing is kept here and a call made before that level exists has no
 * effect. Deeper levels are not touched directly. The extension map is separate from any browser:
 * one table per process, guarded by its own mutex, read by `thumbnailFileName` and extended by
 * `addThumbnail`.
 */
#include "services/KPFileViewController.h"

#include "fs/PathText.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Set.h"
#include "services/KPBundleImage.h"
#include "services/KPFileTableViewController.h"
#include "ui/Storyboard.h"
#include "utilities/UIStoryboardOrvexFramework.h"
#include <mutex>
#include <unordered_map>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFileViewController)

namespace {

// The process's map of extension to image name, filled with the built-in rows on first use.
struct FileTypeIcons {
    FileTypeIcons()
    {
        add({ "zip", "jar", "war", "tar" }, "file-type-zip");
        add({ "gif", "jpeg", "jpg", "png", "tiff" }, "file-type-image");
        add({ "c", "cpp", "h", "hpp", "java", "js" }, "file-type-code");
        add({ "doc", "docx", "pages", "odt", "rtf", "pdf" }, "file-type-text-document");
        add({ "ppt", "pptx", "key" }, "file-type-pie-chart");
        add({ "xls", "xlsx", "numbers" }, "file-type-table");
        add({ "txt", "log" }, "file-type-text-file");
        add({ "htm", "html", "xml" }, "file-type-html");
        add({ "3g2", "3gp", "avi", "flv", "mp4", "mov", "m4v", "mpg", "wmv" }, "file-type-video");
        add({ "aif", "iff", "wav", "mid", "m4a" }, "file-type-audio");
        add({ "mp3u", "mp4a", "mp3", "wma" }, "file-type-music");
        add({ "csv" }, "file-type-tabular-data");
    }
    // Stores extensions as given, without folding case, so the rows above must be in lower case to
    // be found. It takes no lock, as it runs only from the constructor.
    void add(std::initializer_list<const char*> extensions, const char* name)
    {
        for (const char* extension : extensions)
            imageNames[String(extension)] = String(name);
    }

    // Held for every read or write of `imageNames` after construction, since an insert can rehash
    // the map under a concurrent lookup.
    std::mutex lock;
    std::unordered_map<String, String> imageNames;
};

FileTypeIcons& fileTypeIcons()
{
    // Initialisation of a local static is thread-safe, so the built-in rows are complete before
    // any caller gets the reference.
    static FileTypeIcons icons;
    return icons;
}

} // namespace

RefPtr<KPFileViewController> KPFileViewController::newInstance()
{
    // The screens must be registered before the storyboard is asked for one by identifier.
    KPFileTableViewController::registerScreens();
    RefPtr<ViewController> made
        = UIStoryboardOrvexFramework::utilityStoryboard()->instantiateViewControllerWithIdentifier("fileViewController");
    // Null when the storyboard yields a controller of another class.
    return RefPtr<KPFileViewController>(dynamic_cast<KPFileViewController*>(made.get()));
}

RefPtr<KPFileTableViewController> KPFileViewController::rootLevel() const
{
    if (viewControllers().empty())
        return nullptr;
    // Also null when the bottom controller is not a file table level, so callers must test the
    // result.
    return RefPtr<KPFileTableViewController>(dynamic_cast<KPFileTableViewController*>(viewControllers().front().get()));
}

void KPFileViewController::setBrowserTitle(const String& title)
{
    if (auto root = rootLevel())
        root->setTitle(title);
}

void KPFileViewController::setPrompt(const String& prompt)
{
    if (auto root = rootLevel())
        root->setPrompt(prompt);
}

void KPFileViewController::setDataSource(RefPtr<KPFileViewDataSource> source)
{
    if (auto root = rootLevel())
        root->setDataSource(std::move(source));
}

void KPFileViewController::setFileViewControllerDelegate(KPFileViewControllerDelegate* delegate)
{
    if (auto root = rootLevel())
        root->setFileViewControllerDelegate(delegate);
}

void KPFileViewController::setSingleSelection(bool flag)
{
    if (auto root = rootLevel())
        root->setSingleSelection(flag);
}

void KPFileViewController::setFolder(const String& folder)
{
    if (auto root = rootLevel())
        root->setFolder(folder);
}

RefPtr<Set> KPFileViewController::selectedFiles() const
{
    auto root = rootLevel();
    return root ? root->selectedFiles() : nullptr;
}

void KPFileViewController::setDoneButtonTitle(const String& title)
{
    if (auto root = rootLevel())
        root->setDoneButtonTitle(title);
}

void KPFileViewController::setCancelButtonTitle(const String& title)
{
    if (auto root = rootLevel())
        root->setCancelButtonTitle(title);
}

// Lower-cases each key to match the lookup; an extension already in the map, built-in or added,
// gets the new image name.
void KPFileViewController::addThumbnail(const std::vector<String>& extensions, const String& imageName)
{
    FileTypeIcons& icons = fileTypeIcons();
    std::lock_guard guard(icons.lock);
    for (const String& extension : extensions)
        icons.imageNames[extension.lowercased()] = imageName;
}

String KPFileViewController::thumbnailFileName(const String& file)
{
    String extension = PathText::pathExtension(file).lowercased();
    FileTypeIcons& icons = fileTypeIcons();
    std::lock_guard guard(icons.lock);
    auto found = icons.imageNames.find(extension);
    // An extension of "JPG" is looked up as "jpg" and gives "file-type-image"; an unlisted one
    // gives "document". The result is copied out before the guard releases the lock.
    return found == icons.imageNames.end() ? String("document") : found->second;
}

RefPtr<Image> KPFileViewController::thumbnail(const String& file)
{
    return KPBundleImage::named(thumbnailFileName(file));
}
