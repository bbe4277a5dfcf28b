// KPAction: the icons of variable types.

#include "model/KPAction.h"

#include "image/Image.h"
#include "model/KPVariableClass.h"
#include "runtime/ClassInfo.h"
#include "services/KPBundleImage.h"
#include "utilities/UIImageExtended.h"
#include <mutex>
#include <unordered_map>

using namespace Orvex;

namespace {

// Classes are held by name because a row may name a class that this process does not have; the
// name is resolved when the table is searched.
struct VariableIconRow {
    const char* className;
    const char* imageName;
};

// First match wins, by runtime class name; a class that is not registered in this process matches
// nothing. "NSObject" ends the table, so every class finds an image.
constexpr VariableIconRow variableIconRows[] = {
    { "NSString", "notepad" },
    { "KPLocation", "location-pin" },
    { "KPAddress", "home" },
    { "KPContact", "contact" },
    { "KPContactValueHolder", "contact" },
    { "KPContactPhone", "phone" },
    { "KPContactEmail", "envelope" },
    { "KPContactInstantMessage", "chat" },
    { "KPContactURL", "globe" },
    { "NSURL", "globe" },
    { "UIImage", "photo" },
    { "KPImageValueHolder", "photo" },
    { "KPPasteboardWrapper", "paste" },
    { "NSDate", "date" },
    { "KPDate", "date" },
    { "EKCalendar", "calendar" },
    { "KPCalendarImpl", "calendar" },
    { "EKEvent", "calendar" },
    { "KPEventValueHolder", "calendar" },
    { "EKReminder", "checkmark" },
    { "KPReminderValueHolder", "checkmark" },
    { "HTMLElement", "file-type-html" },
    { "KPCustomAccount", "keyhole" },
    { "NSData", "box" },
    { "KPDataValueHolder", "box" },
    { "DeviceInformation", "settings" },
    { "MPMediaItem", "media-item" },
    { "MPMediaItemCollection", "media-item-collection" },
    { "MPMediaQuery", "media-query" },
    { "KPMediaQuery", "media-query" },
    { "FeedItem", "rss" },
    { "NSTimeZone", "clock" },
    { "KPBarCode", "qrcode" },
    { "NSNumber", "calculator" },
    { "UIColor", "palette" },
    { "KPGroup", "stack-2" },
    { "KPNFCPayload", "rf" },
    { "KPPhotoClassificationResult", "photo-classification-result" },
    { "KPGlance", "glance" },
    { "KPChatMessage", "chat" },
    { "KPObjectFactory", "beaker" },
    { "KPChatConversation", "chat-bubbles" },
    { "NSObject", "magic-wand" },
};

// Walks the table from the top and tests ancestry, not just identity, so a subclass without a row
// of its own takes the image of its nearest listed match. A row for a derived class must stand
// above the row of its base, or the base hides it.
const char* variableIconName(const ClassInfo& info)
{
    for (const auto& row : variableIconRows) {
        const ClassInfo* rowClass = ClassInfo::named(row.className);
        if (rowClass && info.isSubclassOf(*rowClass))
            return row.imageName;
    }
    // Reached when not even the "NSObject" row matches, for instance because that class is not
    // registered; the image name is the same as in that row.
    return "magic-wand";
}

} // namespace

RefPtr<Image> KPAction::iconForVariableClass(const ClassInfo* info)
{
    // Screens ask on the main thread; the lock only keeps a stray caller from tearing the map.
    static std::mutex lock;
    // Keyed by the address of the class info. Entries are never removed, so each image found stays
    // for the life of the process.
    static std::unordered_map<const ClassInfo*, RefPtr<Image>> cache;
    std::lock_guard guard(lock);
    if (auto found = cache.find(info); found != cache.end())
        return found->second;
    // A null class takes the general image and is cached under the null key. An image that is not
    // found is left out of the cache, so the next call looks again.
    RefPtr<Image> image = KPBundleImage::named(String(info ? variableIconName(*info) : "magic-wand"));
    if (image)
        cache.emplace(info, image);
    return image;
}

RefPtr<Image> KPAction::iconForVariableClass(const ClassInfo* elementClass, const ClassInfo* containerClass, const Color* tint)
{
    RefPtr<Image> icon = iconForVariableClass(elementClass);
    // Tinting comes before the badge is added, so the badge keeps its own colours. The tinted
    // image is not cached and is made anew on each call.
    if (icon && tint)
        icon = UIImageExtended::imageWithTintColor(*icon, *tint);
    // Without a container the value is a single one and needs no badge. With one, an NSString
    // element in an NSArray gives "notepad" combined with "type-list"; if the badge image is
    // missing, the plain icon is returned.
    if (!containerClass || !icon)
        return icon;
    // Only the dictionary class itself is a map: its subclasses take the list badge.
    RefPtr<Image> badge = KPBundleImage::named(String(containerClass->name() == "NSDictionary" ? "type-map" : "type-list"));
    return badge ? UIImageExtended::combinedImage(*icon, *badge) : icon;
}

RefPtr<Image> KPAction::iconForVariableType(const KPVariableClass& type, const Color* tint)
{
    // A collection type supplies both classes: a map of NSObject values becomes "magic-wand" with
    // the "type-map" badge.
    return iconForVariableClass(type.elementClass(), type.collectionClass(), tint);
}
