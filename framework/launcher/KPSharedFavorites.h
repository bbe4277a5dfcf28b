#pragma once

#include "runtime/Object.h"
#include "model/KPActionIconLoader.h"
#include "runtime/String.h"
#include "services/KPStorageConstants.h"
#include <mutex>
#include <vector>

namespace Orvex {
class Array;
class Dictionary;
class UserDefaults;
} // namespace Orvex
class KPAction;
class KPFavoritesDataSourceResult;
class KPSharedFavorite;

inline constexpr const char* SHARED_FAVORITES_DOMAIN_DEFAULT = "default";
inline constexpr const char* SHARED_FAVORITES_DOMAIN_IMESSAGE = "iMessage";
inline constexpr const char* PROP_SHARED_FAVORITES_PINNED_FAVORITES = "pinnedFavorites";
inline constexpr const char* PROP_SHARED_FAVORITES_FAVORITES = "favorites";
inline constexpr const char* PROP_SHARED_FAVORITES_IMAGE_FILE = "imageFile";
inline constexpr const char* PROP_SHARED_FAVORITES_IMAGE_FILE_DATA = "data";
inline constexpr const char* PROP_SHARED_FAVORITES_IMAGE_FILE_TIMESTAMP = "timestamp";
inline constexpr const char* NOTIFICATION_FAVORITES_AVAILABLE = "favoritesAvailable";

// What favorites keep beside usage records, in the suite "group.61lanterns.orvex.sharedFavorites" that
// every executable of the user shares: per domain (nil or "default" for the host and the widget,
// "iMessage" for the Messages extension) the pinned favorites and their manual order, one flag for all
// domains choosing automatic or manual order of the pins, and the widget export. Pins and orders are read
// from the suite at every request, so each process sees the others' latest.
class KPSharedFavorites final : public Orvex::Object, public KPActionIconLoader {
    ORVEX_OBJECT(KPSharedFavorites, Orvex::Object)
public:
    static constexpr const char* suiteName = "group.61lanterns.orvex.sharedFavorites";
    static constexpr const char* automaticallySortKey = "automaticallySortPinnedFavorites";

    // One instance per domain name; null, "" and "default" are the default domain, whose `domain` is null.
    static Orvex::RefPtr<KPSharedFavorites> sharedFavorites(const Orvex::String& domain = {});
    // A new instance outside the registry; `sharedFavorites` is the way in.
    static Orvex::RefPtr<KPSharedFavorites> favoritesWithDomain(const Orvex::String& domain);
    explicit KPSharedFavorites(Orvex::String domain);
    ~KPSharedFavorites() override;

    const Orvex::String& domain() const { return m_domain; }

    static Orvex::String propertyPrefix() { return PROP_SHARED_FAVORITES_PREFIX; }
    // "<prefix>.<domain>.<name>", or "<prefix>.<name>" without a domain.
    static Orvex::String composeKey(const Orvex::String& name, const Orvex::String& domain);
    static Orvex::String propertyPinnedFavorites(const Orvex::String& domain);
    static Orvex::String propertyPinnedFavoritesSortOrder(const Orvex::String& domain);
    static Orvex::String propertyFavorites(const Orvex::String& domain);
    static Orvex::String propertyWidgetEnabled(const Orvex::String& domain);
    static Orvex::String propertyWidgetLayout(const Orvex::String& domain);
    static Orvex::String propertyImageFile(const Orvex::String& domain);
    static Orvex::String propertyImageFileData() { return PROP_SHARED_FAVORITES_IMAGE_FILE_DATA; }
    static Orvex::String propertyImageFileTimestamp() { return PROP_SHARED_FAVORITES_IMAGE_FILE_TIMESTAMP; }
    // "<prefix>.imageFile[<file name>]": one image entry for every domain.
    static Orvex::String composeImageFileKey(const Orvex::String& fileName);

    Orvex::RefPtr<Orvex::UserDefaults> userDefaults();

    // Pins, in pinning order; a new mutable list, empty when there is none.
    Orvex::RefPtr<Orvex::Array> pinnedFavorites();
    void setPinnedFavorites(const Orvex::RefPtr<Orvex::Array>&);
    // The first pin while no usage was ever recorded posts "favoritesAvailable".
    void addPinnedFavoriteByUID(const Orvex::String& uid);
    void removePinnedFavoriteByUID(const Orvex::String& uid);
    bool isPinnedFavoriteByUID(const Orvex::String& uid);
    void togglePinnedFavoriteByUID(const Orvex::String& uid);
    // The same, by the action's uid.
    void addPinnedFavorite(const KPAction&);
    void removePinnedFavorite(const KPAction&);
    bool isPinnedFavorite(const KPAction&);
    void togglePinnedFavorite(const KPAction&);

    // The pins, the order flag and the order, read together (one opening of the suite).
    struct PinState {
        Orvex::RefPtr<Orvex::Array> pinned;
        bool automatic { true };
        Orvex::RefPtr<Orvex::Dictionary> sortOrder;
    };
    PinState pinState();
    // Uid to position (0 first), or null.
    Orvex::RefPtr<Orvex::Dictionary> pinnedFavoritesSortOrder();
    void setPinnedFavoritesSortOrder(const Orvex::RefPtr<Orvex::Dictionary>&);
    // Each pinned action gets its position in the list.
    void updatePinnedFavoritesSortOrder(const std::vector<Orvex::RefPtr<KPAction>>&);
    void updatePinnedFavoritesSortOrderForCurrentFavorites();
    bool automaticallySortPinnedFavorites();
    // Turning it on drops this domain's order; turning it off freezes the present order.
    void setAutomaticallySortPinnedFavorites(bool);

    // The widget export: the domain's first 8 favorites as records, the images of every favorite's
    // icons, the widget's enabled flag and layout. Only this domain's keys and the image entries change.
    void exportFavorites(const KPFavoritesDataSourceResult&);
    static std::vector<Orvex::RefPtr<KPSharedFavorite>> actionsToFavorites(const KPFavoritesDataSourceResult&);
    bool widgetEnabled();
    int64_t widgetLayout();
    // The records of the last export, read back when never read or when asked to.
    std::vector<Orvex::RefPtr<KPSharedFavorite>> favorites(bool reload);

    // KPActionIconLoader: the exported image of the icon's file.
    Orvex::RefPtr<Orvex::Image> loadIcon(const KPActionIcon&) override;

private:
    void exportActionIconImage(const Orvex::String& fileName, int64_t iconType, Orvex::UserDefaults&,
        std::vector<Orvex::String>& oldProperties);
    void loadFavorites();

    Orvex::String m_domain;
    std::mutex m_suiteLock;
    Orvex::RefPtr<Orvex::UserDefaults> m_suite;
    Orvex::String m_suiteRoot;
    std::mutex m_lock;
    std::vector<Orvex::RefPtr<KPSharedFavorite>> m_favorites;
    bool m_favoritesRead { false };
};
