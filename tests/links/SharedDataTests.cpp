/*
 * Checks how files in the shared data inbox become items and titles, and how those items move into
 * local storage. The fixture synchronizes its reader before and after each test, because the
 * reader keeps the list it has read until then. Tests fill the inbox folder first and question the
 * reader afterwards. A save stores what it can, removes that from the inbox and reports the new
 * names through a callback. The last test goes the other way and turns the names of stored files
 * into values for an action.
 */
#include "LinksTestSupport.h"
#include "engine/KPProgressDisplay.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "loop/ConditionWait.h"
#include "net/URL.h"
#include "notify/NotificationCenter.h"
#include "notify/NotificationObserver.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "services/KPLocalStorageDataSource.h"
#include "services/KPSavedDataDataSource.h"
#include "services/KPSharedData.h"
#include "services/KPSharedDataItem.h"
#include "utilities/KPDataValueHolder.h"
#include "utilities/KPURL.h"
#include "utilities/KPURLValueHolder.h"
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace Orvex;

namespace {

class SharedData : public testing::Test {
protected:
    // Drops a list the reader may still hold, so that the first question in the test reads this
    // test's inbox.
    void SetUp() override { m_reader->synchronize(); }
    void TearDown() override { m_reader->synchronize(); }

    // Copies the fixture folder's entries into the inbox.
    void fill(const char* fixture)
    {
        // copy_file() throws when the target exists, so the inbox has to be cleared before a
        // fixture with the same file names is copied again.
        std::filesystem::path inbox(KPSharedData::sharedDataFolder().utf8());
        for (const auto& entry : std::filesystem::directory_iterator(LinksTest::inboxFixture(fixture)))
            std::filesystem::copy_file(entry.path(), inbox / entry.path().filename());
    }
    void write(const char* name, const char* text)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the reader looks. An existing file of that name is overwritten.
        std::ofstream(std::filesystem::path(KPSharedData::sharedDataFolder().utf8()) / name) << text;
    }
    std::vector<String> inbox() { return KPSharedData::sharedDataFiles().value_or(std::vector<String> {}); }

    std::vector<String> save(const String& defaultName)
    {
        // The callback may use the local promise by reference because get() below blocks until it
        // has delivered the names. This thread serves no run loop meanwhile, so the callback must
        // not depend on it.
        std::promise<std::vector<String>> done;
        KPSavedDataDataSource::savedDataDataSource()->saveSharedData(
            m_reader, defaultName, [&](const std::vector<String>& names) { done.set_value(names); });
        return done.get_future().get();
    }

    // Declared before the reader, so the data root is in place when the reader is fetched and goes
    // away after the reader's reference is released.
    LinksTest::DataRoot m_root;
    RefPtr<KPSharedData> m_reader = KPSharedData::sharedData();
};

} // namespace

TEST_F(SharedData, LinksAreReadFromURLFiles)
{
    fill("links");
    auto items = m_reader->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->name(), "Example");
    EXPECT_EQ(items[0]->type(), "public.url");
    auto* holder = items[0]->data().as<KPURLValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->url()->absoluteString(), "https://example.com/page");
    // The title names the host of the first link and counts the rest: three items give "2
    // other(s)".
    EXPECT_EQ(m_reader->shareDisplayTitle(), "\"example.com\" link and 2 other(s)");
    EXPECT_EQ(m_reader->sharedItemData()->count(), 3u);
    EXPECT_TRUE(m_reader->shareTitle().isNull());
}

