/*
 * Checks an application settings object against a temporary SQLite defaults file: what it reads
 * when nothing is stored, what its setters write, and which keys they announce. The fixture
 * collects the object text of settings notifications, so a test can compare the exact keys posted
 * by a piece of code. Reading the same database through a second defaults object separates written
 * values from registered ones. Later tests cover the recent lists, the version check and the
 * secret store, which must leave no trace in the defaults. The last group works on the one shared
 * instance, whose storage follows ORVEX_HOME and which outlives each test.
 */
#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPRecentColor.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Color.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "secrets/FileSecretStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "support/VirtualClock.h"
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex;

namespace {

using OrvexTest::VirtualClock;

// Member order matters here: the paths of defaults and secrets are built from m_root, and settings
// is built from both. The observer is declared last, so it is destroyed before m_posted, the
// vector its callback writes to.
class Settings : public testing::Test {
protected:
    // Observing starts in the constructor body, after the member initialisers have built settings,
    // so anything posted while that object was being made is not recorded.
    Settings()
    {
        m_observer = NotificationCenter::defaultCenter().addObserver(KPSettings::notificationSettings,
            [this](const Notification& notification) { m_posted.push_back(notification.object().string()); });
    }

    // Each call makes a new object over the same defaults and secrets. Two objects can thus read
    // one store under different system versions, or show that a value lives in the store and not
    // in the object that set it.
    RefPtr<KPSettings> makeSettings(const char* systemVersion = "17.0")
    {
        return make<KPSettings>(defaults, secrets, systemVersion);
    }

    // The keys posted while the body ran.
    std::vector<String> postedBy(const std::function<void()>& body)
    {
        // Clearing first drops what earlier calls posted. The result is a copy, so a later call
        // does not change a list already returned. The method counts on notifications having
        // arrived by the time the body returns.
        m_posted.clear();
        body();
        return m_posted;
    }

    // The keys written to the file, without the registered ones.
    std::vector<String> storedKeys() { return make<UserDefaults>("peek", defaults->databasePath())->allKeys(); }

    // Owns the folder both stores write into; declared first so that it is removed only after they
    // are destroyed.
    OrvexTest::TemporaryDirectory m_root;
    RefPtr<UserDefaults> defaults
        = make<UserDefaults>("settings-test", String((m_root.path() / "Preferences.sqlite").string()));
    RefPtr<FileSecretStore> secrets
        = make<FileSecretStore>(String((m_root.path() / "Keychain" / "secrets.json").string()));
    RefPtr<KPSettings> settings = makeSettings();
    std::vector<String> m_posted;
    NotificationObserver m_observer;
};

using Keys = std::vector<String>;

} // namespace

