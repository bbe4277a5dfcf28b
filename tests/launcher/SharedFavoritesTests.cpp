/*
 * Covers the favorites shared through a defaults suite: pins kept per domain, the export of
 * records and images, and the grid source that shows them with an optional tile for adding more.
 * Most tests record runs or pin uids, export or refresh, and then read the result back through the
 * objects or from the raw stored keys. The last one starts the host program on a data root of its
 * own and looks at what its runs left in the suite.
 */
#include "LauncherTestSupport.h"
#include "utilities/KPLocation.h"

#include "defaults/UserDefaults.h"
#include "launcher/KPFavoritesActionDataSource.h"
#include "launcher/KPFavoritesDataSourceResult.h"
#include "launcher/KPSharedFavorite.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionIcon.h"
#include "model/KPCustomActionIcon.h"
#include "model/KPSettings.h"
#include "notify/NotificationCenter.h"
#include "runtime/Array.h"
#include "runtime/Color.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "extensions/ExtensionProcess.h"
#include <algorithm>
#include <fstream>

using namespace Orvex;
using namespace LauncherTest;

namespace {

class SharedFavorites : public FavoritesTest {
protected:
    RefPtr<UserDefaults> suite() { return KPSharedFavorites::sharedFavorites()->userDefaults(); }
    std::vector<String> keys()
    {
        // Sorted so that lists taken from the keys can be compared directly with a sorted
        // expectation.
        auto all = suite()->allKeys();
        std::sort(all.begin(), all.end());
        return all;
    }
    RefPtr<KPAction> addGlyphAction(const String& name, const String& glyph)
    {
        auto action = addAction(name);
        action->setActionIcon(KPCustomActionIcon::iconWithFileName(glyph, Color::create(1, 1, 1), Color::create(0, 0, 1)));
        // The icon is set after the action was added, so the store is given the changed action
        // again.
        m_store->updateAction(action, nullptr);
        return action;
    }
    RefPtr<KPFavoritesDataSourceResult> rankedRuns(const std::vector<RefPtr<KPAction>>& actions)
    {
        // The first action runs most, so the list keeps the given order.
        for (size_t index = 0; index < actions.size(); ++index) {
            // With three actions they get 3, 2 and 1 runs. A later action also starts further
            // back, its newest run being index + 1 minutes old, so count and recency agree on the
            // order.
            for (size_t run = index; run < actions.size(); ++run)
                recordRun(*actions[index], m_now.addingTimeInterval(-60.0 * double(run + 1)));
        }
        return m_favorites->getFavorites(true);
    }
};

TEST_F(SharedFavorites, DomainsHaveTheirOwnPinsAndShareTheSortingFlag)
{
    auto plain = KPSharedFavorites::sharedFavorites();
    EXPECT_EQ(KPSharedFavorites::sharedFavorites(""), plain);
    EXPECT_EQ(KPSharedFavorites::sharedFavorites("default"), plain);
    EXPECT_TRUE(plain->domain().isNull() || plain->domain().isEmpty());
    auto messages = KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE);
    EXPECT_NE(messages, plain);
    // A domain becomes one more component of the key, and an empty one adds none. This is how the
    // domains keep apart within the same suite.
    EXPECT_EQ(KPSharedFavorites::propertyPinnedFavorites({}), "com.61lanterns.orvex.widget.pinnedFavorites");
    EXPECT_EQ(KPSharedFavorites::propertyPinnedFavorites("iMessage"), "com.61lanterns.orvex.widget.iMessage.pinnedFavorites");
    // The image key takes no domain, so one stored image serves every domain that shows it. An
    // export can therefore remove an image only when no other domain needs it.
    EXPECT_EQ(KPSharedFavorites::composeImageFileKey("a.png"), "com.61lanterns.orvex.widget.imageFile[a.png]");
    EXPECT_EQ(KPSharedFavorites::propertyImageFile("iMessage"), "com.61lanterns.orvex.widget.iMessage.imageFile");
    // This call makes an object of its own even for the default domain, while sharedFavorites()
    // gives the same one for no name, an empty name and "default".
    auto unregistered = KPSharedFavorites::favoritesWithDomain("default");
    EXPECT_NE(unregistered, plain) << "outside the registry";
    EXPECT_TRUE(unregistered->domain().isNull() || unregistered->domain().isEmpty());