TEST_F(SharedData, DisplayTitles)
{
    // Typed text replaces the title made from the items and drops the count: the "links" fixture
    // reads "example.com" link and 2 other(s) without it, and "Reading list" link with it.
    struct Case {
        const char* fixture;
        const char* typedText;
        const char* title;
    } cases[] = {
        { "images", nullptr, "\"Holiday\"" },
        { "links", "Reading list", "\"Reading list\" link" },
        { "contact", nullptr, "\"Ann Example\" contact" },
        { "mixed", nullptr, "2 image(s)" },
        { "action", nullptr, "data" },
    };
    for (const auto& c : cases) {
        // Both calls are needed: clear() empties the folder but leaves the list in the reader, and
        // synchronize() drops that list.
        m_reader->clear();
        m_reader->synchronize();
        fill(c.fixture);
        if (c.typedText)
            write("description.txt", c.typedText);
        EXPECT_EQ(m_reader->shareDisplayTitle(), c.title) << c.fixture;
    }
    m_reader->clear();
    m_reader->synchronize();
    fill("images");
    // The "Holiday" title came from this file. With it gone before the first read, the title falls
    // back to counting the images.
    std::filesystem::remove(std::filesystem::path(KPSharedData::sharedDataFolder().utf8()) / "description.txt");
    EXPECT_EQ(m_reader->shareDisplayTitle(), "2 image(s)");

    // These calls get names and no content, and the ".url" files are called files, not links. Two
    // names give the first one "and 1 other(s)".
    EXPECT_EQ(KPSharedData::shareDisplayTitleForFiles({ "/in/report.pdf" }), "data");
    EXPECT_EQ(KPSharedData::shareDisplayTitleForFiles({ "/in/Example.url", "/in/b.url" }), "\"Example.url\" file and 1 other(s)");
    // A link whose URL is a file URL is titled as a file, by the last part of its path.
    auto fileLink = KPSharedDataItem::itemWithData(Value(URL::create("file:///in/notes.txt")), "public.url", {});
    EXPECT_EQ(KPSharedData::shareDisplayTitle({ fileLink }, {}), "\"notes.txt\" file");
}

TEST_F(SharedData, DescriptionAloneIsSharedDataWithoutItems)
{
    write("description.txt", "just text");
    // A hidden file like this must not turn up as an item.
    write(".DS_Store", "finder");
    EXPECT_TRUE(m_reader->hasSharedData());
    EXPECT_TRUE(m_reader->items().empty());
    EXPECT_EQ(m_reader->shareTitle(), "just text");
    EXPECT_EQ(m_reader->shareDisplayTitle(), "data");
}

TEST_F(SharedData, ClearEmptiesTheFolderAndKeepsTheListUntilSynchronized)
{
    fill("images");
    // These two reads matter: the reader has to hold the list and the title before clear() for the
    // test to see them kept.
    ASSERT_EQ(m_reader->items().size(), 2u);
    ASSERT_EQ(m_reader->shareTitle(), "Holiday");
    int posted = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "sharedData", [&](const Notification&) { ++posted; });
    m_reader->clear();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(inbox().empty());
    // hasSharedData() goes by the emptied folder, while items() and shareTitle() still answer from
    // what was read before.
    EXPECT_FALSE(m_reader->hasSharedData());
    EXPECT_EQ(m_reader->items().size(), 2u);
    EXPECT_EQ(m_reader->shareTitle(), "Holiday");
    m_reader->synchronize();
    EXPECT_TRUE(m_reader->items().empty());
}

TEST_F(SharedData, SavingStoresItemsUnderCleanNumberedNames)
{
    auto store = KPLocalStorageDataSource::localStorageDataSource();
    // Takes the name that the renamed image will be cleaned to. "x?y*.jpg" becomes "x y .jpeg",
    // with a space for each of "?" and "*", so the save has to number it "x y -1.jpeg" and leave
    // the older file alone.
    store->addFile("x y .jpeg", *Data::create(std::string_view("older")));
    fill("images");
    std::filesystem::path folder(KPSharedData::sharedDataFolder().utf8());
    std::filesystem::rename(folder / "red.jpg", folder / "x?y*.jpg");
    EXPECT_TRUE(KPSavedDataDataSource::savedDataDataSource()->canSaveSharedData(*m_reader));

    // The default name shows up in neither result, since both items have names of their own.
    std::vector<String> names = save("ignored");
    EXPECT_EQ(names, (std::vector<String> { "blue.jpeg", "x y -1.jpeg" }));
    // Compared with the fixture's original, because the save has removed the copy from the inbox.
    auto original = FileSystem::readFile(String((LinksTest::inboxFixture("images") / "red.jpg").string()));
    EXPECT_TRUE(store->fileData("x y -1.jpeg")->isEqual(*original));
    EXPECT_TRUE(inbox().empty());
}