TEST_F(Settings, RegisteredDefaultsAreReadButNeverStored)
{
    // The fixture has already built a settings object here, so an empty list shows that
    // registering the defaults writes nothing to the file.
    EXPECT_TRUE(storedKeys().empty());
    EXPECT_TRUE(settings->backgroundColor()->isEqual(*Color::create(0, 0, 0, 1)));
    // Holding each getter as a member pointer lets one loop call them all; the key serves only to
    // label a failure.
    struct Flag {
        const char* key;
        bool (KPSettings::*getter)() const;
        bool expected;
    } flags[] = {
        { "showFavoritesTips", &KPSettings::showFavoritesTips, true },
        { "countFailedActions", &KPSettings::countFailedActions, true },
        { "folderWallpaper", &KPSettings::folderWallpaper, true },
        { "actionsSharingInEditMode", &KPSettings::actionsSharingInEditMode, false },
        { "promptToResumeActions", &KPSettings::promptToResumeActions, true },
        { "widgetEnabled", &KPSettings::widgetEnabled, true },
        { "introductionOnLaunch", &KPSettings::introductionOnLaunch, true },
        { "favoritesIncludeAction.paste", &KPSettings::favoritesIncludeActionPaste, true },
        { "favoritesIncludeAction.newAction", &KPSettings::favoritesIncludeActionNewAction, false },
        { "textExpanderEnabled", &KPSettings::textExpanderEnabled, true },
        { "installSampleActions", &KPSettings::installSampleActions, true },
        { "soundFeedback", &KPSettings::soundFeedback, true },
        { "closeFavoritesAfterUse", &KPSettings::closeFavoritesAfterUse, true },
        { "roundActionIcons", &KPSettings::roundActionIcons, true },
        { "showAllOptionsForNewAction", &KPSettings::showAllOptionsForNewAction, false },
        { "promptToLaunchScheduledActions", &KPSettings::promptToLaunchScheduledActions, true },
        { "promptToLaunchActionsForLocation", &KPSettings::promptToLaunchActionsForLocation, true },
        { "showTooltips", &KPSettings::showTooltips, true },
        { "backgroundActionsEnabled", &KPSettings::backgroundActionsEnabled, true },
        { "keepScreenOn", &KPSettings::keepScreenOn, false },
        { "colorKeyedTaskIcons", &KPSettings::colorKeyedTaskIcons, true },
        { "automaticDarkMode", &KPSettings::automaticDarkMode, true },
        { "glancePreviewShowWallpaper", &KPSettings::glancePreviewShowWallpaper, true },
        // Not registered: the platform's empty value.
        { "blurWallpaper", &KPSettings::blurWallpaper, false },
        { "showCompletedReminders", &KPSettings::showCompletedReminders, false },
        { "glancePreviewShowBounds", &KPSettings::glancePreviewShowBounds, false },
    };
    // The inner parentheses are required, because a call binds tighter than the member pointer
    // operator.
    for (const auto& flag : flags)
        EXPECT_EQ((settings.get()->*flag.getter)(), flag.expected) << flag.key;
    // Unlike the flags, these values are read while the table is being built, and all are widened
    // to int64_t for one comparison. The offset is registered as -2147483647 but passes through
    // single precision, whose 24 significant bits cannot hold it, so it reads as -2147483648.
    struct Number {
        const char* key;
        int64_t value;
        int64_t expected;
    } numbers[] = {
        { "createActionsOn", settings->createActionsOn(), 1 },
        { "defaultBrowser", settings->defaultBrowser(), 1 },
        { "favoritesMode", settings->favoritesMode(), 0 },
        { "widgetLayout", settings->widgetLayout(), 1 },
        { "mapType", static_cast<int64_t>(settings->mapType()), 0 },
        { "newTaskChooserViewIndex", settings->newTaskChooserViewIndex(), 0 },
        { "tooltipDuration", settings->tooltipDuration(), 5 },
        { "currentContentOffsetY", static_cast<int64_t>(settings->currentContentOffsetY()), -2147483648LL },
        { "actionDecorationStyle", settings->actionDecorationStyle(), 0 },
        { "longPressAction", settings->longPressAction(), 0 },
        { "glancePreviewSize", settings->glancePreviewSize(), 1 },
        { "feedbackMode", settings->feedbackMode(), 1 },
        { "currentPage", settings->currentPage(), 0 },
        { "variablesPopupStyle", settings->variablesPopupStyle(), 0 },
    };
    for (const auto& number : numbers)
        EXPECT_EQ(number.value, number.expected) << number.key;
    // Texts with no registered value come back as null or nil, so a caller can tell "never set"
    // from an empty text.
    EXPECT_TRUE(settings->wallpaper().isNull());
    EXPECT_TRUE(settings->authorName().isNull());
    EXPECT_TRUE(settings->selectedCalendarIdentifier().isNil());
    EXPECT_EQ(settings->newPhotosDate(), 0.0);
    // Checked again after all the getters above have run: reading a default must not write it to
    // the file either.
    EXPECT_TRUE(storedKeys().empty());

    // A background colour that is not stored as text reads as white.
    defaults->setObject(int32_t(4), "backgroundColor");
    EXPECT_TRUE(settings->backgroundColor()->isEqual(*Color::create(1, 1, 1, 1)));
}

