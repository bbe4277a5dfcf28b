/*
 * Keeps the application's preferences in a user defaults store and tells observers when many of
 * them change. Nothing read is cached: getters go to the store through userDefaults(), which for
 * an instance made without a store of its own follows the current standard defaults and registers
 * the fallback values there. Most setters compare the new value with what the matching getter
 * returns, write it and then post its key; the rest just write. Recent colours are stored as
 * KPSerializer records, recent tasks as a dictionary from class name to date, and secrets go to a
 * separate SecretStore. The shared instance and its wallpaper provider can be set up in either
 * order.
 */
#include "model/KPSettings.h"

#include "FrameworkInfo.h"
#include "core/NeverDestroyed.h"
#include "defaults/UserDefaults.h"
#include "model/KPLocalCalendar.h"
#include "model/KPRecentColor.h"
#include "model/KPSerializer.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Color.h"
#include "runtime/Format.h"
#include "runtime/NumberText.h"
#include "runtime/Set.h"
#include "secrets/FileSecretStore.h"
#include "utilities/UIColorExtended.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPSettings)

namespace {

// These are the stored names of three independent lists, so renaming one leaves the colours saved
// under the old name unread.
constexpr const char* recentForegroundColorsKey = "recentColors.foreground";
constexpr const char* recentBackgroundColorsKey = "recentColors.background";
constexpr const char* recentColorsKey = "recentColors";

// Reads a version as one decimal number, so "17.0" becomes 17 and can be compared with a major
// version such as 8.
double versionNumber(const String& version)
{
    return NumberText::parseDouble(version.utf8());
}

} // namespace

namespace {

// The wallpaper provider for the shared instance, kept until the instance is made.
struct SharedWallpaperProvider {
    // Guards both fields below. It is taken before the settings object's own m_providerMutex, and
    // code that needs both has to keep that order.
    std::mutex mutex;
    std::function<String()> provider;
    // Does not own the object: the static reference in getInstance() keeps it alive. Null until
    // the shared instance exists.
    KPSettings* settings { nullptr };
};

// Made on first use, so a provider can be handed over before anything has asked for the shared
// instance.
SharedWallpaperProvider& sharedWallpaperProvider()
{
    static NeverDestroyed<SharedWallpaperProvider> shared;
    return shared;
}

} // namespace

KPSettings& KPSettings::getInstance()
{
    // The language runs this initialiser once, even when several threads arrive together. The null
    // store makes the instance follow the standard defaults.
    static const RefPtr<KPSettings> shared = [] {
        auto settings = make<KPSettings>(nullptr, FileSecretStore::standard());
        auto& pending = sharedWallpaperProvider();
        // Taking over the waiting provider and publishing the pointer happen under one lock. A
        // provider set at the same moment is therefore either already in pending.provider or
        // reaches the instance through pending.settings; with two separate locks it could fall
        // between the steps and be lost.
        std::lock_guard lock(pending.mutex);
        settings->setCustomWallpaperProvider(pending.provider);
        pending.settings = settings.get();
        return settings;
    }();
    return *shared;
}

// Remembers the provider for an instance still to be made and also passes it on at once when the
// instance exists. Passing an empty function takes the provider away.
void KPSettings::setSharedCustomWallpaperProvider(std::function<String()> provider)
{
    auto& pending = sharedWallpaperProvider();
    std::lock_guard lock(pending.mutex);
    // Has to be a copy, because the argument is moved into the live instance just below.
    pending.provider = provider;
    if (pending.settings)
        pending.settings->setCustomWallpaperProvider(std::move(provider));
}

// A null store means "follow the standard defaults", any other store is used for the object's
// whole life. The null test must run before the pointer is moved from, so
// m_followsStandardDefaults has to be declared ahead of m_userDefaults: members are initialised in
// declaration order, whatever the order written here.
KPSettings::KPSettings(RefPtr<UserDefaults> userDefaults, RefPtr<SecretStore> secretStore, String systemVersion)
    : m_followsStandardDefaults(!userDefaults)
    , m_userDefaults(userDefaults ? std::move(userDefaults) : UserDefaults::standardUserDefaults())
    , m_secretStore(std::move(secretStore))
    , m_systemVersion(std::move(systemVersion))
    , m_white(Color::create(1, 1, 1, 1))
{
    registerDefaults(*m_userDefaults);
}

