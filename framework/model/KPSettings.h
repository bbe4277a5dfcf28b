#pragma once

#include "runtime/Object.h"
#include <cstdint>
#include <functional>
#include <mutex>

namespace Orvex {
class Array;
class ClassInfo;
class Color;
class Dictionary;
class Set;
class UserDefaults;
class SecretStore;
} // namespace Orvex

// The user's preferences, each under a plain key of the process's standard defaults (each executable
// keeps its own). A setter that changes a notifying key posts "notificationSettings" on the default
// notification centre with the key as object; setting a key to the value it has posts nothing and silent
// keys never post. Credentials of outside services are not kept in the defaults but in the secret store.
//
// Getters and setters may be called from any thread; the read-compare-write of a setter is not atomic.
class KPSettings final : public Orvex::Object {
    ORVEX_OBJECT(KPSettings, Orvex::Object)
public:
    static constexpr const char* notificationSettings = "notificationSettings";
    static constexpr int32_t recentColorsLimit = 32;

    // The process's settings over its standard defaults, made on first call. They follow the data root:
    // the defaults of the root in use at each call, with the settings' defaults registered on them.
    static KPSettings& getInstance();
    // Settings over other defaults (the standard defaults of the data root in use when null) and
    // secrets; the system version is read as a number where features depend on it.
    KPSettings(Orvex::RefPtr<Orvex::UserDefaults>, Orvex::RefPtr<Orvex::SecretStore>,
        Orvex::String systemVersion = platformSystemVersion());
    ~KPSettings() override;

    static Orvex::String platformSystemVersion();
    Orvex::RefPtr<Orvex::UserDefaults> userDefaults() const;

    // The custom wallpaper's path as the wallpaper store reports it; none until one is set.
    void setCustomWallpaperProvider(std::function<Orvex::String()>);
    // The same for the shared instance, which takes it when it is made: a process that never reads its
    // settings does not make them.
    static void setSharedCustomWallpaperProvider(std::function<Orvex::String()>);

    bool synchronize();
    void postNotification(const Orvex::String& key) const;

    Orvex::RefPtr<Orvex::Color> backgroundColor() const;
    void setBackgroundColor(const Orvex::RefPtr<Orvex::Color>&);
    // Always 1, whatever is stored.
    int64_t createActionsOn() const { return 1; }
    void setCreateActionsOn(int64_t);
    int64_t defaultBrowser() const;
    void setDefaultBrowser(int64_t);
    int64_t favoritesMode() const;
    void setFavoritesMode(int64_t);
    bool showFavoritesTips() const;
    void setShowFavoritesTips(bool);
    bool countFailedActions() const;
    void setCountFailedActions(bool);
    bool folderWallpaper() const;
    void setFolderWallpaper(bool);
    // Always NO, whatever is stored.
    bool actionsSharingInEditMode() const { return false; }
    bool promptToResumeActions() const;
    void setPromptToResumeActions(bool);
    // The stored flag, on systems of version 8 or later only.
    bool widgetEnabled() const;
    void setWidgetEnabled(bool);
    int64_t widgetLayout() const;
    void setWidgetLayout(int64_t);
    bool introductionOnLaunch() const;
    void setIntroductionOnLaunch(bool);
    bool favoritesIncludeActionPaste() const;
    void setFavoritesIncludeActionPaste(bool);
    bool favoritesIncludeActionNewAction() const;
    void setFavoritesIncludeActionNewAction(bool);
    bool textExpanderEnabled() const;
    void setTextExpanderEnabled(bool);
    bool installSampleActions() const;
    void setInstallSampleActions(bool);
    bool soundFeedback() const;
    void setSoundFeedback(bool);
    bool closeFavoritesAfterUse() const;
    void setCloseFavoritesAfterUse(bool);
    uint64_t mapType() const;
    void setMapType(uint64_t);
    bool roundActionIcons() const;
    void setRoundActionIcons(bool);
    bool showAllOptionsForNewAction() const;
    void setShowAllOptionsForNewAction(bool);
    int32_t newTaskChooserViewIndex() const;
    void setNewTaskChooserViewIndex(int32_t);
    bool promptToLaunchScheduledActions() const;
    void setPromptToLaunchScheduledActions(bool);
    bool promptToLaunchActionsForLocation() const;
    void setPromptToLaunchActionsForLocation(bool);
    bool showTooltips() const;
    void setShowTooltips(bool);
    // A change posts "showTooltips".
    uint32_t tooltipDuration() const;
    void setTooltipDuration(uint32_t);
    // Kept in single precision.
    double currentContentOffsetY() const;
    void setCurrentContentOffsetY(double);
    bool backgroundActionsEnabled() const;
    void setBackgroundActionsEnabled(bool);
    bool keepScreenOn() const;
    void setKeepScreenOn(bool);
    int64_t actionDecorationStyle() const;
    void setActionDecorationStyle(int64_t);
    bool colorKeyedTaskIcons() const;
    void setColorKeyedTaskIcons(bool);
    // Always 0, whatever is stored.
    int64_t longPressAction() const { return 0; }
    void setLongPressAction(int64_t);
    bool automaticDarkMode() const;
    void setAutomaticDarkMode(bool);
    int64_t glancePreviewSize() const;
    void setGlancePreviewSize(int64_t);
    bool glancePreviewShowWallpaper() const;
    void setGlancePreviewShowWallpaper(bool);
    int64_t feedbackMode() const;
    void setFeedbackMode(int64_t);