TEST_F(Settings, GettersThatIgnoreWhatIsStored)
{
    // The setter does store 2, as the next line shows by asking the defaults directly, but it
    // posts nothing and the getter still answers 1.
    EXPECT_TRUE(postedBy([&] { settings->setCreateActionsOn(2); }).empty());
    EXPECT_EQ(defaults->integerForKey("createActionsOn"), 2);
    EXPECT_EQ(settings->createActionsOn(), 1);

    // Written straight to the defaults, past the settings object, so that the only thing tested is
    // whether the getter looks at the stored value.
    defaults->setBool(true, "actionsSharingInEditMode");
    EXPECT_FALSE(settings->actionsSharingInEditMode());

    // Setting 0 equals the fixed answer: nothing is written or posted; anything else is.
    EXPECT_TRUE(postedBy([&] { settings->setLongPressAction(0); }).empty());
    // Keys are compared in the order they were written. The absence of longPressAction is the
    // proof that setting 0 above stored nothing.
    EXPECT_EQ(storedKeys(), (Keys { "createActionsOn", "actionsSharingInEditMode" }));
    // The value 1 differs from the fixed answer 0, so it is stored and posted, yet the getter goes
    // on answering 0.
    EXPECT_EQ(postedBy([&] { settings->setLongPressAction(1); }), Keys { "longPressAction" });
    EXPECT_EQ(defaults->integerForKey("longPressAction"), 1);
    EXPECT_EQ(settings->longPressAction(), 0);

    // Below system version 8 the widget is off whatever is stored.
    auto old = makeSettings("7.1");
    // Nothing is stored for this key and its registered value is true, so only the version "7.1"
    // can turn the answer to false.
    EXPECT_FALSE(old->widgetEnabled());
    // The setter compares with what the getter answers, not with the registered value. For the old
    // system false equals the answer and is silent, while true differs from it and posts, although
    // true is also the registered value.
    EXPECT_TRUE(postedBy([&] { old->setWidgetEnabled(false); }).empty());
    EXPECT_EQ(postedBy([&] { old->setWidgetEnabled(true); }), Keys { "widgetEnabled" });
    EXPECT_FALSE(old->widgetEnabled());
    // The fixture's object reads the same defaults as version 17.0, so the forced answer belongs
    // to the old object and was not written for others.
    EXPECT_TRUE(settings->widgetEnabled());
}

