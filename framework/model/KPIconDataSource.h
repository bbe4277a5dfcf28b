#pragma once

#include "model/KPActionIconType.h"
#include "runtime/Value.h"
#include <mutex>
#include <optional>
#include <vector>

namespace Orvex {
class Array;
class Image;
} // namespace Orvex
class KPActionIcon;
class KPAppActionIcon;

// Turns an icon's file name and kind into an image, keeps icon images in the shared images suite (so
// every executable sees them) and lists what the icon pickers offer: the glyph set and the app icons.
//
// Icon files live in a folder per kind: the bundle's "App Data/Icons" (built-in apps, by uid) and
// "App Data/Glyphs" (the glyph set at 1x, 2x and 3x), and the documents folders "Icons", "Contact
// Icons" and "Photo Icons" of older versions. A file found in a documents folder is moved into the
// suite on first use. Files are only ever deleted from those documents folders, and a name of several
// path components is read only inside the system's own folders.
class KPIconDataSource final : public Orvex::Object {
    ORVEX_OBJECT(KPIconDataSource, Orvex::Object)
public:
    KPIconDataSource() = default;
    static Orvex::RefPtr<KPIconDataSource> iconDataSource();

    // The folder of a kind's icons (bundle or documents); null, with a log line, for an unknown kind.
    static Orvex::String iconsFolder(KPActionIconType, bool inDocuments);
    // A single-component name in the kind's folder, with the extension "png" when it has none; a name
    // of several components unchanged.
    static Orvex::String resolveIconPath(const Orvex::String& name, KPActionIconType, bool inDocuments);
    static Orvex::RefPtr<Orvex::Image> iconWithName(const Orvex::String& name, KPActionIconType);
    // Keeps the image as PNG in the images suite under the path's last component.
    static void storeIcon(const Orvex::Image&, const Orvex::String& path, KPActionIconType);
    // Every icon file of the kind's bundle folder, once per name whatever its scale, by file name.
    static std::vector<Orvex::RefPtr<KPActionIcon>> icons(KPActionIconType);
    // The built-in apps that have an icon file, then every user-added app.
    static std::vector<Orvex::RefPtr<KPAppActionIcon>> listAppIcons();
    // Whether the path names a file directly in the kind's documents folder.
    static bool isInIconsFolder(const Orvex::String& path, KPActionIconType);

    // The app icons, listed on first use; `reload` lists them again and loads every image (moving icon
    // files left on disk into the suite).
    std::vector<Orvex::RefPtr<KPAppActionIcon>> appIcons(bool reload = false);
    std::vector<Orvex::RefPtr<KPActionIcon>> glyphIcons();
    // 1 "Plain": the glyphs whose name does not end with "selected"; 2 "Selected": those whose name
    // does; anything else: all.
    std::vector<Orvex::RefPtr<KPActionIcon>> filteredGlyphIcons(int32_t filterIndex);
    // The filters of a kind as KPNamedIndex objects; null for kinds without filters.
    Orvex::RefPtr<Orvex::Array> filters(KPActionIconType) const;
    void reloadAppIcons() { }

private:
    std::mutex m_lock;
    std::optional<std::vector<Orvex::RefPtr<KPAppActionIcon>>> m_appIcons;
    std::optional<std::vector<Orvex::RefPtr<KPActionIcon>>> m_glyphIcons;
};