    plain->addPinnedFavoriteByUID("one");
    plain->addPinnedFavoriteByUID("one");
    plain->togglePinnedFavoriteByUID("two");
    messages->addPinnedFavoriteByUID("three");
    EXPECT_EQ(plain->pinnedFavorites()->count(), 2u) << "a uid is pinned once";
    EXPECT_EQ(messages->pinnedFavorites()->count(), 1u);
    // The pins are "one", "two" here. The first toggle removes "one" and the second appends it,
    // which leaves "two", "one".
    plain->togglePinnedFavoriteByUID("one");
    plain->togglePinnedFavoriteByUID("one");
    auto pins = plain->pinnedFavorites();
    EXPECT_EQ(pins->at(0).string(), "two");
    EXPECT_EQ(pins->at(1).string(), "one") << "pinned again at the end";
    EXPECT_EQ(KPFavoritesProvider::favorites()->pinnedFavorites()->count(), 2u) << "backup sees the default domain's pins";

    // Set through one domain and read through the other, which shows that the flag is stored once
    // for both.
    EXPECT_TRUE(messages->automaticallySortPinnedFavorites());
    plain->setAutomaticallySortPinnedFavorites(false);
    EXPECT_FALSE(messages->automaticallySortPinnedFavorites());
}

TEST_F(SharedFavorites, TheFirstPinPostsFavoritesAvailableOnlyWithoutUsage)
{
    int posts = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_FAVORITES_AVAILABLE, [&](const auto&) { ++posts; });
    auto pins = KPSharedFavorites::sharedFavorites();
    // The notification marks the change from no favorites to some. The second pin finds one
    // already there and posts nothing.
    pins->addPinnedFavoriteByUID("first");
    pins->addPinnedFavoriteByUID("second");
    EXPECT_EQ(posts, 1);
    // With both pins gone there are no favorites again, so the first recorded run counts as a new
    // beginning and posts once more.
    pins->removePinnedFavoriteByUID("first");
    pins->removePinnedFavoriteByUID("second");
    recordRun(*addAction("used"), m_now);
    EXPECT_EQ(posts, 2) << "the first usage";
    pins->addPinnedFavoriteByUID("first");
    EXPECT_EQ(posts, 2) << "usage records exist";
}