// Gives the store to use for one call. Other methods should go through here and not touch
// m_userDefaults, which may still point to the store of an earlier data root.
RefPtr<UserDefaults> KPSettings::userDefaults() const
{
    // No lock is needed on this path, since m_userDefaults is replaced only when the standard
    // defaults are followed.
    if (!m_followsStandardDefaults)
        return m_userDefaults;
    // The standard defaults live under the data root, which a process running several suites moves.
    RefPtr<UserDefaults> standard = UserDefaults::standardUserDefaults();
    // Covers both the comparison and the replacement, as getters on several threads may notice a
    // new store at once.
    std::lock_guard lock(m_defaultsMutex);
    if (standard != m_userDefaults) {
        // The fallbacks go in before the store is published and while the lock is held. A second
        // thread that sees the same new store waits for the lock and then finds it ready, so it
        // does not read a setting without its fallback.
        registerDefaults(*standard);
        m_userDefaults = standard;
    }
    // Returns the local reference and not the member, which another thread may replace as soon as
    // the lock is released.
    return standard;
}

KPSettings::~KPSettings() = default;

// The system this build stands in for has every feature that the settings gate on a system version.
String KPSettings::platformSystemVersion()
{
    // Read as 17, this passes the check for 8 in widgetEnabled().
    return "17.0";
}

void KPSettings::registerDefaults(UserDefaults& userDefaults)
{
    // The number types matter less than the readers: some switches, such as closeFavoritesAfterUse
    // and roundActionIcons, are registered as 0 or 1 but read with boolForKey. Settings without an
    // entry here, such as blurWallpaper, currentPage or the author's name, have no fallback from
    // this table, so their getters return what the store gives for a missing key.
    auto defaults = Dictionary::create({
        { "backgroundColor", UIColorExtended::rgbString(*Color::create(0, 0, 0, 1)) },
        { "createActionsOn", int32_t(1) },
        { "defaultBrowser", int32_t(1) },
        { "favoritesMode", int32_t(0) },
        { "showFavoritesTips", true },
        { "countFailedActions", true },
        { "folderWallpaper", true },
        { "actionsSharingInEditMode", true },
        { "promptToResumeActions", true },
        { "widgetEnabled", true },
        { "widgetLayout", int32_t(1) },
        { "introductionOnLaunch", true },
        { "favoritesIncludeAction.paste", true },
        { "favoritesIncludeAction.newAction", false },
        { "textExpanderEnabled", true },
        { "installSampleActions", true },
        { "soundFeedback", true },
        { "closeFavoritesAfterUse", int32_t(1) },
        { "mapType", int32_t(0) },
        { "webMapHost", "maps.google.com" },
        { "roundActionIcons", int32_t(1) },
        { "showAllOptionsForNewAction", int32_t(0) },
        { "newTaskChooserViewIndex", int32_t(0) },
        { "promptToLaunchScheduledActions", int32_t(1) },
        { "promptToLaunchActionsForLocation", int32_t(1) },
        { "showTooltips", true },
        { "tooltipDuration", int32_t(5) },
        { "currentContentOffsetY", int32_t(-2147483647) },
        { "backgroundActionsEnabled", true },
        { "keepScreenOn", false },
        { "actionDecorationStyle", int32_t(0) },
        { "colorKeyedTaskIcons", true },
        { "longPressAction", int32_t(0) },
        { "automaticDarkMode", true },
        { "glancePreviewSize", int32_t(1) },
        { "glancePreviewShowWallpaper", true },
        { "feedbackMode", int32_t(1) },
        { "supportEmail", "support@61lanterns.com" },
    });
    userDefaults.registerDefaults(*defaults);
}

void KPSettings::setCustomWallpaperProvider(std::function<String()> provider)
{
    std::lock_guard lock(m_providerMutex);
    m_customWallpaperProvider = std::move(provider);
}

// Asks the provider each time, so the answer may differ between calls. Without a provider the
// result is a default String.
String KPSettings::customWallpaper() const
{
    std::function<String()> provider;
    {
        // Only the copy is made under the lock. The provider runs after it is released, so it may
        // itself call setCustomWallpaperProvider; doing that while the mutex was held would lock a
        // non-recursive mutex twice.
        std::lock_guard lock(m_providerMutex);
        provider = m_customWallpaperProvider;
    }
    return provider ? provider() : String();
}

bool KPSettings::synchronize()
{
    return userDefaults()->synchronize();
}

// All settings share one notification name, and the key sent with it tells observers which one
// changed. Callers write first and post afterwards, so an observer that reads the setting back
// gets the new value.
void KPSettings::postNotification(const String& key) const
{
    NotificationCenter::defaultCenter().post(notificationSettings, key);
}

bool KPSettings::flag(const char* key) const
{
    return userDefaults()->boolForKey(key);
}

int64_t KPSettings::integer(const char* key) const
{
    return userDefaults()->integerForKey(key);
}

String KPSettings::text(const char* key) const
{
    return userDefaults()->stringForKey(key);
}

// The caller passes the current value from the public getter, so a fallback counts as current:
// with showTooltips registered as true and nothing stored, setting true neither writes nor posts,
// while setting false does both. A notifiedKey replaces the posted key, not the stored one.
void KPSettings::setNotifyingFlag(bool value, bool current, const char* key, const char* notifiedKey)
{
    if (value == current)
        return;
    userDefaults()->setBool(value, key);
    postNotification(notifiedKey ? notifiedKey : key);
}

