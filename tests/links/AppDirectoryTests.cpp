/*
 * Checks a directory of apps that joins built-in entries, read from a catalogue file, with entries
 * the user adds, kept in user defaults. The fixture writes a small catalogue and releases the
 * shared directory, so the next appDirectory() call loads what the test has prepared. A test may
 * therefore still change the files before its first call. The tests then cover what a single entry
 * derives from its fields, the lookups by uid, scheme, link and host, and how user entries are
 * added, changed, stored and loaded again.
 */
#include "LinksTestSupport.h"
#include "defaults/UserDefaults.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "model/KPActionDataSource.h"
#include "model/KPSettings.h"
#include "net/URL.h"
#include "runtime/Data.h"
#include "runtime/Exception.h"
#include "services/KPAppDirectory.h"
#include "services/KPAppDirectoryEntry.h"
#include "services/KPOrvexSupport.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace Orvex;

namespace {

// Holds the resources folder that the catalogue is written to, and resets the process-wide
// directory and host support around each test.
class AppDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        // The entries differ so that the lookups can tell them apart: one has two schemes with a
        // space after the comma, one is a system entry, and one has a host but no scheme.
        writeCatalogue(R"([
            { "$class$": "KPAppDirectoryEntry", "uid": "100", "name": "Maps \u2013 Navigation", "urlScheme": "maps, geo" },
            { "$class$": "KPAppDirectoryEntry", "uid": "mail", "name": "Mail", "urlScheme": "mailto", "system": true },
            { "$class$": "KPAppDirectoryEntry", "uid": "news.example.com", "name": "News", "host": "news.example.com" }
        ])");
        KPAppDirectory::releaseAppDirectory();
    }
    // Both are global, so without this the next test would meet this test's entries or its support
    // object.
    void TearDown() override
    {
        KPAppDirectory::releaseAppDirectory();
        KPOrvexSupport::setOrvexSupport(nullptr);
    }

    void writeCatalogue(const char* json)
    {
        std::filesystem::path folder = m_resources.path() / "App Data" / "Action Directory";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything loads it. Writing again replaces the former content.
        std::ofstream(folder / "main.appDirectory") << json;
    }
    // A null scheme or host leaves the field unset, which matters where the stored record is
    // checked for its keys.
    static RefPtr<KPAppDirectoryEntry> entry(const char* uid, const char* name, const char* schemes = nullptr,
        const char* host = nullptr)
    {
        auto made = make<KPAppDirectoryEntry>();
        made->setUid(uid);
        made->setName(name);
        if (schemes)
            made->setUrlScheme(schemes);
        if (host)
            made->setHost(host);
        return made;
    }
    // Turns a missing entry into a text, so hits and misses fit the same comparison.
    static String uidOf(const RefPtr<KPAppDirectoryEntry>& found) { return found ? found->uid() : String("<none>"); }

    LinksTest::DataRoot m_root;
    LinksTest::EnvironmentFolder m_resources { "ORVEX_RESOURCES" };
};

} // namespace

// An entry works out its short name, scheme list, test link and store link from its plain fields.
TEST_F(AppDirectory, EntriesDeriveShortNamesSchemesAndLinks)
{
    // The name is cut at the first separator: "Reader: Daily | News" ends at the colon, not at the
    // bar. Parentheses do not separate, so "Notes (Pro)" stays whole.
    struct Case {
        const char* name;
        const char* shortName;
    } names[] = {
        { "Maps \u2013 Navigation", "Maps" },
        { "Notes (Pro) - Editor", "Notes (Pro)" },
        { "Reader: Daily | News", "Reader" },
        { "Plain", "Plain" },
    };
    for (const auto& c : names)
        EXPECT_EQ(entry("1", c.name)->shortName(), c.shortName) << c.name;
    // The short name is read before the renaming as well, so a value kept from the first call
    // would show up here.
    auto renamed = entry("1", "Old - Name");
    EXPECT_EQ(renamed->shortName(), "Old");
    renamed->setName("New: Name");
    EXPECT_EQ(renamed->shortName(), "New");

    auto app = entry("42", "App", "alpha , beta");
    EXPECT_EQ(app->urlSchemes(), (std::vector<String> { "alpha", "beta" }));
    EXPECT_EQ(app->testURL(), "alpha://");
    EXPECT_TRUE(entry("1", "None")->testURL().isNull());
    // The test link uses the first scheme alone. When that one is empty there is no link, and
    // "beta" is not tried instead.
    EXPECT_TRUE(entry("1", "Empty first", ",beta")->testURL().isNull());

    EXPECT_FALSE(app->storeURL()) << "no App Store web host set";
    KPSettings::getInstance().setAppStoreWebHost("apps.example.com");
    EXPECT_EQ(app->storeURL()->absoluteString(), "https://apps.example.com/app/id42");
    // The settings are shared by the whole process, so the host is cleared again for later tests.
    KPSettings::getInstance().setAppStoreWebHost({});

    // Fields that were not set, here the host and the system flag, are left out of the record.
    auto record = app->store({});
    EXPECT_EQ(record->allKeys()->items(), (std::vector<Value> { "$class$", "uid", "name", "urlScheme" }));
}

