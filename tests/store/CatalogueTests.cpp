/*
 * Checks how KPActionDirectory stores, loads, filters, searches and changes catalogues of actions
 * and groups. The fixture points the data root and the bundle at temporary directories through
 * environment variables, so a test first writes a catalogue file and then creates a directory
 * object that reads it. A directory object keeps the lists it has built, which is why several
 * tests create a second one to see what really reached the file. Clock, host support and engine
 * contexts are shared by the whole process, so tests that change them have to put them back.
 */
#include "crypto/UUID.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPActionDirectoryEntry_Group.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Clock.h"
#include "runtime/Dictionary.h"
#include "runtime/Exception.h"
#include "services/KPOrvexSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "time/Locale.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Orvex;

namespace {

// 86400 seconds. It is a double so that ages in fractions of a day, such as 29.9, keep their
// fraction when multiplied.
constexpr double day = 24 * 60 * 60;

using OrvexTest::ScopedEnvironment;

// Short UID and tags go in through setters because the factory takes only the UID and the name
// here. Without a tags argument the action gets an empty tag text, which still counts as the
// action's own value when an entry is asked for its tags.
RefPtr<KPAction> makeAction(const char* uid, const char* shortUID, const char* name, const char* tags = "")
{
    auto action = KPAction::actionWithUid(uid, name, nullptr, 0);
    action->setShortUID(shortUID);
    action->setTags(tags);
    return action;
}

RefPtr<KPActionDirectoryEntry_Action> actionEntry(
    const char* uid, const char* shortUID, const char* name, const char* tags = "")
{
    return KPActionDirectoryEntry_Action::actionWithAction(makeAction(uid, shortUID, name, tags));
}

// The description is derived from the name, "About Mixed" for "Mixed", so a test can tell that a
// filtered copy of a group kept it. The countries are a comma-separated list of region codes; with
// null the setter is not called and the stored record has no such key.
RefPtr<KPActionDirectoryEntry_Group> group(
    const char* name, std::initializer_list<Value> entries, const char* excludeInCountries = nullptr)
{
    auto list = Array::create(entries);
    auto made = KPActionDirectoryEntry_Group::entryWithName(name, "About " + String(name), nullptr, list.get());
    if (excludeInCountries)
        made->setExcludeInCountries(excludeInCountries);
    return made;
}

// Turns a list into display names, in list order, so that a failed comparison prints something
// readable. A null list and an empty one both give an empty vector; tests that care about the
// difference check the pointer themselves. An element that is no directory entry shows up as "?"
// and keeps its position.
std::vector<String> namesOf(const Array* entries)
{
    std::vector<String> names;
    if (!entries)
        return names;
    for (const auto& element : *entries) {
        auto* entry = element.as<KPActionDirectoryEntry>();
        names.push_back(entry ? entry->displayName() : String("?"));
    }
    return names;
}

using OrvexTest::keysOf;

// A host support whose link test answers from a table; "raise:" links raise.
class TestSupport final : public KPOrvexSupport {
public:
    bool canOpenURL(const URL* url) const override
    {
        String text = url ? url->absoluteString() : String();
        if (text.startsWith("raise:"))
            throw Exception(Exception::invalidArgument, "no answer");
        return !text.startsWith("missing:");
    }
};

// A data root and a bundle of their own for every test, in region "DE" unless a test says otherwise.
class Catalogue : public testing::Test {
protected:
    void SetUp() override
    {
        // The fixture's members are constructed before SetUp runs, so the environment already
        // names this test's directories when the contexts are reset. Without the reset, variables
        // set by an earlier test could still be there.
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the contexts are dropped while the
        // test's environment is still in place. The host support is a process-wide setting and
        // would otherwise stay in force for the next test.
        KPOrvexSupport::setOrvexSupport(nullptr);
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }

    String bundleFile() const
    {
        return String((m_bundle.path() / "App Data" / "Action Directory" / "main.actionDirectory").string());
    }
    // The folder comes from KPActionDirectory itself, so the path follows the current ORVEX_HOME
    // and the tests look where the catalogue code writes.
    String documentsFile(const char* name) const
    {
        return Paths::join(KPActionDirectory::userActionDirectoryFolder(), name);
    }
    // Call this before the directory object is first asked for a list, since a list once built is
    // kept. The entries are serialised here; changing the entry objects afterwards does not change
    // the file. A failing ASSERT_TRUE leaves only this helper, not the test that called it.
    void writeBundle(std::initializer_list<Value> entries)
    {
        std::filesystem::create_directories(m_bundle.path() / "App Data" / "Action Directory");
        ASSERT_TRUE(KPActionDirectory::storeActionDirectoryEntries(*Array::create(entries), bundleFile()));
    }