// Works as setNotifyingFlag does, but always posts under the stored key. Narrower values, such as
// the int32_t page index, widen to 64 bits without change before they are compared.
void KPSettings::setNotifyingInteger(int64_t value, int64_t current, const char* key)
{
    if (value == current)
        return;
    userDefaults()->setInteger(value, key);
    postNotification(key);
}

// A missing text equals nothing, so nil, or any text while none is stored, is always written and posted.
void KPSettings::setNotifyingText(const String& value, const String& current, const char* key)
{
    if (!value.isNull() && !current.isNull() && value == current)
        return;
    // A null text is turned into an empty Value, so the store is not handed a text object for it.
    userDefaults()->setObject(value.isNull() ? Value() : Value(value), key);
    postNotification(key);
}

// White is returned when the store holds no text for the key. The registered fallback is black, so
// that is what an untouched setting in a prepared store gives.
RefPtr<Color> KPSettings::backgroundColor() const
{
    String stored = userDefaults()->objectForKey("backgroundColor").string();
    if (stored.isNull())
        return m_white;
    return UIColorExtended::colorWithRGBString(stored);
}

void KPSettings::setBackgroundColor(const RefPtr<Color>& color)
{
    RefPtr<Color> current = backgroundColor();
    // The first test covers the same object and two nulls; isEqual runs only when both colours
    // exist. The current colour has been parsed back from its text, so the comparison is with what
    // was kept, not with the object once passed in.
    if (color == current || (color && current && color->isEqual(*current)))
        return;
    userDefaults()->setObject(color ? Value(UIColorExtended::rgbString(*color)) : Value(), "backgroundColor");
    postNotification("backgroundColor");
}