TEST_F(SharedFavorites, AnExportWritesItsOwnDomainAndReadsBack)
{
    KPSettings::getInstance().setWidgetEnabled(true);
    KPSettings::getInstance().setWidgetLayout(2);
    std::vector<RefPtr<KPAction>> actions;
    // Eleven actions share one glyph and the twelfth has its own. As the twelfth ranks below the 8
    // exported records, finding its image later shows that images are taken from the whole list.
    for (int index = 0; index < 12; ++index)
        actions.push_back(addGlyphAction(String("favorite ") + String::number(int64_t(index)), index < 11 ? "746-plus-circle" : "1191-file-type-image"));
    // This name has several path components; the export must store no image for it, which the loop
    // over all keys checks further down.
    auto outside = addGlyphAction("outside", "../../../etc/passwd");
    actions.push_back(outside);
    auto result = rankedRuns(actions);
    // Pinned after the result was computed, so the pins don't disturb its order. One pin in each
    // domain lets the later checks see that no export touches either list.
    KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->addPinnedFavoriteByUID(actions[3]->uid());
    KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(actions[4]->uid());

    auto shared = KPSharedFavorites::sharedFavorites();
    shared->exportFavorites(*result);
    EXPECT_TRUE(shared->widgetEnabled());
    EXPECT_EQ(shared->widgetLayout(), 2);
    auto records = shared->favorites(true);
    ASSERT_EQ(records.size(), 8u) << "at most 8 records";
    for (size_t index = 0; index < records.size(); ++index) {
        SCOPED_TRACE(index);
        // Records keep the order of the result, so the same index must name the same favorite on
        // both sides.
        EXPECT_EQ(records[index]->uid(), result->favorites()[index]->uid());
        EXPECT_EQ(records[index]->displayName(), result->favorites()[index]->displayName());
        EXPECT_FLOAT_EQ(records[index]->weight(), *result->weight(records[index]->uid()));
        ASSERT_TRUE(records[index]->actionIcon());
        EXPECT_TRUE(records[index]->actionIcon()->icon()) << "the icon is drawn from the export";
    }
    EXPECT_EQ(records[0]->performURL(), "orvex://" + records[0]->uid());
    auto raw = suite()->arrayForKey(KPSharedFavorites::propertyFavorites({}));
    ASSERT_TRUE(raw);
    // The stored form is checked as well as the objects read from it, since the class names in
    // these dictionaries are part of the format a reader depends on.
    auto* first = raw->at(0).as<Dictionary>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get("$class$").string(), "KPWSharedFavorite");
    EXPECT_EQ(first->get("actionIcon").as<Dictionary>()->get("$class$").string(), "KPWActionIcon");

    // An image entry is a dictionary with the file's bytes under "data", compared here byte by
    // byte with the glyph file.
    auto glyph = suite()->dictionaryForKey(KPSharedFavorites::composeImageFileKey("746-plus-circle"));
    ASSERT_TRUE(glyph);
    auto twice = OrvexTest::readFile(std::string(ORVEX_SOURCE_DIR) + "/resources/App Data/Glyphs/746-plus-circle@2x.png");
    auto* data = glyph->get("data").as<Data>();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->span().begin(), data->span().end()), twice) << "a glyph is exported from its 2x file";
    EXPECT_TRUE(suite()->dictionaryForKey(KPSharedFavorites::composeImageFileKey("1191-file-type-image")))
        << "the images of all favorites, not only the 8 records";
    for (const auto& key : keys())
        EXPECT_EQ(key.contains("passwd"), false) << "a name of several components is never read";

    // Another domain's export, with the widget off, leaves the default domain's export alone.
    auto beforeDefault = suite()->arrayForKey(KPSharedFavorites::propertyFavorites({}))->count();
    // Changing the setting alters no export by itself. The flag reaches a domain only when that
    // domain is exported, so the default one still has its records until its own next export.
    KPSettings::getInstance().setWidgetEnabled(false);
    auto messages = KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE);
    messages->exportFavorites(*result);
    // Exporting with the widget off writes the flag and leaves the domain without records.
    EXPECT_FALSE(messages->widgetEnabled());
    EXPECT_TRUE(messages->favorites(true).empty());
    EXPECT_EQ(suite()->arrayForKey(KPSharedFavorites::propertyFavorites({}))->count(), beforeDefault);
    EXPECT_EQ(shared->widgetLayout(), 2);
    EXPECT_TRUE(suite()->dictionaryForKey(KPSharedFavorites::composeImageFileKey("746-plus-circle")))
        << "images the default domain's export shows stay";
    EXPECT_EQ(messages->pinnedFavorites()->count(), 1u);
    EXPECT_EQ(shared->pinnedFavorites()->count(), 1u);

    // Pins made while an export runs are not written back over: the export never writes pins.
    shared->exportFavorites(*result);
    EXPECT_EQ(shared->pinnedFavorites()->count(), 1u);
    // The default domain now holds the pins of actions 4 and 5, and the export after it must leave
    // both in place.
    KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(actions[5]->uid());
    shared->exportFavorites(*result);
    EXPECT_EQ(shared->pinnedFavorites()->count(), 2u);
    // The widget has been off since before the other domain's export, so the default domain loses
    // its records now as well. With that the last user of the shared images is gone and they are
    // removed.
    EXPECT_FALSE(shared->widgetEnabled());
    EXPECT_TRUE(shared->favorites(true).empty()) << "a disabled widget's records go";
    EXPECT_TRUE(suite()->dictionaryForKey(KPSharedFavorites::composeImageFileKey("746-plus-circle")) == nullptr)
        << "no domain shows the images any more";
}