TEST_F(Settings, WhichKeysNotifyAndWhen)
{
    // One setting taken through its change detection. setSame passes the value the getter already
    // gives, in most rows a default that was never stored. change runs twice, so it must set a
    // fixed value and not toggle. posted lists the keys in order: the tooltip duration announces
    // showTooltips, and the blur announces wallpaper before its own key.
    struct Case {
        const char* what;
        std::function<void()> setSame;
        std::function<void()> change;
        Keys posted;
    } cases[] = {
        { "flag", [&] { settings->setCountFailedActions(true); }, [&] { settings->setCountFailedActions(false); },
            { "countFailedActions" } },
        { "dotted key", [&] { settings->setFavoritesIncludeActionPaste(true); },
            [&] { settings->setFavoritesIncludeActionPaste(false); }, { "favoritesIncludeAction.paste" } },
        { "flag registered as a number", [&] { settings->setRoundActionIcons(true); },
            [&] { settings->setRoundActionIcons(false); }, { "roundActionIcons" } },
        { "integer", [&] { settings->setFeedbackMode(1); }, [&] { settings->setFeedbackMode(2); }, { "feedbackMode" } },
        { "int", [&] { settings->setCurrentPage(0); }, [&] { settings->setCurrentPage(3); }, { "currentPage" } },
        { "unregistered integer", [&] { settings->setVariablesPopupStyle(0); },
            [&] { settings->setVariablesPopupStyle(2); }, { "variablesPopupStyle" } },
        { "unregistered flag", [&] { settings->setGlancePreviewShowBounds(false); },
            [&] { settings->setGlancePreviewShowBounds(true); }, { "glancePreviewShowBounds" } },
        { "tooltip duration", [&] { settings->setTooltipDuration(5); }, [&] { settings->setTooltipDuration(9); },
            { "showTooltips" } },
        { "wallpaper blur", [&] { settings->setBlurWallpaper(false); }, [&] { settings->setBlurWallpaper(true); },
            { "wallpaper", "blurWallpaper" } },
        { "single precision offset", [&] { settings->setCurrentContentOffsetY(-2147483647.0); },
            [&] { settings->setCurrentContentOffsetY(12.1); }, { "currentContentOffsetY" } },
        { "background colour", [&] { settings->setBackgroundColor(Color::create(0, 0, 0, 1)); },
            [&] { settings->setBackgroundColor(Color::create(1, 0, 0, 1)); }, { "backgroundColor" } },
    };
    // The order of the three steps matters: setSame is silent only while the initial value still
    // stands, and the repeated change is silent only once the first one has been stored.
    for (const auto& c : cases) {
        EXPECT_TRUE(postedBy(c.setSame).empty()) << c.what;
        EXPECT_EQ(postedBy(c.change), c.posted) << c.what;
        EXPECT_TRUE(postedBy(c.change).empty()) << c.what << ", again";
    }
    // 12.1 has no exact single precision form. The repeated set above stays silent only because
    // the comparison does not see that rounding; comparing the double 12.1 with the stored float
    // would find a difference each time and post again.
    EXPECT_FLOAT_EQ(settings->currentContentOffsetY(), 12.1f);
    // A colour is stored as text, its four components with eight decimals each, separated by
    // commas. Opaque red (1, 0, 0, 1) gives the line expected here.
    EXPECT_EQ(defaults->stringForKey("backgroundColor"), "1.00000000, 0.00000000, 0.00000000, 1.00000000");

    // Silent keys are written every time and never post.
    EXPECT_TRUE(postedBy([&] {
        // All eight setters run inside one recorded body, so a single notification from any of
        // them fails the check.
        settings->setShowFavoritesTips(false);
        settings->setDefaultBrowser(4);
        settings->setFavoritesMode(2);
        settings->setMapType(1);
        settings->setNewPhotosDate(5.5);
        settings->setNewVideosDate(6.5);
        settings->setLastActionUUID("RUN-1");
        settings->setFavoriteTasks(Set::create({ "KPTask_If" }));
    }).empty());
    // Reading values back shows that silent does not mean ignored: the new values are stored and
    // the getters return them.
    EXPECT_FALSE(settings->showFavoritesTips());
    EXPECT_EQ(settings->defaultBrowser(), 4);
    EXPECT_EQ(settings->mapType(), 1u);
    EXPECT_EQ(settings->newVideosDate(), 6.5);
    EXPECT_EQ(settings->lastActionUUID(), "RUN-1");
}

TEST_F(Settings, TextsAndTheWallpaper)
{
    // A missing text equals nothing: setting nil, or a text while none is stored, always posts.
    EXPECT_EQ(postedBy([&] { settings->setAuthorName(String()); }), Keys { "author.name" });
    EXPECT_EQ(postedBy([&] { settings->setAuthorName("Ada"); }), Keys { "author.name" });
    // From here on a text is stored, so the comparison works as for other keys and an equal text
    // is silent.
    EXPECT_TRUE(postedBy([&] { settings->setAuthorName("Ada"); }).empty());
    EXPECT_EQ(postedBy([&] { settings->setAuthorName(String()); }), Keys { "author.name" });
    // Setting nil takes the key out of the defaults, so the next read finds no object at all.
    EXPECT_FALSE(defaults->objectForKey("author.name"));
    EXPECT_EQ(postedBy([&] { settings->setSelectedCalendarIdentifier("L1"); }), Keys { "selectedCalendarIdentifier" });
    EXPECT_TRUE(postedBy([&] { settings->setSelectedCalendarIdentifier("L1"); }).empty());

    EXPECT_EQ(postedBy([&] { settings->setWallpaper("beach.jpg"); }), Keys { "wallpaper" });
    // An ordinary path set twice is announced once. This is the contrast to the custom wallpaper
    // below, where the second call posts too.
    EXPECT_TRUE(postedBy([&] { settings->setWallpaper("beach.jpg"); }).empty());
    // The custom wallpaper is stored and announced again, as its file may have changed.
    settings->setCustomWallpaperProvider([] { return String("/data/custom.jpg"); });
    EXPECT_EQ(postedBy([&] { settings->setWallpaper("/data/custom.jpg"); }), Keys { "wallpaper" });
    // This second call is the real check. The first would post for any new path; this one sets an
    // equal value and posts only because it matches the path the provider returns.
    EXPECT_EQ(postedBy([&] { settings->setWallpaper("/data/custom.jpg"); }), Keys { "wallpaper" });
    EXPECT_EQ(postedBy([&] { settings->setWallpaper(String()); }), Keys { "wallpaper" });
    EXPECT_TRUE(settings->wallpaper().isNull());
}