    // The two directories have to be declared before the environment members below, which take
    // their paths while being constructed. Destruction runs the other way round, so the variables'
    // scopes end before the directories do.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::TemporaryDirectory m_bundle;
    ScopedEnvironment m_home { "ORVEX_HOME", m_root.path().string() };
    ScopedEnvironment m_resources { "ORVEX_RESOURCES", m_bundle.path().string() };
    // Region "DE" is what makes a group with "DE" in its excluded countries disappear in the tests
    // that do not set another locale.
    ScopedEnvironment m_locale { "LC_ALL", "de_DE.UTF-8" };
};

} // namespace

TEST(CatalogueRegion, RegionCodeOfTheLocale)
{
    // The region is the last part where there is one: the script "Hant" in "zh_Hant_TW" is passed
    // over, and the numeric region "419" is kept as text. A language alone gives an empty string,
    // not a default region.
    struct Case {
        const char* locale;
        const char* region;
    } cases[] = {
        { "de_DE.UTF-8", "DE" }, { "zh_Hant_TW", "TW" }, { "es_419", "419" }, { "en", "" },
        { "C", "US" }, // no usable locale: the default "en_US"
    };
    for (const auto& test : cases) {
        // The variable changes on every pass while the process goes on running, so the region has
        // to be worked out from the current environment on each call. A value remembered from the
        // first row would fail the second.
        ScopedEnvironment locale("LC_ALL", test.locale);
        EXPECT_EQ(Locale::regionCode(), String(test.region)) << test.locale;
    }
}

// One entry has nearly everything set and the one inside the group almost nothing, so the records
// show both which keys are written and which are left out. The loaded entries are then stored a
// second time to compare the two files byte by byte.
TEST_F(Catalogue, RecordsRoundTripThroughTheFile)
{
    // The tag text has a stray space and a repeated tag on purpose. It must come back exactly like
    // this, because the text is stored as it is and not as a cleaned-up list.
    auto hello = actionEntry("6F9619FF-8B86-4011-B42D-00CF4FC964FF", "hello", "Hello", "a, b ,a");
    hello->setFeaturedAction(true);
    // Set only so that the absence of a matching key in the record below means something.
    hello->setNfcTagID("04:AA");
    hello->action()->setCreatedDate(Date(1000));
    hello->setDescription("Greets");
    // An entry without an action: its record can take the UID only from the entry's own stored
    // value, and it has no description, tags, short UID or date to write.
    auto bare = make<KPActionDirectoryEntry_Action>();
    bare->setName("Bare");
    bare->setUid("ABC");
    auto grouped = group("Tools", { bare }, "CN,RU");
    grouped->setActionIcon(KPActionIcon::iconWithFileName("701-star.png", KPActionIconTypeGlyph));

    String path = Paths::join(String(m_root.path().string()), "x.actionDirectory");
    ASSERT_TRUE(KPActionDirectory::storeActionDirectoryEntries(*Array::create({ hello, grouped }), path));
    std::string text = OrvexTest::readFile(path.utf8());
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact JSON";

    auto loaded = KPActionDirectory::loadActionDirectoryEntries(path);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->count(), 2u);
    auto* helloBack = loaded->at(0).as<KPActionDirectoryEntry_Action>();
    auto* groupBack = loaded->at(1).as<KPActionDirectoryEntry_Group>();
    // Both pointers are null if an element came back as another class, so this has to stop the
    // test before they are dereferenced.
    ASSERT_TRUE(helloBack && groupBack);

    // Keys in their order; absent and empty values are left out, the NFC tag is never stored.
    auto helloRecord = helloBack->store({});
    EXPECT_EQ(keysOf(*helloRecord),
        (std::vector<String> { "$class$", "name", "description", "action", "newAction", "featuredAction", "date",
            "tags", "shortUID", "uid" }));
    // The entry's own date was never set. The stored value is the creation date given to the
    // action, 1000 seconds, written as text with six decimals.
    EXPECT_EQ(helloRecord->get("date"), Value("NSDate(1000.000000)"));
    EXPECT_EQ(helloRecord->get("tags"), Value("a, b ,a"));
    auto groupRecord = groupBack->store({});
    EXPECT_EQ(keysOf(*groupRecord),
        (std::vector<String> { "$class$", "name", "description", "actionIcon", "entries", "excludeInCountries" }));
    auto bareRecord = groupBack->entries()->at(0).as<KPActionDirectoryEntry>()->store({});
    // Both flags are listed although neither was set on this entry, so flags are written in every
    // case while missing texts are dropped.
    EXPECT_EQ(keysOf(*bareRecord), (std::vector<String> { "$class$", "name", "newAction", "featuredAction", "uid" }));

    EXPECT_TRUE(helloBack->featuredAction());
    EXPECT_EQ(helloBack->description(), String("Greets"));
    EXPECT_EQ(helloBack->action()->uid(), String("6F9619FF-8B86-4011-B42D-00CF4FC964FF"));
    EXPECT_EQ(groupBack->excludeInCountries(), String("CN,RU"));
    EXPECT_EQ(groupBack->actionIcon()->fileName(), String("701-star.png"));
    // Storing what was loaded writes the same file again.
    String again = Paths::join(String(m_root.path().string()), "y.actionDirectory");
    ASSERT_TRUE(KPActionDirectory::storeActionDirectoryEntries(*loaded, again));
    EXPECT_EQ(OrvexTest::readFile(again.utf8()), text);
}