TEST_F(SharedFavorites, AnUnchangedImageEntryIsKept)
{
    KPSettings::getInstance().setWidgetEnabled(true);
    auto action = addGlyphAction("glyph", "746-plus-circle");
    auto result = rankedRuns({ action });
    auto shared = KPSharedFavorites::sharedFavorites();
    shared->exportFavorites(*result);
    String key = KPSharedFavorites::composeImageFileKey("746-plus-circle");
    // Only the data of the stored entry is replaced by a marker, and its other fields stay as
    // exported. If the second export wrote the image again, the glyph's real bytes would take the
    // marker's place.
    auto entry = suite()->dictionaryForKey(key)->mutableCopy();
    entry->set("data", Value(Data::create(std::string_view("kept"))));
    suite()->setObject(Value(entry), key);
    shared->exportFavorites(*result);
    auto stored = suite()->dictionaryForKey(key);
    ASSERT_TRUE(stored);
    auto* data = stored->get("data").as<Data>();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->span().begin(), data->span().end()), "kept") << "same timestamp: not rewritten";
}

// Beside its own icon a favorite exports the icons of the apps that decorate it: the last one from one
// decoration on, the one before it too from two; an app without an icon file exports nothing.
TEST_F(SharedFavorites, DecoratingAppsExportTheirIcons)
{
    KPSettings::getInstance().setWidgetEnabled(true);
    auto result = rankedRuns({ addGlyphAction("decorated", "746-plus-circle") });
    ASSERT_EQ(result->favorites().size(), 1u);
    RefPtr<KPAction> favorite = result->favorites()[0];
    // The count is taken from the end of the list: 2 gives the last two apps, 1 the last and 0
    // none. A list shorter than the count gives what it has, and an app without an icon uses up a
    // place without being replaced by an earlier one.
    struct Case {
        std::vector<const char*> apps;
        int32_t decorations;
        std::vector<const char*> exported;
    } cases[] = {
        { { "281796108", "284882215", "327630330" }, 2, { "284882215", "327630330" } },
        { { "281796108", "284882215", "327630330" }, 1, { "327630330" } },
        { { "281796108", "284882215", "327630330" }, 0, {} },
        { { "327630330" }, 2, { "327630330" } },
        { { "284882215", "no-such-app" }, 2, { "284882215" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.exported));
        auto apps = Array::create();
        for (const char* app : test.apps)
            apps->append(String(app));
        // The favorite is the object inside the result, so each case changes what the next export
        // sees. Images of the case before must disappear, because the comparison below is exact.
        favorite->setDecorationAppUIDs(apps);
        favorite->setDecorateWithAppIcon(test.decorations);
        KPSharedFavorites::sharedFavorites()->exportFavorites(*result);
        std::vector<std::string> images;
        String prefix = KPSharedFavorites::composeImageFileKey("");
        // The key for an empty name ends in "[]"; without its last character it is the common
        // beginning of all image keys. Cutting that and the closing bracket from a key leaves the
        // bare file name, such as "a.png".
        prefix = prefix.substring(0, prefix.length() - 1);
        for (const auto& key : keys()) {
            if (key.startsWith(prefix))
                images.push_back(key.substring(prefix.length(), key.length() - prefix.length() - 1).utf8());
        }
        // The favorite's own glyph is expected in every case, also with no decorations.
        std::vector<std::string> expected { "746-plus-circle" };
        expected.insert(expected.end(), test.exported.begin(), test.exported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(images, expected);
    }
}

class FavoritesGridSource : public FavoritesTest { };

TEST_F(FavoritesGridSource, ShowsUpToItsCountThenTheAddTile)
{
    std::vector<RefPtr<KPAction>> actions;
    for (int index = 0; index < 20; ++index) {
        actions.push_back(addAction(String("action ") + String::number(int64_t(index))));
        // The bound is inclusive, so action 0 gets 21 runs and action 19 still gets 2. The ranking
        // follows the index, and all twenty have usage, more than the 16 the source may show.
        for (int run = 0; run <= 20 - index; ++run)
            recordRun(*actions.back(), m_now.addingTimeInterval(-60.0 * (run + 1)));
    }
    auto source = make<KPFavoritesActionDataSource>(SHARED_FAVORITES_DOMAIN_IMESSAGE, m_store);
    EXPECT_EQ(source->getMaxSlotForFolder(nullptr), -1) << "nothing before the first refresh";
    source->setMaxCount(16);
    source->setShowAddFavoriteAction(true);
    source->refresh();
    // Favorites fill slots 0 to 15 and the tile for adding comes right after them, so the highest
    // slot equals the count of favorites.
    EXPECT_EQ(source->getMaxSlotForFolder(nullptr), 16);
    for (int32_t slot = 0; slot < 16; ++slot) {
        auto shown = source->actionBySlot(slot, nullptr);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->uid(), actions[size_t(slot)]->uid());
        EXPECT_EQ(shown, m_store->actionByUID(shown->uid())) << "the store's current object";
        EXPECT_EQ(source->slotForAction(shown.get()), slot);
    }
    auto tile = source->actionBySlot(16, nullptr);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->uid(), ACTION_UID_ADD_FAVORITE);
    EXPECT_EQ(tile->name(), "Add Favorite");
    EXPECT_FALSE(source->actionBySlot(17, nullptr));
    // Action 18 is a favorite by usage but ranks past the limit of 16, so it has no slot.
    EXPECT_EQ(source->slotForAction(actions[18].get()), -1);
    EXPECT_EQ(source->freeSlotFromIndex(40, nullptr), 0);
    EXPECT_FALSE(source->actionEntries());

    source->setShowAddFavoriteAction(false);
    // The tile's action belongs to the source and not to the store, so once the tile is switched
    // off its uid leads nowhere.
    EXPECT_FALSE(source->actionByUID(ACTION_UID_ADD_FAVORITE)) << "the store has no such action";
}