TEST_F(Settings, PerActionLogFlags)
{
    // The key is built from the uid, so each action has a flag of its own: "U-1" gives
    // "popupLogAfterActionLaunch[U-1]". The same text is what observers receive when the flag
    // changes.
    String key = KPSettings::popupLogAfterActionLaunchProperty("U-1");
    EXPECT_EQ(key, "popupLogAfterActionLaunch[U-1]");
    // With no key stored the flag reads as false, so setting false changes nothing and posts
    // nothing.
    EXPECT_TRUE(postedBy([&] { settings->setPopupLogAfterActionLaunch("U-1", false); }).empty());
    EXPECT_EQ(postedBy([&] { settings->setPopupLogAfterActionLaunch("U-1", true); }), Keys { key });
    EXPECT_TRUE(settings->popupLogAfterActionLaunch("U-1"));
    EXPECT_FALSE(settings->popupLogAfterActionLaunch("U-2"));
    EXPECT_EQ(postedBy([&] { settings->setPopupLogAfterActionLaunch("U-1", false); }), Keys { key });
    // Switched off, the key is removed rather than stored as NO.
    EXPECT_FALSE(defaults->objectForKey(key));
}

TEST_F(Settings, RecentColours)
{
    // A controlled clock makes the timestamps predictable: it starts at 700000000 and moves only
    // when the test advances it.
    VirtualClock clock(Date(700000000));
    std::vector<RefPtr<Color>> colors;
    EXPECT_TRUE(postedBy([&] {
        // 33 colours go in, one more than the list keeps, a second apart so that their order is
        // unambiguous. Steps of 1/64 are exact in binary and need at most six decimals (1/64 is
        // 0.015625), so they survive being stored with eight decimals and still compare equal.
        for (int i = 0; i < 33; ++i) {
            colors.push_back(Color::create(i / 64.0, 0.5, 0.25, 1));
            settings->addRecentForegroundColor(colors.back());
            Clock::advance(std::chrono::seconds(1));
        }
    }).empty());
    auto recent = settings->recentForegroundColors();
    // The list is capped at 32, newest first. Of the 33 colours, number 32 is at the front, number
    // 1 is at the end, and number 0 has dropped out.
    ASSERT_EQ(recent->count(), 32u);
    EXPECT_TRUE(recent->at(0).as<Color>()->isEqual(*colors[32]));
    EXPECT_TRUE(recent->at(31).as<Color>()->isEqual(*colors[1]));

    // Recording a colour already listed moves it to the front with a new time.
    settings->addRecentForegroundColor(Color::create(10 / 64.0, 0.5, 0.25, 1));
    // Asking by key returns the entries with their timestamps, where recentForegroundColors()
    // returns bare colours.
    auto entries = settings->recentColors("recentColors.foreground");
    // Still 32: the repeated colour was moved, so no other entry was pushed out to make room for
    // it.
    ASSERT_EQ(entries->count(), 32u);
    auto* first = entries->at(0).as<KPRecentColor>();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->color()->isEqual(*colors[10]));
    EXPECT_EQ(first->timestamp(), Clock::now());
    // The former first entry is now second, which shows that the others kept their order.
    EXPECT_TRUE(entries->at(1).as<KPRecentColor>()->color()->isEqual(*colors[32]));

    // The lists are kept apart; each entry is stored as a record.
    EXPECT_EQ(settings->recentBackgroundColors()->count(), 0u);
    settings->addRecentBackgroundColor(Color::create(0, 0, 1, 1));
    settings->addRecentColor(Color::create(0, 1, 0, 1));
    EXPECT_EQ(settings->recentBackgroundColors()->count(), 1u);
    EXPECT_EQ(settings->recentColors()->count(), 1u);
    // Read from the defaults directly, to pin down the stored form and not only what the settings
    // object makes of it.
    RefPtr<Array> list = defaults->arrayForKey("recentColors");
    ASSERT_TRUE(list);
    RefPtr<Dictionary> stored = list->at(0).asRef<Dictionary>();
    ASSERT_TRUE(stored);
    // The record holds exactly three fields, and their order is part of the check: class name,
    // timestamp, then the colour. The timestamp is 700000033 because the loop above advanced the
    // clock 33 times by one second.
    ASSERT_EQ(stored->count(), 3u);
    EXPECT_EQ(stored->entries()[0].first, Value("$class$"));
    EXPECT_EQ(stored->entries()[0].second, Value("KPRecentColor"));
    EXPECT_EQ(stored->entries()[1].first, Value("timestamp"));
    EXPECT_EQ(stored->entries()[1].second, Value("NSDate(700000033.000000)"));
    EXPECT_EQ(stored->entries()[2].second, Value("UIColor(0.00000000, 1.00000000, 0.00000000, 1.00000000)"));

    // A list that cannot be read gives no entries, and the next colour starts a fresh list.
    OrvexTest::LogCapture log;
    // Two kinds of bad entry in a proper list: a text where a record belongs, and a record that
    // names its class but has neither timestamp nor colour. Both are left out of the result.
    defaults->setObject(
        Array::create({ "junk", Dictionary::create({ { "$class$", "KPRecentColor" } }) }), "recentColors");
    EXPECT_EQ(settings->recentColors()->count(), 0u);
    // Here the stored value itself is no list. Reading gives an empty list, and the colour added
    // next replaces the bad value instead of failing on it.
    defaults->setObject("not a list", "recentColors");
    EXPECT_EQ(settings->recentColors()->count(), 0u);
    settings->addRecentColor(Color::create(1, 1, 0, 1));
    EXPECT_EQ(settings->recentColors()->count(), 1u);
}