// UID, short UID and tags come from the action first, name and description from the entry first.
// Each pair of values differs, so an answer shows which side it came from.
TEST_F(Catalogue, ActionEntryAnswersItsActionsValues)
{
    auto entry = actionEntry("UID-1", "one", "");
    // A reference to the action the entry holds, so later changes through it are visible to the
    // entry at once. It is valid as long as the entry keeps this action.
    KPAction& action = *entry->action();
    action.setName("Hi $(a:who)");
    action.setDescription("From the action");
    // The variable must have its value before the display name is first asked for, because the
    // expanded text is cached.
    action.actionContext()->setValueForVariable("a:who", "there");
    entry->setUid("stored");
    entry->setShortUID("stored");
    entry->setTags("stored");

    // The action's own values win over the stored ones.
    EXPECT_EQ(entry->uid(), String("UID-1"));
    EXPECT_EQ(entry->shortUID(), String("one"));
    // Even an empty tag text on the action wins over "stored"; for tags, empty does not mean
    // absent.
    EXPECT_EQ(entry->tags(), String(""));
    // An empty stored name and description fall back to the action's; the display name expands.
    EXPECT_EQ(entry->description(), String("From the action"));
    EXPECT_EQ(entry->displayName(), String("Hi there"));
    entry->setName("Own $(a:who)");
    EXPECT_EQ(entry->displayName(), String("Own there")) << "setting the name drops the cached display name";
    entry->setDescription("Own");
    EXPECT_EQ(entry->description(), String("Own"));
    action.setTags("x, y,x");
    // Three parts, but "x" appears twice and counts once, so two tags remain.
    EXPECT_EQ(entry->tagArray()->count(), 2u);

    // Without an action, the stored values answer.
    auto bare = make<KPActionDirectoryEntry_Action>();
    bare->setUid("U");
    bare->setShortUID("s");
    EXPECT_EQ(bare->uid(), String("U"));
    EXPECT_EQ(bare->shortUID(), String("s"));
    // With no action to copy from there is nothing to create, and the result is null.
    EXPECT_FALSE(bare->createAction());
}

TEST_F(Catalogue, DateAndUpdatedFlag)
{
    Date now(800000000);
    // The clock stands still at this moment, so an age of exactly 30 days stays exactly 30 days
    // while the test runs. It has to be set back to system time at the end, since the clock is
    // shared by the process.
    Clock::useVirtualTime(now);
    // The first date that is present wins, in the order modified, created, stored; it is not the
    // latest one. The first row has 10, 20 and 30 and expects 10. With none of them the entry has
    // no date.
    struct Case {
        std::optional<double> modified;
        std::optional<double> created;
        std::optional<double> stored;
        std::optional<double> expected;
    } cases[] = {
        { 10, 20, 30, 10 },
        { std::nullopt, 20, 30, 20 },
        { std::nullopt, std::nullopt, 30, 30 },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& test : cases) {
        auto entry = actionEntry("U", "u", "n");
        // Turns a missing number into a missing date. Passing that to the setters also clears a
        // date the action may have been created with.
        auto at = [](std::optional<double> seconds) {
            return seconds ? std::optional<Date>(Date(*seconds)) : std::nullopt;
        };
        entry->action()->setModifiedDate(at(test.modified));
        entry->action()->setCreatedDate(at(test.created));
        entry->setDate(at(test.stored));
        EXPECT_EQ(entry->date(), at(test.expected));
    }

    // An entry counts as updated for less than 30 days: 29.9 is still in, 30 is out. An age of -1
    // puts the date one day ahead of the clock, and a future date counts as updated too.
    struct Age {
        double days;
        bool updated;
    } ages[] = { { 0, true }, { 29, true }, { 29.9, true }, { 30, false }, { 45, false }, { -1, true } };
    for (const auto& test : ages) {
        auto entry = actionEntry("U", "u", "n");
        entry->action()->setModifiedDate(now.addingTimeInterval(-test.days * day));
        EXPECT_EQ(entry->updatedAction(), test.updated) << test.days;
    }
    // Neither an action nor a date of its own, so there is no age to judge and the flag is false.
    EXPECT_FALSE(make<KPActionDirectoryEntry_Action>()->updatedAction());
    Clock::useSystemTime();
}