// This setter and the next three write without comparing or posting. Observers of the settings
// notification hear nothing of these values, so code that depends on them has to read the getters
// again.
void KPSettings::setCreateActionsOn(int64_t value)
{
    userDefaults()->setInteger(value, "createActionsOn");
}
int64_t KPSettings::defaultBrowser() const
{
    return integer("defaultBrowser");
}
void KPSettings::setDefaultBrowser(int64_t value)
{
    userDefaults()->setInteger(value, "defaultBrowser");
}
int64_t KPSettings::favoritesMode() const
{
    return integer("favoritesMode");
}
void KPSettings::setFavoritesMode(int64_t value)
{
    userDefaults()->setInteger(value, "favoritesMode");
}
bool KPSettings::showFavoritesTips() const
{
    return flag("showFavoritesTips");
}
void KPSettings::setShowFavoritesTips(bool value)
{
    userDefaults()->setBool(value, "showFavoritesTips");
}
bool KPSettings::countFailedActions() const
{
    return flag("countFailedActions");
}
void KPSettings::setCountFailedActions(bool value)
{
    setNotifyingFlag(value, countFailedActions(), "countFailedActions");
}
bool KPSettings::folderWallpaper() const
{
    return flag("folderWallpaper");
}
void KPSettings::setFolderWallpaper(bool value)
{
    setNotifyingFlag(value, folderWallpaper(), "folderWallpaper");
}
bool KPSettings::promptToResumeActions() const
{
    return flag("promptToResumeActions");
}
void KPSettings::setPromptToResumeActions(bool value)
{
    setNotifyingFlag(value, promptToResumeActions(), "promptToResumeActions");
}
// Both conditions must hold: with system version "17.0" the stored flag decides, with "7.1" the
// result is false whatever is stored.
bool KPSettings::widgetEnabled() const
{
    return flag("widgetEnabled") && versionNumber(m_systemVersion) >= 8;
}
void KPSettings::setWidgetEnabled(bool value)
{
    setNotifyingFlag(value, widgetEnabled(), "widgetEnabled");
}
int64_t KPSettings::widgetLayout() const
{
    return integer("widgetLayout");
}
void KPSettings::setWidgetLayout(int64_t value)
{
    setNotifyingInteger(value, widgetLayout(), "widgetLayout");
}
bool KPSettings::introductionOnLaunch() const
{
    return flag("introductionOnLaunch");
}
void KPSettings::setIntroductionOnLaunch(bool value)
{
    setNotifyingFlag(value, introductionOnLaunch(), "introductionOnLaunch");
}
bool KPSettings::favoritesIncludeActionPaste() const
{
    return flag("favoritesIncludeAction.paste");
}
void KPSettings::setFavoritesIncludeActionPaste(bool value)
{
    setNotifyingFlag(value, favoritesIncludeActionPaste(), "favoritesIncludeAction.paste");
}
bool KPSettings::favoritesIncludeActionNewAction() const
{
    return flag("favoritesIncludeAction.newAction");
}
void KPSettings::setFavoritesIncludeActionNewAction(bool value)
{
    setNotifyingFlag(value, favoritesIncludeActionNewAction(), "favoritesIncludeAction.newAction");
}
bool KPSettings::textExpanderEnabled() const
{
    return flag("textExpanderEnabled");
}
void KPSettings::setTextExpanderEnabled(bool value)
{
    setNotifyingFlag(value, textExpanderEnabled(), "textExpanderEnabled");
}
bool KPSettings::installSampleActions() const
{
    return flag("installSampleActions");
}
void KPSettings::setInstallSampleActions(bool value)
{
    setNotifyingFlag(value, installSampleActions(), "installSampleActions");
}
bool KPSettings::soundFeedback() const
{
    return flag("soundFeedback");
}
void KPSettings::setSoundFeedback(bool value)
{
    setNotifyingFlag(value, soundFeedback(), "soundFeedback");
}
bool KPSettings::closeFavoritesAfterUse() const
{
    return flag("closeFavoritesAfterUse");
}
void KPSettings::setCloseFavoritesAfterUse(bool value)
{
    setNotifyingFlag(value, closeFavoritesAfterUse(), "closeFavoritesAfterUse");
}
// The store holds signed numbers. The two casts undo each other, so a value above the signed range
// is kept as a negative number and comes back unchanged.
uint64_t KPSettings::mapType() const
{
    return static_cast<uint64_t>(integer("mapType"));
}
void KPSettings::setMapType(uint64_t value)
{
    userDefaults()->setInteger(static_cast<int64_t>(value), "mapType");
}
bool KPSettings::roundActionIcons() const
{
    return flag("roundActionIcons");
}
void KPSettings::setRoundActionIcons(bool value)
{
    setNotifyingFlag(value, roundActionIcons(), "roundActionIcons");
}
bool KPSettings::showAllOptionsForNewAction() const
{
    return flag("showAllOptionsForNewAction");
}
void KPSettings::setShowAllOptionsForNewAction(bool value)
{
    setNotifyingFlag(value, showAllOptionsForNewAction(), "showAllOptionsForNewAction");
}
int32_t KPSettings::newTaskChooserViewIndex() const
{
    return static_cast<int32_t>(integer("newTaskChooserViewIndex"));
}
void KPSettings::setNewTaskChooserViewIndex(int32_t value)
{
    setNotifyingInteger(value, newTaskChooserViewIndex(), "newTaskChooserViewIndex");
}
bool KPSettings::promptToLaunchScheduledActions() const
{
    return flag("promptToLaunchScheduledActions");
}
void KPSettings::setPromptToLaunchScheduledActions(bool value)
{
    setNotifyingFlag(value, promptToLaunchScheduledActions(), "promptToLaunchScheduledActions");
}
bool KPSettings::promptToLaunchActionsForLocation() const
{
    return flag("promptToLaunchActionsForLocation");
}
void KPSettings::setPromptToLaunchActionsForLocation(bool value)
{
    setNotifyingFlag(value, promptToLaunchActionsForLocation(), "promptToLaunchActionsForLocation");
}
bool KPSettings::showTooltips() const
{
    return flag("showTooltips");
}
void KPSettings::setShowTooltips(bool value)
{
    setNotifyingFlag(value, showTooltips(), "showTooltips");
}
uint32_t KPSettings::tooltipDuration() const
{
    return static_cast<uint32_t>(integer("tooltipDuration"));
}
// Does not use setNotifyingInteger because the posted key differs from the stored one: a new
// duration is announced as "showTooltips", so an observer of that key should read the duration
// again as well as the flag.
void KPSettings::setTooltipDuration(uint32_t value)
{
    if (value == tooltipDuration())
        return;
    userDefaults()->setInteger(value, "tooltipDuration");
    postNotification("showTooltips");
}
double KPSettings::currentContentOffsetY() const
{
    return userDefaults()->floatForKey("currentContentOffsetY");
}
// Compared as it will be kept, in single precision, so that setting the same offset again posts nothing.
void KPSettings::setCurrentContentOffsetY(double value)
{
    // A float has 24 significant bits, so -2147483647 becomes -2147483648 here. Compared as a
    // double, the value passed in would differ from the kept one each time and would be posted
    // again and again.
    float stored = static_cast<float>(value);
    if (stored == userDefaults()->floatForKey("currentContentOffsetY"))
        return;
    userDefaults()->setFloat(stored, "currentContentOffsetY");
    postNotification("currentContentOffsetY");
}
bool KPSettings::backgroundActionsEnabled() const
{
    return flag("backgroundActionsEnabled");
}
void KPSettings::setBackgroundActionsEnabled(bool value)
{
    setNotifyingFlag(value, backgroundActionsEnabled(), "backgroundActionsEnabled");
}
bool KPSettings::keepScreenOn() const
{
    return flag("keepScreenOn");
}
void KPSettings::setKeepScreenOn(bool value)
{
    setNotifyingFlag(value, keepScreenOn(), "keepScreenOn");
}
int64_t KPSettings::actionDecorationStyle() const
{
    return integer("actionDecorationStyle");
}
void KPSettings::setActionDecorationStyle(int64_t value)
{
    setNotifyingInteger(value, actionDecorationStyle(), "actionDecorationStyle");
}
bool KPSettings::colorKeyedTaskIcons() const
{
    return flag("colorKeyedTaskIcons");
}
void KPSettings::setColorKeyedTaskIcons(bool value)
{
    setNotifyingFlag(value, colorKeyedTaskIcons(), "colorKeyedTaskIcons");
}
void KPSettings::setLongPressAction(int64_t value)
{
    setNotifyingInteger(value, longPressAction(), "longPressAction");
}
bool KPSettings::automaticDarkMode() const
{
    return flag("automaticDarkMode");
}
void KPSettings::setAutomaticDarkMode(bool value)
{
    setNotifyingFlag(value, automaticDarkMode(), "automaticDarkMode");
}
int64_t KPSettings::glancePreviewSize() const
{
    return integer("glancePreviewSize");
}
void KPSettings::setGlancePreviewSize(int64_t value)
{
    setNotifyingInteger(value, glancePreviewSize(), "glancePreviewSize");
}
bool KPSettings::glancePreviewShowWallpaper() const
{
    return flag("glancePreviewShowWallpaper");
}
void KPSettings::setGlancePreviewShowWallpaper(bool value)
{
    setNotifyingFlag(value, glancePreviewShowWallpaper(), "glancePreviewShowWallpaper");
}
int64_t KPSettings::feedbackMode() const
{
    return integer("feedbackMode");
}
void KPSettings::setFeedbackMode(int64_t value)
{
    setNotifyingInteger(value, feedbackMode(), "feedbackMode");
}