TEST_F(FavoritesGridSource, ADomainWithoutPinsShowsTheDefaultFavorites)
{
    auto often = addAction("often");
    auto rare = addAction("rare");
    recordRun(*often, m_now.addingTimeInterval(-60));
    recordRun(*often, m_now.addingTimeInterval(-120));
    recordRun(*rare, m_now.addingTimeInterval(-60));
    // The less used action is pinned on purpose: it can come first only if pins go ahead of usage.
    KPSharedFavorites::sharedFavorites()->addPinnedFavoriteByUID(rare->uid());
    auto messages = make<KPFavoritesActionDataSource>(SHARED_FAVORITES_DOMAIN_IMESSAGE, m_store);
    messages->refresh();
    ASSERT_EQ(messages->favorites().size(), 2u);
    EXPECT_EQ(messages->favorites()[0]->name(), "rare") << "the default domain's pins";

    // One pin of its own is enough for the domain to stop using the default domain's pins.
    KPSharedFavorites::sharedFavorites(SHARED_FAVORITES_DOMAIN_IMESSAGE)->addPinnedFavoriteByUID(often->uid());
    messages->refresh();
    EXPECT_EQ(messages->favorites()[0]->name(), "often") << "its own pins once it has one";

    auto empty = make<KPFavoritesActionDataSource>(String(), m_store);
    // With no usage and no default pins left, only the other domain still has a pin, and that must
    // not show up in the default domain.
    m_favorites->clearAllUsages();
    KPSharedFavorites::sharedFavorites()->setPinnedFavorites(Array::create());
    empty->refresh();
    EXPECT_EQ(empty->getMaxSlotForFolder(nullptr), -1);
    // With no favorites to show, the tile takes slot 0.
    empty->setShowAddFavoriteAction(true);
    empty->refresh();
    EXPECT_EQ(empty->getMaxSlotForFolder(nullptr), 0);
}