TEST_F(Catalogue, MainCatalogueComesFromTheBundleSortedAndFilteredByRegion)
{
    // The order in the file is deliberately unsorted. "Hidden" has "DE" in the middle of its
    // countries, so the whole list has to be searched, and "Outer" is itself visible while the
    // group inside it excludes "DE".
    writeBundle({
        actionEntry("U-b", "b", "beta"),
        group("Zeta", { actionEntry("U-z", "z", "zed") }),
        group("Hidden", { actionEntry("U-h", "h", "hid") }, "AT,DE,CH"),
        group("Outer", { group("Inner", { actionEntry("U-i", "i", "in") }, "DE") }),
        actionEntry("U-a", "a", "Alpha"),
    });
    KPActionDirectory directory;
    auto main = directory.getDirectoryEntries(KPActionDirectory::Main);
    // Sorted by code units: upper case first.
    EXPECT_EQ(namesOf(main.get()), (std::vector<String> { "Alpha", "Outer", "Zeta", "beta" }));
    // The comparison is by pointer: the second request must hand out the same array and not an
    // equal one.
    EXPECT_EQ(directory.getDirectoryEntries(KPActionDirectory::Main), main) << "kept";
    // Hiding a group also hides its entries from lookups. "U-z" is found because its group is
    // visible, which shows that lookups do reach into groups.
    EXPECT_FALSE(directory.actionDirectoryEntryForUID("U-h"));
    EXPECT_TRUE(directory.actionDirectoryEntryForUID("U-z"));
    // Numbers that stand for no list give null, not an empty array.
    EXPECT_FALSE(directory.getDirectoryEntries(2));
    EXPECT_FALSE(directory.getDirectoryEntries(6));

    // Another region shows the group.
    ScopedEnvironment locale("LC_ALL", "fr_FR.UTF-8");
    // A new directory object is needed here. The first one has already built its main list for
    // "DE" and would go on returning it.
    KPActionDirectory french;
    EXPECT_EQ(namesOf(french.getDirectoryEntries(KPActionDirectory::Main).get()),
        (std::vector<String> { "Alpha", "Hidden", "Outer", "Zeta", "beta" }));
}

// Saving has to write the complete catalogue and not just the visible part. Otherwise adding one
// entry in "DE" would delete "Hidden" for every other region.
TEST_F(Catalogue, SavingTheMainCatalogueKeepsGroupsHiddenInThisRegion)
{
    writeBundle({ actionEntry("U-a", "a", "Alpha"), group("Hidden", { actionEntry("U-h", "h", "hid") }, "DE") });
    {
        KPActionDirectory directory;
        EXPECT_FALSE(FileSystem::fileExists(documentsFile("main.actionDirectory")));
        // Nobody has asked this object for its main list yet, so adding an entry has to load the
        // bundle's catalogue first; "Alpha" in the result comes from there.
        directory.addEntry(actionEntry("U-c", "c", "Gamma"), KPActionDirectory::Main);
        EXPECT_TRUE(FileSystem::fileExists(documentsFile("main.actionDirectory")));
        EXPECT_EQ(namesOf(directory.getDirectoryEntries(KPActionDirectory::Main).get()),
            (std::vector<String> { "Alpha", "Gamma" }));
    }
    // The bundle's file is no longer read: the documents folder's takes precedence.
    ASSERT_TRUE(FileSystem::removeItem(bundleFile()));
    {
        KPActionDirectory directory;
        EXPECT_EQ(namesOf(directory.getDirectoryEntries(KPActionDirectory::Main).get()),
            (std::vector<String> { "Alpha", "Gamma" }));
        EXPECT_TRUE(directory.actionDirectoryEntryForUID("U-c"));
    }
    ScopedEnvironment locale("LC_ALL", "en_GB.UTF-8");
    // Reads the file that was saved under "DE". "Hidden" is back together with its entry, so it
    // was in that file all along.
    KPActionDirectory elsewhere;
    EXPECT_EQ(namesOf(elsewhere.getDirectoryEntries(KPActionDirectory::Main).get()),
        (std::vector<String> { "Alpha", "Gamma", "Hidden" }));
    EXPECT_TRUE(elsewhere.actionDirectoryEntryForUID("U-h"));
}