// Kept as a plain number with no registered fallback. This setter and the one for videos write
// without a notification.
double KPSettings::newPhotosDate() const
{
    return userDefaults()->doubleForKey("newPhotosDate");
}
void KPSettings::setNewPhotosDate(double value)
{
    userDefaults()->setDouble(value, "newPhotosDate");
}
double KPSettings::newVideosDate() const
{
    return userDefaults()->doubleForKey("newVideosDate");
}
void KPSettings::setNewVideosDate(double value)
{
    userDefaults()->setDouble(value, "newVideosDate");
}

String KPSettings::wallpaper() const
{
    return text("wallpaper");
}
void KPSettings::setWallpaper(const String& value)
{
    String current = wallpaper();
    // Choosing the same wallpaper again is ignored unless it is the custom one, which is written
    // and posted even when its text is unchanged, so observers get a chance to load it afresh. The
    // provider is asked last, only when the texts already match.
    if (!value.isNull() && !current.isNull() && value == current && value != customWallpaper())
        return;
    userDefaults()->setObject(value.isNull() ? Value() : Value(value), "wallpaper");
    postNotification("wallpaper");
}
bool KPSettings::blurWallpaper() const
{
    return flag("blurWallpaper");
}
void KPSettings::setBlurWallpaper(bool value)
{
    if (value == blurWallpaper())
        return;
    userDefaults()->setBool(value, "blurWallpaper");
    // One change gives two posts, "wallpaper" first: observers that draw the wallpaper learn of a
    // new blur without watching the second key. Both come after the write, so either observer
    // reads the new flag.
    postNotification("wallpaper");
    postNotification("blurWallpaper");
}
int32_t KPSettings::currentPage() const
{
    return static_cast<int32_t>(integer("currentPage"));
}
void KPSettings::setCurrentPage(int32_t value)
{
    setNotifyingInteger(value, currentPage(), "currentPage");
}
String KPSettings::authorName() const
{
    return text("author.name");
}
void KPSettings::setAuthorName(const String& value)
{
    setNotifyingText(value, authorName(), "author.name");
}
String KPSettings::authorEmail() const
{
    return text("author.email");
}
void KPSettings::setAuthorEmail(const String& value)
{
    setNotifyingText(value, authorEmail(), "author.email");
}
String KPSettings::supportEmail() const
{
    return text("supportEmail");
}
void KPSettings::setSupportEmail(const String& value)
{
    setNotifyingText(value, supportEmail(), "supportEmail");
}
int64_t KPSettings::variablesPopupStyle() const
{
    return integer("variablesPopupStyle");
}
void KPSettings::setVariablesPopupStyle(int64_t value)
{
    setNotifyingInteger(value, variablesPopupStyle(), "variablesPopupStyle");
}
String KPSettings::lastActionUUID() const
{
    return text("lastActionUUID");
}
// Stored on each call without a comparison or a notification, unlike the author and version texts
// around it.
void KPSettings::setLastActionUUID(const String& value)
{
    userDefaults()->setObject(value.isNull() ? Value() : Value(value), "lastActionUUID");
}
String KPSettings::currentAppVersion() const
{
    return text("currentAppVersion");
}
void KPSettings::setCurrentAppVersion(const String& value)
{
    setNotifyingText(value, currentAppVersion(), "currentAppVersion");
}
String KPSettings::calendarSettingsReminderExternalIdentifier() const
{
    return text("calendarSettingsReminderExternalIdentifier");
}
void KPSettings::setCalendarSettingsReminderExternalIdentifier(const String& value)
{
    setNotifyingText(value, calendarSettingsReminderExternalIdentifier(), "calendarSettingsReminderExternalIdentifier");
}
bool KPSettings::showCompletedReminders() const
{
    return flag("showCompletedReminders");
}
void KPSettings::setShowCompletedReminders(bool value)
{
    setNotifyingFlag(value, showCompletedReminders(), "showCompletedReminders");
}
// Hands out the stored object as it is, not as text; the setter takes its text only for the
// comparison.
Value KPSettings::selectedCalendarIdentifier() const
{
    return userDefaults()->objectForKey("selectedCalendarIdentifier");
}
void KPSettings::setSelectedCalendarIdentifier(const String& value)
{
    setNotifyingText(value, selectedCalendarIdentifier().string(), "selectedCalendarIdentifier");
}
bool KPSettings::glancePreviewShowBounds() const
{
    return flag("glancePreviewShowBounds");
}
void KPSettings::setGlancePreviewShowBounds(bool value)
{
    setNotifyingFlag(value, glancePreviewShowBounds(), "glancePreviewShowBounds");
}
RefPtr<Dictionary> KPSettings::searchEngineHosts() const
{
    return userDefaults()->dictionaryForKey("searchEngineHosts");
}
void KPSettings::setSearchEngineHosts(const RefPtr<Dictionary>& hosts)
{
    userDefaults()->setObject(hosts, "searchEngineHosts");
}
String KPSettings::locationReplayFile() const
{
    return text("locationReplayFile");
}
void KPSettings::setLocationReplayFile(const String& path)
{
    userDefaults()->setObject(path, "locationReplayFile");
}
int64_t KPSettings::maximumResponseSize() const
{
    int64_t bytes = integer("maximumResponseSize");
    // Zero, a negative number or a missing entry that reads as zero gives the default limit. The
    // setter stores what it is given, so setting 0 is a way back to the default, and callers of
    // this getter can rely on a positive size.
    return bytes > 0 ? bytes : defaultMaximumResponseSize;
}
void KPSettings::setMaximumResponseSize(int64_t bytes)
{
    userDefaults()->setObject(Value(bytes), "maximumResponseSize");
}
double KPSettings::regexTimeLimit() const
{
    double seconds = userDefaults()->doubleForKey("regexTimeLimit");
    // The result is positive and finite whatever was stored: 0.5 is kept, 0 and -1 fail the first
    // test, as NaN does because it compares false with everything, and infinity passes the first
    // test but is stopped by isfinite.
    return seconds > 0 && std::isfinite(seconds) ? seconds : defaultRegexTimeLimit;
}
void KPSettings::setRegexTimeLimit(double seconds)
{
    userDefaults()->setObject(Value(seconds), "regexTimeLimit");
}
String KPSettings::classifierModelFile() const
{
    return text("classifierModelFile");
}
void KPSettings::setClassifierModelFile(const String& path)
{
    userDefaults()->setObject(path, "classifierModelFile");
}
String KPSettings::appStoreHost() const
{
    return text("appStoreHost");
}
void KPSettings::setAppStoreHost(const String& host)
{
    userDefaults()->setObject(host, "appStoreHost");
}
String KPSettings::appStoreWebHost() const
{
    return text("appStoreWebHost");
}
// The other host setters only write; this one also posts its key on a change, so the web host can
// be observed.
void KPSettings::setAppStoreWebHost(const String& host)
{
    setNotifyingText(host, appStoreWebHost(), "appStoreWebHost");
}

