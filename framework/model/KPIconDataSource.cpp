/*
 * Turns an icon's name and kind into a path, decodes the image found there and hands app, contact
 * and photo icons over to the asset store of KPImageValueHolder. iconWithName joins the steps:
 * resolveIconPath gives the path, readImageFile the image, and imageOfAsset is asked when the disk
 * has none. The listings build icon objects from a folder walk or from the app directory. The
 * instance holds just two cached lists, both under m_lock.
 */
#include "model/KPIconDataSource.h"

#include "fs/FileSystem.h"
#include "fs/PathText.h"
#include "fs/Paths.h"
#include "image/ImageCodec.h"
#include "image/Screen.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPAppActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPNamedIndex.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Format.h"
#include "runtime/Log.h"
#include "utilities/KPImageValueHolder.h"
#include <algorithm>
#include <filesystem>
#include <set>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPIconDataSource)

namespace {

namespace fs = std::filesystem;

// The path comes back even when the folder could not be made, so a returned path does not prove
// that the folder exists.
String ensureFolder(const String& path)
{
    if (!FileSystem::isDirectory(path)) {
        String error;
        if (!FileSystem::createDirectory(path, &error))
            Log::write("Unable to create a directory: %@", { error });
    }
    return path;
}

String bundleFolder(const char* name)
{
    return Paths::join(KPActionDataSource::appDataFolder(), name);
}

String documentsFolder(const char* name)
{
    return ensureFolder(Paths::join(Paths::documentsFolder(), name));
}

fs::path canonical(const String& path)
{
    // weakly_canonical resolves links and ".." in the part that exists and accepts a missing tail,
    // so a file not yet there can be compared too. An error gives an empty path, which isBelow and
    // isInIconsFolder count as no match.
    std::error_code error;
    fs::path result = fs::weakly_canonical(fs::path(path.utf8()), error);
    return error ? fs::path() : result;
}

bool isBelow(const fs::path& path, const fs::path& root)
{
    if (path.empty() || root.empty())
        return false;
    // The comparison goes component by component: "/data/icons2" is not below "/data/icons",
    // although the text begins the same. The root itself counts as below.
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

// Names of several components come from stored records: they are read only inside the data root and
// the bundle.
bool isReadable(const String& path)
{
    fs::path target = canonical(path);
    return isBelow(target, canonical(Paths::dataRoot())) || isBelow(target, canonical(Paths::resourcesFolder()));
}

RefPtr<Image> decodeFile(const String& path, double scale)
{
    if (!FileSystem::fileExists(path) || FileSystem::isDirectory(path))
        return nullptr;
    RefPtr<Data> data = FileSystem::readFile(path);
    if (!data)
        return nullptr;
    ImageCodec::DecodeOptions options;
    options.scale = scale;
    return ImageCodec::decode(data->span(), options);
}

// The image file at the path, preferring its variant for the main screen's scale ("name@2x.png").
RefPtr<Image> readImageFile(const String& path)
{
    if (path.isEmpty() || !isReadable(path))
        return nullptr;
    double screenScale = Screen::mainScale();
    int wholeScale = static_cast<int>(screenScale);
    if (wholeScale > 1) {
        String variant = PathText::appendingPathExtension(
            PathText::deletingPathExtension(path) + format("@%dx", { wholeScale }), PathText::pathExtension(path));
        if (RefPtr<Image> image = decodeFile(variant, wholeScale))
            return image;
    }
    return decodeFile(path, 1);
}

RefPtr<Image> imageOfAsset(const String& path)
{
    RefPtr<Data> data = KPImageValueHolder::loadAsset(path);
    return data ? ImageCodec::decode(data->span()) : nullptr;
}

bool isBuiltInApp(const String& fileName)
{
    auto directory = KPAppDirectoryProvider::appDirectory();
    Value entry = directory->entryByUID(PathText::deletingPathExtension(PathText::lastPathComponent(fileName)));
    return entry && directory->isBuiltIn(entry);
}

} // namespace

RefPtr<KPIconDataSource> KPIconDataSource::iconDataSource()
{
    static const RefPtr<KPIconDataSource> shared = make<KPIconDataSource>();
    return shared;
}

String KPIconDataSource::iconsFolder(KPActionIconType type, bool inDocuments)
{
    // The flag matters just for app icons: glyphs come from the bundle, contact and photo icons
    // from the documents either way. Asking for a documents folder also creates it when it is
    // missing.
    switch (type) {
    case KPActionIconTypeAppIcon:
        return inDocuments ? documentsFolder("Icons") : bundleFolder("Icons");
    case KPActionIconTypeGlyph:
        return bundleFolder("Glyphs");
    case KPActionIconTypeContactPhoto:
        return documentsFolder("Contact Icons");
    case KPActionIconTypePhoto:
        return documentsFolder("Photo Icons");
    }
    Log::write("Invalid KPActionIconType: %d", { static_cast<int64_t>(type) });
    return {};
}

String KPIconDataSource::resolveIconPath(const String& name, KPActionIconType type, bool inDocuments)
{
    if (name.isEmpty())
        return {};
    if (PathText::pathComponents(name).size() > 1)
        return name;
    String folder = iconsFolder(type, inDocuments);
    if (folder.isNull())
        return {};
    String file = PathText::pathExtension(name).isEmpty() ? PathText::appendingPathExtension(name, "png") : name;
    return Paths::join(folder, file);
}

bool KPIconDataSource::isInIconsFolder(const String& path, KPActionIconType type)
{
    // Glyphs are refused because iconsFolder gives their bundle folder whatever the flag, and a
    // match here lets iconWithName delete the file.
    if (path.isEmpty() || type == KPActionIconTypeGlyph)
        return false;
    if (type != KPActionIconTypeAppIcon && type != KPActionIconTypeContactPhoto && type != KPActionIconTypePhoto)
        return false;
    fs::path folder = canonical(iconsFolder(type, true));
    fs::path target = canonical(path);
    return !folder.empty() && !target.empty() && target.parent_path() == folder;
}

RefPtr<Image> KPIconDataSource::iconWithName(const String& name, KPActionIconType type)
{
    // The documents come first, so a file there wins over the bundle's for the same app.
    String path = resolveIconPath(name, type, true);
    RefPtr<Image> image = readImageFile(path);
    if (type == KPActionIconTypeAppIcon && !image) {
        // Only app icons have a second folder to try. From here on `path` names the bundle file,
        // and the store is asked under that path.
        path = resolveIconPath(name, type, false);
        image = readImageFile(path);
    }
    if (type == KPActionIconTypeGlyph)
        return image;
    // A file moved on an earlier call is gone from disk, so the store is asked before giving up.
    if (!image)
        return path.isNull() ? nullptr : imageOfAsset(path);

    if (type == KPActionIconTypeAppIcon && isBuiltInApp(name))
        return image;
    RefPtr<Data> png = ImageCodec::encodePNG(*image);
    if (!png)
        return image;
    KPImageValueHolder::storeAsset(png, path);
    // Moved into the suite; the bundle and anything outside the documents icon folders stay.
    if (isInIconsFolder(path, type))
        FileSystem::removeItem(path);
    // Decoding the PNG again uses default options, as imageOfAsset does on later calls, instead of
    // returning the image read at the file's scale.
    RefPtr<Image> stored = ImageCodec::decode(png->span());
    return stored ? stored : image;
}

void KPIconDataSource::storeIcon(const Image& image, const String& path, KPActionIconType)
{
    if (RefPtr<Data> png = ImageCodec::encodePNG(image))
        KPImageValueHolder::storeAsset(png, path);
}

std::vector<RefPtr<KPActionIcon>> KPIconDataSource::icons(KPActionIconType type)
{
    std::vector<RefPtr<KPActionIcon>> result;
    // iconsFolder ignores the flag for contact and photo icons, so for those kinds the documents
    // folder is listed.
    String folder = iconsFolder(type, false);
    if (folder.isNull() || !FileSystem::isDirectory(folder))
        return result;
    auto entries = FileSystem::subpathsOfDirectory(folder);
    if (!entries)
        return result;
    std::set<String> seen;
    for (String relative : *entries) {
        String extension = PathText::pathExtension(relative);
        if (extension.uppercased() != "PNG" || FileSystem::isDirectory(Paths::join(folder, relative)))
            continue;
        String stem = PathText::deletingPathExtension(relative);
        int32_t marker = stem.find("@2x");
        if (marker < 0)
            marker = stem.find("@3x");
        if (marker >= 0)
            relative = PathText::appendingPathExtension(stem.substring(0, marker), extension);
        if (!seen.insert(relative).second)
            continue;
        result.push_back(KPActionIcon::iconWithFileName(relative, type));
    }
    std::stable_sort(result.begin(), result.end(),
        [](const RefPtr<KPActionIcon>& a, const RefPtr<KPActionIcon>& b) { return a->fileName() < b->fileName(); });
    return result;
}

std::vector<RefPtr<KPAppActionIcon>> KPIconDataSource::listAppIcons()
{
    auto directory = KPAppDirectoryProvider::appDirectory();
    std::vector<Value> entries = directory->mainAppDirectoryEntries();
    for (auto& entry : directory->userAppDirectoryEntries())
        entries.push_back(std::move(entry));
    std::vector<RefPtr<KPAppActionIcon>> result;
    for (const auto& entry : entries) {
        String uid = directory->uid(entry);
        auto hasFile = [&](bool inDocuments) {
            String path = resolveIconPath(uid, KPActionIconTypeAppIcon, inDocuments);
            return !path.isNull() && FileSystem::fileExists(path);
        };
        // A user-added app stays in the list without a file, since iconWithName may have moved its
        // icon into the store; only a built-in app without one is left out.
        if (!hasFile(false) && !hasFile(true) && directory->isBuiltIn(entry))
            continue;
        result.push_back(KPAppActionIcon::iconWithAppDirectoryEntry(entry));
    }
    return result;
}

std::vector<RefPtr<KPAppActionIcon>> KPIconDataSource::appIcons(bool reload)
{
    std::vector<RefPtr<KPAppActionIcon>> listed;
    {
        std::lock_guard guard(m_lock);
        if (m_appIcons && !reload)
            return *m_appIcons;
    }
    // The lock is free while listing and loading, so this slow work holds up no other caller. Two
    // callers may list at once; the list stored last stays.
    listed = listAppIcons();
    if (reload) {
        for (const auto& icon : listed)
            icon->icon();
    }
    std::lock_guard guard(m_lock);
    m_appIcons = listed;
    return listed;
}

std::vector<RefPtr<KPActionIcon>> KPIconDataSource::glyphIcons()
{
    {
        std::lock_guard guard(m_lock);
        if (m_glyphIcons)
            return *m_glyphIcons;
    }
    auto listed = icons(KPActionIconTypeGlyph);
    std::lock_guard guard(m_lock);
    // Another caller may have filled the list meanwhile; unlike in appIcons, the first one is
    // kept.
    if (!m_glyphIcons)
        m_glyphIcons = std::move(listed);
    return *m_glyphIcons;
}

std::vector<RefPtr<KPActionIcon>> KPIconDataSource::filteredGlyphIcons(int32_t filterIndex)
{
    auto glyphs = glyphIcons();
    if (filterIndex != 1 && filterIndex != 2)
        return glyphs;
    bool selected = filterIndex == 2;
    std::vector<RefPtr<KPActionIcon>> result;
    for (const auto& glyph : glyphs) {
        if (PathText::deletingPathExtension(glyph->fileName()).endsWith("selected") == selected)
            result.push_back(glyph);
    }
    return result;
}

RefPtr<Array> KPIconDataSource::filters(KPActionIconType type) const
{
    if (type != KPActionIconTypeGlyph)
        return nullptr;
    // The indexes must stay in step with filteredGlyphIcons, where 1 and 2 select and 0 falls
    // through to the full list.
    return Array::create({ KPNamedIndex::indexWithIndex(0, "All"), KPNamedIndex::indexWithIndex(1, "Plain"),
        KPNamedIndex::indexWithIndex(2, "Selected") });
}