    double newPhotosDate() const;
    void setNewPhotosDate(double);
    double newVideosDate() const;
    void setNewVideosDate(double);
    Orvex::String wallpaper() const;
    // Stored and posted when it changes, and always when it is the custom wallpaper's path.
    void setWallpaper(const Orvex::String&);
    bool blurWallpaper() const;
    // A change posts "wallpaper", then "blurWallpaper".
    void setBlurWallpaper(bool);
    int32_t currentPage() const;
    void setCurrentPage(int32_t);
    Orvex::String authorName() const;
    void setAuthorName(const Orvex::String&);
    Orvex::String authorEmail() const;
    void setAuthorEmail(const Orvex::String&);
    // Where help pages send people who find no answer.
    Orvex::String supportEmail() const;
    void setSupportEmail(const Orvex::String&);
    int64_t variablesPopupStyle() const;
    void setVariablesPopupStyle(int64_t);
    Orvex::String lastActionUUID() const;
    void setLastActionUUID(const Orvex::String&);
    Orvex::String currentAppVersion() const;
    void setCurrentAppVersion(const Orvex::String&);
    Orvex::String calendarSettingsReminderExternalIdentifier() const;
    void setCalendarSettingsReminderExternalIdentifier(const Orvex::String&);
    bool showCompletedReminders() const;
    void setShowCompletedReminders(bool);
    // The stored object as it is.
    Orvex::Value selectedCalendarIdentifier() const;
    void setSelectedCalendarIdentifier(const Orvex::String&);
    bool glancePreviewShowBounds() const;
    void setGlancePreviewShowBounds(bool);
    // The hosts of web search engines by engine name, used instead of the built-in ones; null when none
    // was set.
    Orvex::RefPtr<Orvex::Dictionary> searchEngineHosts() const;
    void setSearchEngineHosts(const Orvex::RefPtr<Orvex::Dictionary>&);
    // A GPX or NMEA track that the location service plays instead of asking the desktop's location
    // service (headless machines, demonstrations); read when the service first starts. Silent.
    Orvex::String locationReplayFile() const;
    void setLocationReplayFile(const Orvex::String&);
    // The App Store search service: a host (reached over https) or a base link; cleartext http only to
    // this machine. None until set. Silent.
    Orvex::String appStoreHost() const;
    void setAppStoreHost(const Orvex::String&);
    // The web host of the App Store's app pages (a deployment setting); null until one is set.
    Orvex::String appStoreWebHost() const;
    void setAppStoreWebHost(const Orvex::String&);
    // The weather service whose requests HTTP Request completes with the application's id and key:
    // its API host (links to that host or a subdomain of it, over https, get them); null until set.
    // The id and key are secrets ("weatherService.appID", "weatherService.appKey"). Silent.
    Orvex::String weatherServiceHost() const;
    void setWeatherServiceHost(const Orvex::String&);
    // The link shortener of Shorten URL: its host (reached over https, or a base link; cleartext only to
    // this machine); null until set. Its API key is the secret "linkShortener.apiKey". Silent.
    Orvex::String linkShortenerHost() const;
    void setLinkShortenerHost(const Orvex::String&);
    // The web map service of Open Map (map type 0): its host, reached over https; a public map host
    // until set.
    Orvex::String webMapHost() const;
    void setWebMapHost(const Orvex::String&);
    // The place search and reverse lookup of the map tasks, the location picker and addresses: a
    // Nominatim-compatible service, as a host (reached over https) or a base link; cleartext only to
    // this machine. None until set. Silent.
    Orvex::String geocodingServiceHost() const;
    void setGeocodingServiceHost(const Orvex::String&);
    // The routes of Get Travel Time: an OSRM-compatible service, set as the geocoding service is.
    Orvex::String routingServiceHost() const;
    void setRoutingServiceHost(const Orvex::String&);
    // The link scheme of the other maps app of Open Map (map type 1); null until set.
    Orvex::String mapAppScheme() const;
    void setMapAppScheme(const Orvex::String&);
    // The custom account that action icons are uploaded with (its "destination", "user", "password" and
    // optional "certificate" properties live in the keychain); none until set.
    Orvex::String iconUploadAccount() const;
    void setIconUploadAccount(const Orvex::String&);
    // The ONNX image-classification model of Classify Photos (its labels, one a line, in a ".txt" file
    // of the same name beside it); none until set, and none is packaged.
    Orvex::String classifierModelFile() const;
    void setClassifierModelFile(const Orvex::String&);