String KPSettings::weatherServiceHost() const
{
    return text("weatherServiceHost");
}
void KPSettings::setWeatherServiceHost(const String& host)
{
    userDefaults()->setObject(host, "weatherServiceHost");
}
String KPSettings::linkShortenerHost() const
{
    return text("linkShortenerHost");
}
void KPSettings::setLinkShortenerHost(const String& host)
{
    userDefaults()->setObject(host, "linkShortenerHost");
}
// The one service host with an entry in registerDefaults; the others have no fallback from there.
String KPSettings::webMapHost() const
{
    return text("webMapHost");
}
void KPSettings::setWebMapHost(const String& host)
{
    userDefaults()->setObject(host, "webMapHost");
}
String KPSettings::geocodingServiceHost() const
{
    return text("geocodingServiceHost");
}
void KPSettings::setGeocodingServiceHost(const String& host)
{
    userDefaults()->setObject(host, "geocodingServiceHost");
}
String KPSettings::routingServiceHost() const
{
    return text("routingServiceHost");
}
void KPSettings::setRoutingServiceHost(const String& host)
{
    userDefaults()->setObject(host, "routingServiceHost");
}
String KPSettings::mapAppScheme() const
{
    return text("mapAppScheme");
}
void KPSettings::setMapAppScheme(const String& scheme)
{
    userDefaults()->setObject(scheme, "mapAppScheme");
}
String KPSettings::iconUploadAccount() const
{
    return text("iconUploadAccount");
}
void KPSettings::setIconUploadAccount(const String& account)
{
    setNotifyingText(account, iconUploadAccount(), "iconUploadAccount");
}