TEST_F(Settings, RecentAndFavouriteTasks)
{
    VirtualClock clock(Date(700000000));
    // Recording a task takes a ClassInfo, so local ones that carry just a name are enough and no
    // real task classes are involved.
    ClassInfo ifTask("KPTask_If", nullptr);
    ClassInfo waitTask("KPTask_Wait", nullptr);
    ClassInfo beepTask("KPTask_Beep", nullptr);
    ClassInfo speakTask("KPTask_Speak", nullptr);

    EXPECT_EQ(settings->recentTasks()->count(), 0u);
    // The favourites show up in the recent list although no task has been recorded yet.
    settings->setFavoriteTasks(Set::create({ "KPTask_If", "KPTask_Wait" }));
    EXPECT_EQ(settings->recentTasks()->items(), (std::vector<Value> { "KPTask_Wait", "KPTask_If" }));

    settings->addRecentTask(speakTask);
    Clock::advance(std::chrono::seconds(10));
    settings->addRecentTask(beepTask);
    Clock::advance(std::chrono::seconds(10));
    settings->addRecentTask(ifTask);
    // Favourites come first, in an order that recording does not change, followed by the other
    // tasks with the newest first. KPTask_If was recorded last, at 20 seconds, yet stays second
    // and appears once; Beep at 10 seconds precedes Speak at 0.
    EXPECT_EQ(settings->recentTasks()->items(),
        (std::vector<Value> { "KPTask_Wait", "KPTask_If", "KPTask_Beep", "KPTask_Speak" }));
    // Recording a task leaves the set of favourites alone.
    EXPECT_EQ(settings->favoriteTasks()->count(), 2u);
    EXPECT_TRUE(settings->favoriteTasks()->contains("KPTask_Wait"));
}