TEST_F(SharedData, ItemsThatCannotBeStoredStayInTheInbox)
{
    fill("images");
    std::filesystem::remove(std::filesystem::path(KPSharedData::sharedDataFolder().utf8()) / "red.jpg");
    // A shared link to a file outside the system's folders is not read.
    write("Passwords.url", "file:///etc/passwd");
    std::vector<String> names = save({});
    EXPECT_EQ(names, (std::vector<String> { "blue.jpeg" }));
    // The description stays as long as an item is left over. After the complete save in the test
    // above, the inbox was empty.
    EXPECT_EQ(inbox(), (std::vector<String> { "Passwords.url", "description.txt" }));
}

namespace {

// Records what the save shows on the progress display it makes.
class RecordingSaveProgress final : public KPProgressDisplay {
public:
    void setTitle(const String& title) override { add("title " + title.utf8()); }
    // Cuts the six decimals of to_string() to two without rounding, so two thirds is recorded as
    // "0.66" and not "0.67".
    void setProgress(float progress) override { add("progress " + std::to_string(progress).substr(0, 4)); }
    void show() override { add("show"); }
    void hide() override { add("hide"); }
    std::vector<std::string> calls() const
    {
        // The save may report from another thread, so the list is copied under the lock that add()
        // takes.
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    void add(std::string call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
};

} // namespace

TEST_F(SharedData, SavingShowsItsProgressItemByItem)
{
    auto display = make<RecordingSaveProgress>();
    // The factory hands out this one display each time and holds a reference to it, so the test
    // can read the calls after the save.
    KPProgressDisplay::install(nullptr, [display] { return RefPtr<KPProgressDisplay>(display); });
    fill("images");
    // An item that cannot be stored still counts as done.
    write("Passwords.url", "file:///etc/passwd");
    // Three items, two images and the link, give steps of a third. The link is not stored, yet the
    // progress still reaches 1.00.
    save({});
    // Removes the factory again, so that later saves do not report to this test's display.
    KPProgressDisplay::install(nullptr, nullptr);
    EXPECT_EQ(display->calls(), (std::vector<std::string> { "title Saving Shared Data...", "progress 0.00", "show",
                                    "progress 0.33", "progress 0.66", "progress 1.00", "hide" }));
}

TEST(SavedData, ValueForAnAction)
{
    LinksTest::DataRoot root;
    auto store = KPLocalStorageDataSource::localStorageDataSource();
    // The line break at the end must not become part of the URL read back below.
    store->addFile("/Example.url", *Data::create(std::string_view("https://example.com/\n")));
    store->addFile("/Other.url", *Data::create(std::string_view("https://example.org/")));

    Value single = KPSavedDataDataSource::prepareSavedDataForAction({ "/Example.url" });
    auto* holder = single.as<KPURLValueHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->url()->absoluteString(), "https://example.com/");
    EXPECT_EQ(holder->name(), "/Example");
    // One link file gives its holder directly, while several give an array, so an action has to
    // expect both shapes.
    EXPECT_EQ(KPSavedDataDataSource::prepareSavedDataForAction({ "/Example.url", "/Other.url" }).as<Array>()->count(), 2u);

    // Neither file was put into the store, so these links are built from the names alone. The
    // space in "My Notes.txt" is escaped as "%20".
    Value files = KPSavedDataDataSource::prepareSavedDataForAction({ "/My Notes.txt", "/b.pdf" });
    ASSERT_TRUE(files.as<Array>());
    EXPECT_EQ(files.as<Array>()->at(0), Value("lfile:/My%20Notes.txt"));
    EXPECT_EQ(files.as<Array>()->at(1), Value("lfile:/b.pdf"));
}