TEST_F(Catalogue, LookupsPreferTopLevelEntriesAndIgnoreLetterCase)
{
    // Two pairs of identifiers that differ only in letter case: "top" shares its UID and short UID
    // with an entry in G1, and the entries "first only" and "second only" share theirs across G1
    // and G2.
    auto top = actionEntry("AAAA-uid", "Dup", "top");
    auto inFirst = actionEntry("AAAA-UID", "dup", "first");
    auto onlyFirst = actionEntry("B-uid", "b", "first only");
    auto onlySecond = actionEntry("b-UID", "B", "second only");
    writeBundle({
        group("G1", { inFirst, onlyFirst }),
        top,
        group("G2", { onlySecond }),
    });
    KPActionDirectory directory;
    // A null name means that nothing may be found, which is also the rule for an empty identifier.
    // For "b-uid" both groups have a match, and the answer is the one in G2, so among groups the
    // later one wins.
    struct Case {
        const char* identifier;
        bool shortUID;
        const char* expected;
    } cases[] = {
        { "aaaa-uid", false, "top" },
        { "AAAA-UID", false, "top" },
        { "DUP", true, "top" },
        { "b-uid", false, "second only" },
        { "b", true, "second only" },
        { "none", false, nullptr },
        { "", false, nullptr },
        { "", true, nullptr },
    };
    for (const auto& test : cases) {
        auto found = test.shortUID ? directory.actionDirectoryEntryForShortUID(test.identifier)
                                   : directory.actionDirectoryEntryForUID(test.identifier);
        if (!test.expected)
            EXPECT_FALSE(found) << test.identifier;
        else
            EXPECT_TRUE(found && found->displayName() == String(test.expected)) << test.identifier;
    }
}

TEST_F(Catalogue, DerivedListsKeepOnlyGroupsWithMatchingEntries)
{
    Date now(800000000);
    Clock::useVirtualTime(now);
    // 29 days old and therefore still updated, while "old" below is exactly 30 days old and no
    // longer is. "flagged" has no date set and gets onto the list of new actions by its flag
    // alone.
    auto fresh = actionEntry("U1", "1", "fresh", "news");
    fresh->action()->setModifiedDate(now.addingTimeInterval(-29 * day));
    auto old = actionEntry("U2", "2", "old", "news,old");
    old->action()->setModifiedDate(now.addingTimeInterval(-30 * day));
    auto flagged = actionEntry("U3", "3", "flagged");
    flagged->setNewAction(true);
    flagged->setFeaturedAction(true);
    auto missing = actionEntry("U4", "4", "missing");
    missing->action()->setTestURL("missing://x");
    auto raising = actionEntry("U5", "5", "raising");
    raising->action()->setTestURL("raise://x");
    auto topOld = actionEntry("U6", "6", "top old", "old");
    topOld->action()->setModifiedDate(now.addingTimeInterval(-90 * day));
    // Dates, flags, tags and test links all have to be set before this point, because the
    // directory sees only what is written to the file.
    writeBundle({
        group("Mixed", { old, fresh, flagged }),
        group("Stale", { actionEntry("U7", "7", "stale") }),
        group("Apps", { missing, raising }),
        topOld,
    });
    KPOrvexSupport::setOrvexSupport(make<TestSupport>());
    KPActionDirectory directory;

    // "Stale" and "Apps" have no entry that is new, so they vanish instead of staying behind
    // empty. Inside "Mixed" the order of the file is kept: sorted by name, "flagged" would come
    // before "fresh".
    auto newList = directory.getDirectoryEntries(KPActionDirectory::New);
    ASSERT_EQ(namesOf(newList.get()), (std::vector<String> { "Mixed" }));
    auto* mixed = newList->at(0).as<KPActionDirectoryEntry_Group>();
    EXPECT_EQ(namesOf(mixed->entries().get()), (std::vector<String> { "fresh", "flagged" }));
    EXPECT_EQ(mixed->description(), String("About Mixed"));
    // The main list is sorted as Apps, Mixed, Stale, top old, which puts "Mixed" at index 1. Its
    // three entries show that the shorter group above is a separate object.
    auto mainMixed = directory.getDirectoryEntries(KPActionDirectory::Main)->at(1).as<KPActionDirectoryEntry_Group>();
    EXPECT_EQ(mainMixed->entries()->count(), 3u) << "the main list's group is not changed";

    auto featured = directory.getDirectoryEntries(KPActionDirectory::Featured);
    ASSERT_EQ(namesOf(featured.get()), (std::vector<String> { "Mixed" }));
    EXPECT_EQ(namesOf(featured->at(0).as<KPActionDirectoryEntry_Group>()->entries().get()),
        (std::vector<String> { "flagged" }));

    // Groups are cut down to the entries with the tag, and an entry at the top level is listed by
    // itself. "news,old" matches because one of its tags is "old".
    auto tagged = directory.getDirectoryEntriesForTag("old");
    ASSERT_EQ(namesOf(tagged.get()), (std::vector<String> { "Mixed", "top old" }));
    EXPECT_EQ(
        namesOf(tagged->at(0).as<KPActionDirectoryEntry_Group>()->entries().get()), (std::vector<String> { "old" }));
    // Both tags are used by two entries and still appear once.
    EXPECT_EQ(directory.tags()->items(), (std::vector<Value> { "news", "old" }));

    // Installed: a link the host cannot open hides the action; a host that raises counts as available.
    auto installed = directory.getDirectoryEntries(KPActionDirectory::Installed);
    auto apps = std::find_if(installed->begin(), installed->end(),
        [](const Value& element) { return element.as<KPActionDirectoryEntry>()->displayName() == String("Apps"); });
    ASSERT_NE(apps, installed->end());
    EXPECT_EQ(namesOf(apps->as<KPActionDirectoryEntry_Group>()->entries().get()), (std::vector<String> { "raising" }));
    EXPECT_EQ(directory.getDirectoryEntries(KPActionDirectory::Installed), installed) << "kept";
    // The installed list depends on the host's answers at the time it was built. It must be
    // dropped here, or the change of host support on the next line would have no effect on it.
    directory.resetInstalledDirectoryEntries();
    KPOrvexSupport::setOrvexSupport(nullptr);
    // The plain host support opens nothing: both app actions are hidden, and their group with them.
    auto recomputed = directory.getDirectoryEntries(KPActionDirectory::Installed);
    // The old array is still held by the variable, so the new one cannot have the same address and
    // the comparison is meaningful.
    EXPECT_NE(recomputed, installed);
    // "Mixed", "Stale" and "top old" are left. Their actions have no test link, so the host is not
    // a reason to hide them.
    EXPECT_EQ(recomputed->count(), 3u);
    Clock::useSystemTime();
}