TEST_F(Settings, AppVersionCheck)
{
    // This call only asks. With no version stored it answers true, and asking does not store one,
    // as the check that follows still finds a new version.
    EXPECT_TRUE(settings->hasNewAppVersion());
    // The expectation sits inside the recorded body, so one call yields both the answer and the
    // posted keys; a second call would already answer false.
    std::vector<String> posted = postedBy([&] { EXPECT_TRUE(settings->checkNewAppVersion()); });
    EXPECT_EQ(posted, Keys { "currentAppVersion" });
    // Only the closing bracket is checked, so the test does not depend on a particular version
    // number.
    EXPECT_TRUE(settings->currentAppVersion().endsWith(")"));
    EXPECT_FALSE(settings->hasNewAppVersion());
    EXPECT_TRUE(postedBy([&] { EXPECT_FALSE(settings->checkNewAppVersion()); }).empty());
}

TEST_F(Settings, CredentialsStayOutOfTheDefaults)
{
    // The secret comes first and its key second.
    settings->setSecret("s3cr3t-api-key", "linkShortener.apiKey");
    EXPECT_EQ(settings->secretForKey("linkShortener.apiKey"), "s3cr3t-api-key");
    // A second settings object finds the value too, so it is held by the shared secret store and
    // not by the object that set it.
    EXPECT_EQ(makeSettings()->secretForKey("linkShortener.apiKey"), "s3cr3t-api-key");
    EXPECT_TRUE(storedKeys().empty());
    // Asked for before the raw files are searched. The -wal file is SQLite's write-ahead log,
    // which can hold committed data that has not reached the main file, so both are searched.
    defaults->synchronize();
    for (const char* file : { "Preferences.sqlite", "Preferences.sqlite-wal" })
        EXPECT_EQ(OrvexTest::readFile(m_root.path() / file).find("s3cr3t"), std::string::npos) << file;
    // Setting a null text removes the secret, and reading it then gives null.
    settings->setSecret(String(), "linkShortener.apiKey");
    EXPECT_TRUE(settings->secretForKey("linkShortener.apiKey").isNull());
}

// The shared instance is made at its first use: the wallpaper provider given for it beforehand is
// the one it uses, and one given later replaces it.
TEST(SettingsInstance, TakesTheWallpaperProviderGivenForIt)
{
    // The folder is declared before the environment setting, so the setting is undone first, while
    // the folder still exists.
    OrvexTest::TemporaryDirectory root;
    OrvexTest::ScopedEnvironment home("ORVEX_HOME", root.path().c_str());
    std::vector<String> posted;
    auto observer = NotificationCenter::defaultCenter().addObserver(KPSettings::notificationSettings,
        [&posted](const Notification& notification) { posted.push_back(notification.object().string()); });
    // The custom wallpaper is announced again when set again; another one only when it changes.
    auto announcementsOfSettingTwice = [&posted](const String& wallpaper) {
        // Fetched inside the helper, so that this test gives its first provider before it asks for
        // the instance.
        auto& settings = KPSettings::getInstance();
        // Clearing the wallpaper makes the first set below a change, and emptying posted drops the
        // announcement of the clearing. What is left is 1 for an ordinary path and 2 for the
        // provider's path.
        settings.setWallpaper(String());
        posted.clear();
        settings.setWallpaper(wallpaper);
        settings.setWallpaper(wallpaper);
        return posted.size();
    };
    KPSettings::setSharedCustomWallpaperProvider([] { return String("/data/first.jpg"); });
    EXPECT_EQ(announcementsOfSettingTwice("/data/first.jpg"), 2u);
    EXPECT_EQ(announcementsOfSettingTwice("/data/second.jpg"), 1u);
    KPSettings::setSharedCustomWallpaperProvider([] { return String("/data/second.jpg"); });
    // The counts of the two paths have swapped: the later provider took the place of the earlier
    // one and was not added to it.
    EXPECT_EQ(announcementsOfSettingTwice("/data/second.jpg"), 2u);
    EXPECT_EQ(announcementsOfSettingTwice("/data/first.jpg"), 1u);
    // The instance lives on after this test, so the provider and the wallpaper are taken back for
    // the tests that follow.
    KPSettings::setSharedCustomWallpaperProvider({});
    KPSettings::getInstance().setWallpaper(String());
}