// `orvex`, the host, exports the widget's favorites once its runs have ended: on a fresh data root, of two
// actions run once and twice, both are exported, the more used first, with the widget's flag and layout;
// a command that runs nothing leaves the export as it was.
TEST(HostWidgetExport, TheHostsRunsExportTheFavoritesForTheWidget)
{
    OrvexTest::TemporaryDirectory home;
    const std::string once = "5E7A0000-0000-4000-8000-000000000001";
    const std::string twice = "5E7A0000-0000-4000-8000-000000000002";
    auto file = home.path() / "two.actions";
    // Both actions have an empty task list, so a run has nothing to do but end, and the ranking
    // rests on the number of runs alone.
    std::ofstream(file) << R"([{ "$class$" : "KPAction", "uid" : ")" << once << R"(", "name" : "Once",
        "runtimeTasks" : { "$class$" : "KPTasks", "tasks" : [ ] } },
        { "$class$" : "KPAction", "uid" : ")" << twice << R"(", "name" : "Twice",
        "runtimeTasks" : { "$class$" : "KPTasks", "tasks" : [ ] } }])";
    // Each call starts the program anew on the same home directory, so whatever one command leaves
    // for the next has to be stored there.
    auto orvex = [&](const std::vector<std::string>& arguments) {
        std::string output = OrvexTest::runProgram(home.path(), ORVEX_HOST_PROGRAM, arguments);
        EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    };
    orvex({ "import", file.string() });
    orvex({ "run", "--yes", once });
    orvex({ "run", "--yes", twice });
    // The second run of this action goes without --yes and must still exit with 0.
    orvex({ "run", twice });

    // Points this process at the data root the programs wrote to, and has to be in place before
    // the suite is opened.
    OrvexTest::ScopedEnvironment root("ORVEX_HOME", home.path().string());
    auto suite = UserDefaults::suite(KPSharedFavorites::suiteName);
    ASSERT_TRUE(suite);
    // Reads the suite again at each call, so the same check serves before and after the last
    // command.
    auto exported = [&] {
        std::vector<std::string> uids;
        auto records = suite->arrayForKey(KPSharedFavorites::propertyFavorites({}));
        for (const auto& record : records ? *records : *Array::create()) {
            auto* fields = record.as<Dictionary>();
            EXPECT_TRUE(fields && fields->get("$class$").string() == "KPWSharedFavorite");
            uids.push_back(fields ? fields->get("uid").string().utf8() : std::string("?"));
        }
        return uids;
    };
    EXPECT_EQ(exported(), (std::vector<std::string> { twice, once }));
    EXPECT_TRUE(suite->boolForKey(KPSharedFavorites::propertyWidgetEnabled({})));
    // The test sets neither the widget's flag nor its layout, so these are the values a fresh data
    // root gives.
    EXPECT_EQ(suite->integerForKey(KPSharedFavorites::propertyWidgetLayout({})), 1);

    // The records are removed first, because an export by "list" would otherwise write the same
    // list again and go unnoticed.
    suite->removeObjectForKey(KPSharedFavorites::propertyFavorites({}));
    orvex({ "list" });
    EXPECT_TRUE(exported().empty()) << "nothing ran, nothing exported";
}

} // namespace