    // The most bytes a web response or a file read through a link may have (HTTP Request, Contents of
    // File, downloads of the file and backup tasks), counted after decoding: a larger one fails its
    // task. 512 MB unless set; a value that is not positive counts as unset.
    static constexpr int64_t defaultMaximumResponseSize = int64_t(512) * 1024 * 1024;
    int64_t maximumResponseSize() const;
    void setMaximumResponseSize(int64_t bytes);
    // The seconds one regular expression of a task (Convert Text, Compare Text) may take before it is
    // stopped and its task fails: 10 unless set; a value that is not positive counts as unset.
    static constexpr double defaultRegexTimeLimit = 10;
    double regexTimeLimit() const;
    void setRegexTimeLimit(double seconds);

    // "popupLogAfterActionLaunch[<uid>]": whether the action's run log shows after each run. Switching
    // it off removes the key.
    static Orvex::String popupLogAfterActionLaunchProperty(const Orvex::String& uid);
    bool popupLogAfterActionLaunch(const Orvex::String& uid) const;
    void setPopupLogAfterActionLaunch(const Orvex::String& uid, bool);

    // Recent colours: KPRecentColor entries, newest first, at most 32 per list.
    Orvex::RefPtr<Orvex::Array> recentColors(const Orvex::String& key) const;
    void addRecentColor(const Orvex::RefPtr<Orvex::Color>&, const Orvex::String& key);
    // The colours of the lists "recentColors.foreground", "recentColors.background" and "recentColors".
    Orvex::RefPtr<Orvex::Array> recentForegroundColors() const;
    Orvex::RefPtr<Orvex::Array> recentBackgroundColors() const;
    Orvex::RefPtr<Orvex::Array> recentColors() const;
    void addRecentForegroundColor(const Orvex::RefPtr<Orvex::Color>&);
    void addRecentBackgroundColor(const Orvex::RefPtr<Orvex::Color>&);
    void addRecentColor(const Orvex::RefPtr<Orvex::Color>&);

    // Task kinds by class name: the favourites first (descending names), then the others, most recently
    // used first.
    void addRecentTask(const Orvex::ClassInfo& taskClass);
    Orvex::RefPtr<Orvex::Array> recentTasks() const;
    Orvex::RefPtr<Orvex::Set> favoriteTasks() const;
    void setFavoriteTasks(const Orvex::RefPtr<Orvex::Set>&);

    // Whether this build's version text ("%@ (%@)") differs from the one last seen; the check also
    // records it.
    bool hasNewAppVersion() const;
    bool checkNewAppVersion();

    // Credentials of outside services, kept in the secret store rather than in the defaults; silent.
    Orvex::String secretForKey(const Orvex::String& key) const;
    void setSecret(const Orvex::String& secret, const Orvex::String& key);

private:
    static void registerDefaults(Orvex::UserDefaults&);
    bool flag(const char* key) const;
    int64_t integer(const char* key) const;
    Orvex::String text(const char* key) const;
    void setNotifyingFlag(bool value, bool current, const char* key, const char* notifiedKey = nullptr);
    void setNotifyingInteger(int64_t value, int64_t current, const char* key);
    void setNotifyingText(const Orvex::String& value, const Orvex::String& current, const char* key);
    Orvex::RefPtr<Orvex::Array> colorsOf(const Orvex::String& key) const;
    Orvex::String customWallpaper() const;
    static Orvex::String appVersionText();

    const bool m_followsStandardDefaults;
    mutable std::mutex m_defaultsMutex;
    mutable Orvex::RefPtr<Orvex::UserDefaults> m_userDefaults;
    Orvex::RefPtr<Orvex::SecretStore> m_secretStore;
    Orvex::String m_systemVersion;
    Orvex::RefPtr<Orvex::Color> m_white;
    mutable std::mutex m_providerMutex;
    std::function<Orvex::String()> m_customWallpaperProvider;
};