TEST(SettingsInstance, OneObjectPerProcessOverTheStandardDefaults)
{
    OrvexTest::TemporaryDirectory root;
    OrvexTest::ScopedEnvironment home("ORVEX_HOME", root.path().c_str());
    // Threads asking at the same moment all get the one object.
    std::array<KPSettings*, 4> seen {};
    {
        // Each thread writes only its own element, and index is captured by value because the loop
        // goes on changing it. All threads are joined before the array is read.
        std::vector<std::thread> threads;
        for (size_t index = 0; index < seen.size(); ++index)
            threads.emplace_back([&seen, index] { seen[index] = &KPSettings::getInstance(); });
        for (auto& thread : threads)
            thread.join();
    }
    for (KPSettings* settings : seen)
        EXPECT_EQ(settings, seen[0]);
    EXPECT_EQ(&KPSettings::getInstance(), seen[0]);

    // It keeps the executable's standard defaults, where its defaults are registered.
    const auto& defaults = seen[0]->userDefaults();
    ASSERT_TRUE(defaults);
    // Only the end of the path is compared, since the root is a new temporary folder and the
    // executable's name depends on the test program.
    std::string expectedTail = "/Applications/" + Paths::executableName().utf8() + "/Preferences.sqlite";
    EXPECT_TRUE(defaults->databasePath().utf8().ends_with(expectedTail)) << defaults->databasePath().utf8();
    EXPECT_TRUE(defaults->boolForKey("showFavoritesTips"));
    // The registered object keeps its exact integer; only reading it through the offset's getter
    // rounds it to -2147483648.
    EXPECT_EQ(defaults->objectForKey("currentContentOffsetY"), Value(int32_t(-2147483647)));
}

// One process running several suites, each in a data root of its own that it deletes at its end: the
// settings of each suite are that root's, and nothing is written into a root that is gone.
TEST(SettingsInstance, FollowsTheDataRoot)
{
    // This one reference is used across both roots, so the same object has to change its storage
    // when ORVEX_HOME changes.
    auto& settings = KPSettings::getInstance();
    std::filesystem::path first;
    {
        OrvexTest::TemporaryDirectory root;
        OrvexTest::ScopedEnvironment home("ORVEX_HOME", root.path().c_str());
        // Copied out of the block, because the folder object is gone by the time the path is
        // checked.
        first = root.path();
        settings.setCountFailedActions(false);
        EXPECT_FALSE(settings.countFailedActions());
    }
    // A precondition for the last check: if the first root still existed, finding it there later
    // would say nothing about stray writes.
    ASSERT_FALSE(std::filesystem::exists(first));
    OrvexTest::TemporaryDirectory second;
    OrvexTest::ScopedEnvironment home("ORVEX_HOME", second.path().c_str());
    EXPECT_EQ(&KPSettings::getInstance(), &settings);
    // A fresh root: the registered default, not the other root's value.
    EXPECT_TRUE(settings.countFailedActions());
    // Writes after the switch. The value has to land under the second root, and the last line
    // makes sure that it did not bring the first one back.
    settings.setCountFailedActions(false);
    EXPECT_TRUE(settings.userDefaults()->databasePath().utf8().starts_with(second.path().string()));
    EXPECT_FALSE(std::filesystem::exists(first));
}