TEST_F(AppDirectory, AvailabilityAsksTheHostSupport)
{
    class Support final : public KPOrvexSupport {
    public:
        bool canOpenURL(const URL* url) const override
        {
            // An exception from the host support must not get out of isAvailable: it is logged and
            // the app counts as not available.
            if (url->scheme() == "raise")
                throw Exception("TestException", "raised");
            return url->scheme() == "alpha";
        }
    };
    KPOrvexSupport::setOrvexSupport(make<Support>());
    EXPECT_TRUE(entry("1", "A", "alpha")->isAvailable());
    EXPECT_FALSE(entry("2", "B", "beta")->isAvailable());
    EXPECT_FALSE(entry("3", "C")->isAvailable());
    OrvexTest::LogCapture log;
    EXPECT_FALSE(entry("4", "D", "raise")->isAvailable());
    EXPECT_TRUE(log.contains("Exception occurred: raised"));
}

TEST_F(AppDirectory, Lookups)
{
    auto directory = KPAppDirectory::appDirectory();
    directory->addEntry(entry("site", "Site", nullptr, "l3.l4"), nullptr);
    directory->addEntry(entry("tld", "Top", nullptr, "l4"), nullptr);

    // Pointers to member functions let one table run all four lookups.
    struct Case {
        const char* query;
        RefPtr<KPAppDirectoryEntry> (KPAppDirectory::*lookup)(const String&);
        const char* uid;
    } cases[] = {
        { "MAIL", &KPAppDirectory::entryByUID, "mail" },
        { "unknown,GEO", &KPAppDirectory::entryByURLScheme, "100" },
        { "unknown, geo", &KPAppDirectory::entryByURLScheme, "<none>" },
        { "maps://place?q=1", &KPAppDirectory::entryByURL, "100" },
        { "not a link", &KPAppDirectory::entryByURL, "<none>" },
        { "news.example.com", &KPAppDirectory::entryByHost, "news.example.com" },
        { "l1.l2.l3.l4", &KPAppDirectory::entryByHost, "site" },
        { "x.l4", &KPAppDirectory::entryByHost, "<none>" },
        { "a.b.l4", &KPAppDirectory::entryByHost, "<none>" },
    };
    // Uids and schemes are matched without regard to case. A list of schemes is tried in turn, but
    // its parts are not trimmed, so "unknown, geo" finds nothing. The host l1.l2.l3.l4 is found
    // through its parent l3.l4, while an entry for the single label l4 does not answer for x.l4 or
    // a.b.l4.
    for (const auto& c : cases)
        EXPECT_EQ(uidOf((directory.get()->*c.lookup)(c.query)), c.uid) << c.query;

    // News, Site and Top have no scheme and are left out. Mail comes before Maps although the
    // catalogue lists it after.
    std::vector<String> names;
    for (const auto& found : directory->appDirectoryEntriesWithURLScheme())
        names.push_back(found->name());
    EXPECT_EQ(names, (std::vector<String> { "Mail", "Maps \u2013 Navigation" }));
}