TEST_F(Catalogue, ActionsMadeFromTheCatalogueAreFreshCopies)
{
    auto text = actionEntry("U-text", "t", "text");
    text->action()->setAcceptFileExtensions("txt");
    auto granted = Array::create({ Value(int64_t(2)) });
    text->action()->setAccessGranted(granted);
    auto authored = actionEntry("U-auth", "au", "Authored");
    authored->action()->setAuthorName("Someone");
    // "deep" lies two levels down and "inner" one level down; only the second is expected among
    // the actions.
    auto nested
        = group("G", { group("Deeper", { actionEntry("U-deep", "d", "deep") }), actionEntry("U-in", "i", "inner") });
    writeBundle({ text, authored, nested });
    KPActionDirectory directory;

    // Null means no filter by type. An empty array, used at the end of this test, means the
    // opposite and matches nothing.
    auto all = directory.actionsForUTIs(nullptr);
    std::vector<String> names;
    std::set<std::string> uids;
    for (const auto& element : *all) {
        auto* action = element.as<KPAction>();
        names.push_back(action->displayName());
        uids.insert(action->uid().utf8());
        // The catalogue's own UIDs, such as "U-in", do not have the shape of a UUID, so a
        // well-shaped one proves that the copy got a new identity.
        EXPECT_TRUE(UUID::isUUIDShaped(action->uid()));
    }
    EXPECT_EQ(names, (std::vector<String> { "Authored", "inner", "text" })) << "entries of nested groups are skipped";
    auto again = directory.actionsForUTIs(nullptr);
    for (const auto& element : *again)
        uids.insert(element.as<KPAction>()->uid().utf8());
    // Three actions from each of two calls, with no UID in common, make six.
    EXPECT_EQ(uids.size(), 6u) << "every call makes new copies";

    auto* copy = all->at(2).as<KPAction>();
    // The copy remembers which catalogue entry it was made from, although its own UID is new.
    EXPECT_EQ(copy->directoryActionUID(), String("U-text"));
    ASSERT_TRUE(copy->accessGranted());
    EXPECT_EQ(copy->accessGranted()->items(), granted->items());
    // The source action named no author, yet the copy has one. An author that is already set, as
    // on "Authored", is left as it is.
    EXPECT_FALSE(copy->authorName().isEmpty());
    EXPECT_EQ(all->at(0).as<KPAction>()->authorName(), String("Someone"));

    // The type "public.plain-text" has to be matched with the extension "txt" of the first action.
    // The other two declare no extensions and are not offered for a given type.
    auto plainText = Array::create({ Value("public.plain-text") });
    auto accepting = directory.actionsForUTIs(plainText.get());
    ASSERT_EQ(accepting->count(), 1u);
    EXPECT_EQ(accepting->at(0).as<KPAction>()->directoryActionUID(), String("U-text"));
    EXPECT_EQ(directory.actionsForUTIs(Array::create().get())->count(), 0u);
}