// Gives each action a key of its own: the uid "A1" makes "popupLogAfterActionLaunch[A1]". The same
// text names the stored entry and the notification, so reader, writer and observers must all build
// it here.
String KPSettings::popupLogAfterActionLaunchProperty(const String& uid)
{
    return format("%@[%@]", { "popupLogAfterActionLaunch", uid });
}

bool KPSettings::popupLogAfterActionLaunch(const String& uid) const
{
    return userDefaults()->boolForKey(popupLogAfterActionLaunchProperty(uid));
}

void KPSettings::setPopupLogAfterActionLaunch(const String& uid, bool value)
{
    if (value == popupLogAfterActionLaunch(uid))
        return;
    String key = popupLogAfterActionLaunchProperty(uid);
    // Switching off removes the entry instead of storing false, so the store does not collect a
    // key for each action that once had the switch on. This relies on a missing key reading as
    // false, and none of these keys may therefore get a true fallback.
    if (value)
        userDefaults()->setBool(true, key);
    else
        userDefaults()->removeObjectForKey(key);
    postNotification(key);
}

// Loads the entries of one list, newest first. A missing value or one that is no array gives an
// empty list, not null. The array is built anew on each call, so the caller may change it, as
// addRecentColor does.
RefPtr<Array> KPSettings::recentColors(const String& key) const
{
    std::vector<RefPtr<KPRecentColor>> entries;
    Value stored = userDefaults()->objectForKey(key);
    if (stored.isArray()) {
        Value loaded = KPSerializer().deSerialize(stored);
        if (auto* list = loaded.asArray()) {
            for (const auto& element : *list) {
                // Stored data may hold anything, so elements that did not come back as a
                // KPRecentColor, or came back without a colour, are dropped. Callers can thus use
                // the entries and their colours unchecked.
                if (auto entry = element.asRef<KPRecentColor>(); entry && entry->color())
                    entries.push_back(std::move(entry));
            }
        }
    }
    // The arguments are compared in reverse to sort downwards: timestamps 10, 30, 20 come out as
    // 30, 20, 10. The sort is stable, so entries with equal timestamps keep their stored order, in
    // which addRecentColor puts the latest first.
    std::stable_sort(
        entries.begin(), entries.end(), [](const auto& a, const auto& b) { return b->timestamp() < a->timestamp(); });
    auto result = Array::create();
    for (auto& entry : entries)
        result->append(std::move(entry));
    return result;
}

// Puts a colour at the head of the list under this key by loading the whole list, changing it and
// writing it back. A null colour is ignored and no notification is posted.
void KPSettings::addRecentColor(const RefPtr<Color>& color, const String& key)
{
    if (!color)
        return;
    RefPtr<Array> list = recentColors(key);
    Value entry = KPRecentColor::colorWithColor(color, Clock::now());
    // Must come before the insertion, or the new entry would match itself and be removed again.
    // Taking out an equal entry first keeps a repeated colour from filling the list.
    list->removeValue(entry);
    list->insert(entry, 0);
    // The list is newest first, so the last entry is the oldest. A full list that gains one entry
    // loses one here; a stored list longer than the limit is cut down in several passes.
    while (list->count() > recentColorsLimit)
        list->remove(list->count() - 1);
    // The entries are objects, so they are turned into property-list values before they are
    // stored; recentColors(key) reverses this.
    userDefaults()->setObject(KPSerializer().serialize(list, {}), key);
}

// Strips the timestamps and keeps the order, newest first. The cast needs no check because
// recentColors(key) lets through nothing but KPRecentColor entries.
RefPtr<Array> KPSettings::colorsOf(const String& key) const
{
    auto colors = Array::create();
    RefPtr<Array> entries = recentColors(key);
    for (const auto& entry : *entries)
        colors->append(entry.as<KPRecentColor>()->color());
    return colors;
}