TEST_F(AppDirectory, UserEntriesChangeOnlyThemselves)
{
    auto directory = KPAppDirectory::appDirectory();
    auto pixels = Bitmap::create(240, 120);
    auto icon = Image::create(pixels, 1);
    auto mine = entry("7", "Mine", "mine");
    directory->addEntry(mine, icon.get());
    ASSERT_EQ(directory->userAppDirectoryEntries().size(), 1u);

    // A known uid changes nothing, not even the icon.
    auto storedIcon = UserDefaults::suite("group.61lanterns.orvex.images")->dataForKey("7.png");
    ASSERT_TRUE(storedIcon);
    directory->addEntry(entry("7", "Other", "other"), Image::create(Bitmap::create(10, 10), 1).get());
    directory->addEntry(entry("mail", "Mail copy"), nullptr);
    EXPECT_EQ(directory->userAppDirectoryEntries().size(), 1u);
    EXPECT_EQ(uidOf(directory->entryByURLScheme("other")), "<none>");
    EXPECT_TRUE(UserDefaults::suite("group.61lanterns.orvex.images")->dataForKey("7.png")->isEqual(*storedIcon));

    // Built-in entries are neither replaced nor removed.
    directory->updateEntry(entry("mail", "Replaced", "replaced"));
    directory->removeEntry(entry("mail", "Mail"));
    EXPECT_EQ(directory->entryByUID("mail")->name(), "Mail");
    EXPECT_EQ(uidOf(directory->entryByURLScheme("replaced")), "<none>");

    // An update also renews the scheme lookup: "mine" must stop finding the entry once "again"
    // does.
    directory->updateEntry(entry("7", "Mine again", "again"));
    EXPECT_EQ(uidOf(directory->entryByURLScheme("mine")), "<none>");
    EXPECT_EQ(uidOf(directory->entryByURLScheme("again")), "7");
    // The uid alone decides what is removed; the name given here does not match the stored one.
    directory->removeEntry(entry("7", "whatever"));
    EXPECT_TRUE(directory->userAppDirectoryEntries().empty());
    EXPECT_EQ(uidOf(directory->entryByUID("7")), "<none>");
}

TEST_F(AppDirectory, UserEntriesPersistAndWinOverBuiltInOnes)
{
    auto directory = KPAppDirectory::appDirectory();
    // Claims the scheme "maps" of the built-in entry 100, in capitals, so that both compete for
    // it.
    directory->addEntry(entry("200", "My Maps", "MAPS"), nullptr);
    ASSERT_TRUE(directory->storeUserAppDirectory());

    // Releasing makes the next call build a new directory, so the entry found there can come only
    // from what was stored.
    KPAppDirectory::releaseAppDirectory();
    auto fresh = KPAppDirectory::appDirectory();
    ASSERT_EQ(fresh->userAppDirectoryEntries().size(), 1u);
    EXPECT_FALSE(fresh->userAppDirectoryEntries().front()->builtIn());
    EXPECT_TRUE(fresh->entryByUID("mail")->builtIn());
    EXPECT_TRUE(fresh->entryByUID("mail")->system());
    // The second pass runs after a reload, which must not let the built-in entry take the scheme
    // back.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(uidOf(fresh->entryByURLScheme("maps")), "200") << pass;
        fresh->load();
    }
    // The catalogue's own scheme that the user entry does not claim still finds it.
    EXPECT_EQ(uidOf(fresh->entryByURLScheme("geo")), "100");
}

TEST_F(AppDirectory, FormerFileMovesIntoTheSuite)
{
    // Replaces the catalogue before the directory is first asked for. A catalogue that cannot be
    // read leaves the built-in list empty, and the user entries are loaded all the same.
    writeCatalogue("not json");
    String former = KPAppDirectory::formerUserAppDirectoryPath();
    ASSERT_TRUE(FileSystem::writeAtomically(former,
        std::string_view(R"([{"$class$":"KPAppDirectoryEntry","uid":"9","name":"Moved","urlScheme":"moved"}])")));
    OrvexTest::LogCapture log;
    auto directory = KPAppDirectory::appDirectory();
    EXPECT_TRUE(directory->mainAppDirectoryEntries().empty());
    EXPECT_TRUE(log.contains("Exception occurred"));
    EXPECT_EQ(uidOf(directory->entryByURLScheme("moved")), "9");
    EXPECT_FALSE(FileSystem::fileExists(former));
    EXPECT_TRUE(KPActionDataSource::userDefaults()->dataForKey("$userAppDirectory"));

    // The former file is gone by now, so this load has to find the entry in the defaults.
    directory->load();
    EXPECT_EQ(uidOf(directory->entryByURLScheme("moved")), "9");

    OrvexTest::TemporaryDirectory backup;
    // Given a folder, the user entries are written there as a file of their own.
    ASSERT_TRUE(directory->storeUserAppDirectory(String(backup.path().string())));
    EXPECT_TRUE(std::filesystem::exists(backup.path() / "user.appDirectory"));
}