TEST_F(Catalogue, UserCatalogueKeepsTheUsersOrder)
{
    KPActionDirectory directory;
    {
        // A file that does not exist is the normal first start: the list is empty, not null, and a
        // line goes to the log. A file that exists but cannot be read gives null instead.
        OrvexTest::LogCapture log;
        EXPECT_EQ(directory.getDirectoryEntries(KPActionDirectory::User)->count(), 0u);
        EXPECT_TRUE(log.contains("Unable to load action directory. File does not exist: "));
    }
    auto original = makeAction("6F9619FF-8B86-4011-B42D-00CF4FC964FF", "mine", "Mine");
    original->actionContext()->setValueForVariable("a:kept", "value");
    // Adding makes a copy with a new UID, and the variables of the original's context come along.
    auto added = directory.addToMyActions(*original);
    EXPECT_NE(added->uid(), original->uid());
    EXPECT_EQ(added->action()->actionContext()->valueForVariable("a:kept"), Value("value"));
    directory.addEntry(actionEntry("U-2", "two", "Two"), KPActionDirectory::User);
    directory.addEntry(actionEntry("U-3", "three", "Three"), KPActionDirectory::User);
    auto list = directory.getDirectoryEntries(KPActionDirectory::User);
    // Index 2 goes to index 0: Mine, Two, Three becomes Three, Mine, Two. Removing index 1
    // afterwards takes out "Mine". The same array is looked at throughout, so the changes happen
    // in the directory's own list.
    directory.moveUserActionDirectoryEntry(
        list->at(2).asRef<KPActionDirectoryEntry>(), 2, 0, nullptr, KPActionDirectory::User);
    directory.removeActionDirectoryEntry(*list->at(1).as<KPActionDirectoryEntry>(), nullptr, KPActionDirectory::User);
    EXPECT_EQ(namesOf(list.get()), (std::vector<String> { "Three", "Two" }));

    // Reads the file again, which shows that adding, moving and removing each left the saved order
    // up to date.
    KPActionDirectory next;
    EXPECT_EQ(
        namesOf(next.getDirectoryEntries(KPActionDirectory::User).get()), (std::vector<String> { "Three", "Two" }));
    EXPECT_FALSE(next.actionDirectoryEntryForUID("U-3")) << "lookups search the main catalogue only";

    // Entries inside a group.
    auto box = group("Box", { actionEntry("U-x", "x", "x"), actionEntry("U-y", "y", "y") });
    next.addEntry(box, KPActionDirectory::User);
    // With a group passed in, the indexes count inside that group. x, y becomes y, x, and removing
    // index 1 leaves only "y".
    next.moveUserActionDirectoryEntry(
        box->entries()->at(1).asRef<KPActionDirectoryEntry>(), 1, 0, box.get(), KPActionDirectory::User);
    next.removeActionDirectoryEntry(
        *box->entries()->at(1).as<KPActionDirectoryEntry>(), box.get(), KPActionDirectory::User);
    KPActionDirectory third;
    auto reread = third.getDirectoryEntries(KPActionDirectory::User);
    ASSERT_EQ(reread->count(), 3u);
    EXPECT_EQ(
        namesOf(reread->at(2).as<KPActionDirectoryEntry_Group>()->entries().get()), (std::vector<String> { "y" }));
}

TEST_F(Catalogue, UnreadableCatalogueGivesNoListAndIsNotOverwritten)
{
    String folder = KPActionDirectory::userActionDirectoryFolder();
    ASSERT_TRUE(FileSystem::createDirectory(folder));
    String path = documentsFile("user.actionDirectory");
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string_view("[{\"$class$\":")));
    KPActionDirectory directory;
    {
        OrvexTest::LogCapture log;
        // Null tells the caller that there is a catalogue but its contents are unknown.
        EXPECT_FALSE(directory.getDirectoryEntries(KPActionDirectory::User));
        EXPECT_TRUE(log.contains("Exception occurred: "));
    }
    // Without a loaded list there is nothing to add to. Saving at this point would replace the
    // user's damaged but perhaps recoverable file with a list of one entry.
    directory.addEntry(actionEntry("U", "u", "u"), KPActionDirectory::User);
    EXPECT_EQ(OrvexTest::readFile(path.utf8()), "[{\"$class$\":");

    // A JSON value that is not a list of entries is no catalogue either.
    ASSERT_TRUE(FileSystem::writeAtomically(path, std::string_view("{\"a\":1}")));
    EXPECT_FALSE(KPActionDirectory::loadActionDirectoryEntries(path));
}