RefPtr<Array> KPSettings::recentForegroundColors() const
{
    return colorsOf(recentForegroundColorsKey);
}
RefPtr<Array> KPSettings::recentBackgroundColors() const
{
    return colorsOf(recentBackgroundColorsKey);
}
// Without an argument this gives plain colours, whereas the overload that takes a key gives the
// entries with their timestamps.
RefPtr<Array> KPSettings::recentColors() const
{
    return colorsOf(recentColorsKey);
}
void KPSettings::addRecentForegroundColor(const RefPtr<Color>& color)
{
    addRecentColor(color, recentForegroundColorsKey);
}
void KPSettings::addRecentBackgroundColor(const RefPtr<Color>& color)
{
    addRecentColor(color, recentBackgroundColorsKey);
}
void KPSettings::addRecentColor(const RefPtr<Color>& color)
{
    addRecentColor(color, recentColorsKey);
}

// The class name is the dictionary key, so using a task again replaces its date and does not add a
// second entry. The stored dictionary is copied before the change, and a missing one starts out
// empty.
void KPSettings::addRecentTask(const ClassInfo& taskClass)
{
    RefPtr<Dictionary> stored = userDefaults()->dictionaryForKey("recentTasks");
    RefPtr<Dictionary> tasks = stored ? stored->mutableCopy() : Dictionary::create();
    tasks->set(taskClass.name(), Clock::now());
    userDefaults()->setObject(tasks, "recentTasks");
}

// Lists task class names with the favourites first and then the rest by last use, latest first.
// The dates given to favourites stay in the local copy: nothing is written back, so a task that
// stops being a favourite falls back to its real date.
RefPtr<Array> KPSettings::recentTasks() const
{
    RefPtr<Dictionary> stored = userDefaults()->dictionaryForKey("recentTasks");
    RefPtr<Dictionary> tasks = stored ? stored->mutableCopy() : Dictionary::create();
    // A favourite always ranks as used tomorrow.
    Date tomorrow = KPLocalCalendar::addingDays(Clock::now(), 1);
    RefPtr<Set> favorites = favoriteTasks();
    // Adds favourites that have not been used yet and overwrites the date of those that have. All
    // favourites therefore share one date, and their own last use plays no part in their order.
    for (const auto& name : *favorites)
        tasks->set(name, tomorrow);

    std::vector<std::pair<String, Date>> used;
    for (const auto& [name, date] : *tasks) {
        if (name.isString())
            used.emplace_back(name.string(), date.date());
    }
    // Sorts upwards by date and then by name, and the loop below reads it backwards. With "Note"
    // used today and favourites "Call" and "Mail", the sort gives Note, Call, Mail and the result
    // is Mail, Call, Note. Names are unique, so the tie-break fixes the order even though
    // std::sort is not stable.
    std::sort(used.begin(), used.end(),
        [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    auto result = Array::create();
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        result->append(it->first);
    return result;
}

// Property lists have no set type, so the names are stored as an array and gathered into a set
// here, where duplicates collapse. With nothing stored the result is an empty set, not null, which
// recentTasks() relies on.
RefPtr<Set> KPSettings::favoriteTasks() const
{
    auto favorites = Set::create();
    if (RefPtr<Array> stored = userDefaults()->arrayForKey("favoriteTasks")) {
        for (const auto& name : *stored)
            favorites->add(name);
    }
    return favorites;
}

// Null passes an empty Value to the store, while an empty set is stored as an empty array;
// favoriteTasks() gives an empty set after the latter. Nothing is posted.
void KPSettings::setFavoriteTasks(const RefPtr<Set>& favorites)
{
    userDefaults()->setObject(favorites ? Value(favorites->allObjects()) : Value(), "favoriteTasks");
}

// The framework's version stands for both the short version and the build number.
String KPSettings::appVersionText()
{
    // For a framework version "5.2" this gives "5.2 (5.2)". The text is stored and compared as a
    // whole, so a change of this format counts as a new version once.
    return format("%@ (%@)", { OrvexFramework::version(), OrvexFramework::version() });
}

// Only looks and records nothing, so it keeps answering the same until checkNewAppVersion() is
// called. Any difference counts, a step back to an older version or a first launch with nothing
// stored included.
bool KPSettings::hasNewAppVersion() const
{
    return appVersionText() != currentAppVersion();
}

bool KPSettings::checkNewAppVersion()
{
    String version = appVersionText();
    if (version == currentAppVersion())
        return false;
    // Records and posts the running version, so just the first call after a change returns true. A
    // caller that needs the answer twice has to keep it.
    setCurrentAppVersion(version);
    return true;
}

// Secrets stay out of the user defaults. The store is optional: without one, reading gives a
// default String and setSecret does nothing, so callers must be ready for a missing secret.
String KPSettings::secretForKey(const String& key) const
{
    return m_secretStore ? m_secretStore->secretForKey(key) : String();
}

void KPSettings::setSecret(const String& secret, const String& key)
{
    if (m_secretStore)
        m_secretStore->setSecret(secret, key);
}