TEST_F(Catalogue, FirstRequestsFromSeveralThreadsShareOneList)
{
    auto flagged = actionEntry("U", "u", "u");
    flagged->setFeaturedAction(true);
    writeBundle({ flagged, group("G", { actionEntry("V", "v", "v") }) });
    KPActionDirectory directory;
    // Sized in advance, so each thread writes only to its own slots and the vectors need no lock
    // and never reallocate.
    std::vector<RefPtr<Array>> mains(8), featured(8);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < 8; ++index) {
        // The index is captured by value because the loop goes on counting while the thread runs.
        // Asking for the featured list first makes the threads compete over a derived list as well
        // as the main one.
        threads.emplace_back([&, index] {
            featured[index] = directory.getDirectoryEntries(KPActionDirectory::Featured);
            mains[index] = directory.getDirectoryEntries(KPActionDirectory::Main);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The slots are read only after all threads have been joined. Equal pointers mean that one
    // array was built and shared, even if several threads arrived before it existed.
    for (size_t index = 0; index < 8; ++index) {
        EXPECT_EQ(mains[index], mains[0]);
        EXPECT_EQ(featured[index], featured[0]);
    }
    EXPECT_EQ(mains[0]->count(), 2u);
}

TEST_F(Catalogue, ShippedCatalogueLoadsAndEveryEntryResolves)
{
    // Takes the place of the fixture's empty bundle for this test. The data root stays temporary
    // and has no catalogue of its own, so the bundle's file is the one that is read.
    ScopedEnvironment resources("ORVEX_RESOURCES", ORVEX_SOURCE_DIR "/resources");
    ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
    KPActionDirectory directory;
    // Has to be in place before the list is requested, since that request loads the file and
    // writes the log lines checked below.
    OrvexTest::LogCapture log;
    auto main = directory.getDirectoryEntries(KPActionDirectory::Main);
    ASSERT_TRUE(main);
    ASSERT_FALSE(main->isEmpty());
    // Tasks of kinds this build does not have yet are kept as they are; nothing else may complain.
    for (const auto& line : log.lines()) {
        if (!line.startsWith("Kept a stored record of unknown class KPTask_"))
            ADD_FAILURE() << line.utf8();
    }

    std::vector<RefPtr<KPActionDirectoryEntry_Action>> entries;
    size_t groups = 0;
    // Flattens one level of groups. An element that is not an action entry, for instance a group
    // within a group, is caught by the assertion in the later loop.
    for (const auto& element : *main) {
        if (auto* group = element.as<KPActionDirectoryEntry_Group>()) {
            ++groups;
            EXPECT_FALSE(group->entries()->isEmpty());
            for (const auto& inner : *group->entries())
                entries.push_back(inner.asRef<KPActionDirectoryEntry_Action>());
        } else {
            entries.push_back(element.asRef<KPActionDirectoryEntry_Action>());
        }
    }
    EXPECT_GE(groups, 2u);
    std::set<std::string> uids, shortUIDs;
    for (const auto& entry : entries) {
        ASSERT_TRUE(entry && entry->action());
        SCOPED_TRACE(entry->displayName().utf8());
        EXPECT_TRUE(UUID::isUUIDShaped(entry->uid()));
        EXPECT_FALSE(entry->shortUID().isEmpty());
        EXPECT_TRUE(uids.insert(entry->uid().utf8()).second);
        // Lookups ignore letter case, so short UIDs that differ only in case would be duplicates.
        // They are compared in upper case for that reason.
        EXPECT_TRUE(shortUIDs.insert(entry->shortUID().uppercased().utf8()).second);
        // Finding the very same object means that no other entry answers to this identifier first.
        EXPECT_EQ(directory.actionDirectoryEntryForUID(entry->uid()), entry);
        EXPECT_EQ(directory.actionDirectoryEntryForShortUID(entry->shortUID()), entry);
        EXPECT_FALSE(entry->displayName().isEmpty());
        EXPECT_FALSE(entry->description().isEmpty());
        auto workflow = entry->action()->runtimeTasks();
        EXPECT_TRUE(workflow && workflow->tasks()->count() > 0);
        auto icon = entry->actionIcon();
        ASSERT_TRUE(icon);
        EXPECT_TRUE(FileSystem::fileExists(String(ORVEX_SOURCE_DIR "/resources/App Data/Glyphs/") + icon->fileName()));
    }
    // Holds only if each entry can be turned into an action and none is hidden in a deeper group.
    EXPECT_EQ(directory.actionsForUTIs(nullptr)->count(), entries.size());
}
