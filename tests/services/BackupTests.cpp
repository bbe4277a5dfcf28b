/*
 * Exercises backup and restore of the whole data root: the layout of the backup folder, the
 * archive made of it, the staged restore with its question to the user, and the moves that put
 * files in place and can be taken back. BackupTest gives each test its own root, fills a store
 * with known content, and exports it; tests then restore into another root or provoke a refusal
 * and compare files and store with the state before. Stores and contexts are shared objects that
 * outlive a change of root, so ORVEX_HOME is set first and they are reset after it.
 */
#include "defaults/UserDefaults.h"
#include "engine/KPActionPerformer.h"
#include "engine/KPActionPerformerDelegate.h"
#include "engine/KPActionPerformerScheduler.h"
#include "engine/KPTasks.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "model/KPFavoritesProvider.h"
#include "model/KPIconDataSource.h"
#include "notify/NotificationCenter.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Format.h"
#include "services/KPBackupSupport.h"
#include "services/KPOrvexSupport.h"
#include "services/KPStagedRestore.h"
#include "ServicesTestSupport.h"
#include "services/KPStorageConstants.h"
#include "support/TestSupport.h"
#include "ui/AlertController.h"
#include "ui/ScriptedPresenter.h"
#include "utilities/KPImageValueHolder.h"
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>

using namespace Orvex;
namespace fs = std::filesystem;
using namespace ServicesTest;
using OrvexTest::readFile;

namespace {

// Fixed identifiers, since records and usage files are named after them and the expected file
// lists spell those names out. A, B and C are actions, F is the folder around B, and D belongs to
// the store a restore replaces.
constexpr const char* uidA = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";
constexpr const char* uidB = "1B2C3D4E-5F60-4172-8394-A5B6C7D8E9FA";
constexpr const char* uidC = "2C3D4E5F-6071-4283-94A5-B6C7D8E9FA0B";
constexpr const char* uidF = "3D4E5F60-7182-4394-A5B6-C7D8E9FA0B1C";
constexpr const char* uidD = "4E5F6071-8293-44A5-B6C7-D8E9FA0B1C2D";

// Paints a gradient so that pixels differ. The factors fit a byte for widths up to 13 and heights
// up to 7: the last column of 13 gives 12 * 20 = 240, while a fourteenth would give 260 and wrap.
RefPtr<Image> testImage(int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, { static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 40), 200, 255 });
    }
    return Image::create(bitmap);
}

// Lists regular files by their path below the folder. Empty folders do not show up, so tests that
// care about them check separately, and links to folders are not entered. A folder that does not
// exist throws.
std::set<std::string> relativeFiles(const fs::path& folder)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    }
    return files;
}

// Collects folders as well as the actions inside them, which is why the expected sets name F and B
// side by side.
std::set<std::string> uidsInStore()
{
    std::set<std::string> uids;
    auto entries = KPActionDataSource::dataSource()->allActionEntries(true);
    for (const auto& element : *entries)
        uids.insert(element.as<KPActionEntry>()->actionUID().utf8());
    return uids;
}

// Records what the restore tells the host.
class RestoreRecordingSupport final : public KPOrvexSupport {
    ORVEX_OBJECT(RestoreRecordingSupport, KPOrvexSupport)
public:
    void allActionsRemoved() override
    {
        // Notes how many entries the store holds at the moment of the call, so "removed 0" shows
        // that the store was already empty when the host was told.
        events.push_back(format("removed %@", { Value(int64_t(KPActionDataSource::dataSource()->allActionEntries(true)->count())) }));
        KPOrvexSupport::allActionsRemoved();
    }
    // Notes the call and does not pass it on, so no index is built in the test.
    void updateSpotlightIndex(bool force) override { events.push_back(force ? "index forced" : "index"); }
    std::vector<String> events;
};

ORVEX_DEFINE_CLASS(RestoreRecordingSupport)

class BackupTest : public ::testing::Test {
protected:
    // Sets the data root before anything touches a store. The scripted presenter stands in for the
    // user and answers alerts with the button titles given to it beforehand.
    void SetUp() override
    {
        useRoot(m_home.path());
        m_presenter = ScriptedPresenter::create();
        Presenter::setCurrent(m_presenter);
    }
    void TearDown() override
    {
        // Runs what is still queued on the main loop while the presenter and the data root are in
        // place, so that it does not spill over into the next test.
        while (RunLoop::main().runOnce()) { }
        Presenter::setCurrent(nullptr);
        unsetenv("ORVEX_HOME");
    }

    // Another machine, or the same one after its data was lost: the stores start empty.
    static void useRoot(const fs::path& root)
    {
        // The variable has to change first: the contexts and the action index that follow would
        // otherwise be read from the former root again.
        setenv("ORVEX_HOME", root.c_str(), 1);
        KPSystemActionContext::reset();
        KPFamilyActionContext::reset();
        KPActionDataSource::dataSource()->loadActionIndex(true);
    }

    // Worked out at each call, so after useRoot() it names the new root's folder. A path kept from
    // before the switch still points into the old one.
    static fs::path documents() { return fs::path(Paths::documentsFolder().utf8()); }

    // Three actions (one in a folder) with local, family and system variables, images held in variables,
    // a photo icon, a usage record, a pinned favorite, a user's app and saved files.
    void makeFixtureStore()
    {
        auto store = KPActionDataSource::dataSource();
        auto alpha = KPAction::actionWithUid(uidA, "Alpha", nullptr, -1);
        alpha->setFamily("home");
        // The prefix of a variable's name picks its scope: "a:" for the action, "f:" for the
        // family, "s:" for the system.
        alpha->actionContext()->setValueForVariable("a:count", 3);
        // One image is held directly and the next one inside an array beside plain text, so the
        // export has to look into arrays to find both.
        alpha->actionContext()->setValueForVariable("a:photo", KPImageValueHolder::holderWithImage(testImage(8, 4), 1));
        alpha->actionContext()->setValueForVariable(
            "a:album", Array::create({ KPImageValueHolder::holderWithImage(testImage(6, 6), 1), "caption" }));
        store->addAction(alpha, nullptr);

        auto folder = KPActionFolder::actionFolderWithUid(uidF, "Folder", nullptr);
        // The folder is added before Beta, which names it as its parent.
        store->addAction(folder, nullptr);
        store->addAction(KPAction::actionWithUid(uidB, "Beta", nullptr, -1), folder.get());

        auto portrait = KPActionIcon::iconWithFileName("portrait", KPActionIconTypePhoto);
        // The icon refers to "portrait" and the file is stored as "portrait.png"; the two names
        // have to match apart from the extension.
        KPIconDataSource::storeIcon(*testImage(5, 5), "portrait.png", KPActionIconTypePhoto);
        // Gamma works in the background: the scheduler lists it.
        auto gamma = KPAction::actionWithUid(uidC, "Gamma", portrait, -1);
        auto background = KPTasks::tasksWithTaskArray({ make<KPTask>() });
        background->setTasksType(8);
        gamma->setWorkflows(Array::create({ Value(background) }));
        store->addAction(gamma, nullptr);

        // The family and system values are set through a run's context, with the action fetched
        // from the store. Alpha belongs to the family "home", so its own context can read
        // "f:visits" after a restore.
        auto run = KPRuntimeActionContext::initWithAction(store->actionByUID(uidA));
        run->setValueForVariable("f:visits", 4);
        run->setValueForVariable("s:greeting", "hello");
        run->performEnded();

        // The key is "actionUsage." followed by the identifier; in the backup it becomes a file
        // named after the identifier under "Statistics".
        UserDefaults::suite(KPFavoritesProvider::statisticsSuite)
            ->setObject(Data::create(std::string_view("{\"count\":2}")), String("actionUsage.") + uidA);
        KPFavoritesProvider::favorites()->setPinnedFavorites(Array::create({ uidA }));
        KPActionDataSource::userDefaults()->setObject(
            Data::create(std::string_view("[{\"uid\":\"myapp\"}]")), ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY);

        writeFile(documents() / "Saved Data" / "notes.txt", "notes");
        writeFile(documents() / "Saved Data" / "Trips" / "route.gpx", "<gpx/>");
        // A file in a hidden folder: the export takes it along, the list for the archive leaves it
        // out.
        writeFile(documents() / "Saved Data" / "Trips" / ".cache" / "tile", "cached");
    }

    // The backup folder as the backup action gets it, and the archive the action would make of it.
    fs::path makeBackup(const fs::path& archive)
    {
        fs::path folder = m_home.path() / "backup";
        fs::create_directories(folder);
        // Both exports return what they could not save, so an empty list means that all of it was.
        EXPECT_TRUE(KPBackupSupport::exportAllActionsAndData(String(folder.string())).empty());
        EXPECT_TRUE(KPBackupSupport::exportSavedData(String(folder.string())).empty());
        String error;
        EXPECT_TRUE(KPBackupSupport::writeArchive(String(folder.string()), String(archive.string()), {}, &error))
            << error.utf8();
        return folder;
    }

    OrvexTest::TemporaryDirectory m_home;
    RefPtr<ScriptedPresenter> m_presenter;
};

TEST_F(BackupTest, BackupLayoutMatchesTheTableAndOtherToolsReadTheArchive)
{
    makeFixtureStore();
    fs::path archive = m_home.path() / "orvexBackup.zip";
    fs::path folder = makeBackup(archive);

    // Image file names are not known in advance, so they are taken from the holders: one for
    // "a:photo" and one for the array in "a:album".
    auto holders = KPActionDataSource::dataSource()->imageValueHolders();
    ASSERT_EQ(holders.size(), 2u);
    std::set<std::string> expected = {
        "Actions/index.actions",
        std::string("Actions/") + uidA + ".action",
        std::string("Actions/") + uidB + ".action",
        std::string("Actions/") + uidC + ".action",
        std::string("Actions/") + uidF + ".action",
        "Actions/system.context",
        "Actions/home.familyContext",
        "Actions/user.appDirectory",
        "Photo Icons/portrait.png",
        "Images/" + fs::path(holders[0]->imageFile().utf8()).filename().string(),
        "Images/" + fs::path(holders[1]->imageFile().utf8()).filename().string(),
        std::string("Statistics/") + uidA + ".actionUsage",
        "settings.data",
        "Saved Data/notes.txt",
        "Saved Data/Trips/route.gpx",
        "Saved Data/Trips/.cache/tile",
    };
    // Compared as whole sets, so a file too many fails just like a missing one.
    EXPECT_EQ(relativeFiles(folder), expected);
    // The exact text is compared, so another setting in this file would fail here.
    EXPECT_EQ(readFile(folder / "settings.data"), std::string("{\"pinnedFavorites\":[\"") + uidA + "\"]}");

    // Saved files are linked one by one, not copied, and the hidden folder below stays out of the list.
    struct stat original {
    }, linked {};
    ::stat((documents() / "Saved Data" / "notes.txt").c_str(), &original);
    ::stat((folder / "Saved Data" / "notes.txt").c_str(), &linked);
    // The same inode number means that both names are hard links to one file.
    EXPECT_EQ(original.st_ino, linked.st_ino);
    auto listed = KPBackupSupport::listBackupFiles(String(folder.string()));
    // Sixteen files are expected in the folder and fifteen in the list, which lacks the one under
    // ".cache".
    EXPECT_EQ(listed.size(), expected.size() - 1);

    // Two readers that are not part of this program check the archive: unzip tests its entries,
    // and Python compares checksums and writes the sorted names to a file, which the test then
    // reads.
    EXPECT_EQ(runQuietly("unzip -t " + archive.string()), 0);
    fs::path names = m_home.path() / "names.txt";
    ASSERT_EQ(runQuietly("/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                  "assert z.testzip() is None; open(sys.argv[2], 'w').write('\\n'.join(sorted(z.namelist())))\" "
                  + archive.string() + " " + names.string()),
        0);
    std::set<std::string> inArchive;
    std::istringstream lines(readFile(names));
    for (std::string line; std::getline(lines, line);)
        inArchive.insert(line);
    // The archive is made from the list of backup files, so the hidden entry is missing there too.
    expected.erase("Saved Data/Trips/.cache/tile");
    EXPECT_EQ(inArchive, expected);
}

TEST_F(BackupTest, RestoreIntoAFreshDataRootGivesTheSameStore)
{
    makeFixtureStore();
    fs::path archive = m_home.path() / "orvexBackup.zip";
    makeBackup(archive);
    auto holders = KPActionDataSource::dataSource()->imageValueHolders();
    std::set<std::string> imageFiles;
    for (const auto& holder : holders)
        imageFiles.insert(fs::path(holder->imageFile().utf8()).filename().string());

    // The first root stays alive beside this one, because the archive lies in it.
    OrvexTest::TemporaryDirectory fresh;
    useRoot(fresh.path());
    // Shows that the new root starts empty, so whatever is found later came with the restore.
    ASSERT_TRUE(uidsInStore().empty());
    auto& scheduler = KPActionPerformer::actionPerformer()->scheduler();
    // The scheduler belongs to the shared performer and lives on through the change of roots;
    // reloading makes it drop Gamma, which the new root does not have.
    scheduler.reLoad();
    ASSERT_TRUE(scheduler.actionIDs().empty());
    // An action of the fresh root that the restore replaces.
    KPActionDataSource::dataSource()->addAction(KPAction::actionWithUid(uidD, "Delta", nullptr, -1), nullptr);
    auto support = make<RestoreRecordingSupport>();
    KPOrvexSupport::setOrvexSupport(support);
    std::vector<String> schedulesSeen;
    // The schedule is read inside the observer and not after the restore, since the point is what
    // it holds at the moment of the notification.
    auto observer = NotificationCenter::defaultCenter().addObserver(NOTIFICATION_BACKUP_RESTORED, [&](const Notification&) {
        auto ids = scheduler.actionIDs();
        schedulesSeen.push_back(ids.empty() ? String("none") : ids.front());
    });
    // The answer is given ahead of time, because the question comes up inside restoreArchive() and
    // the test gets no turn in between.
    m_presenter->tapActionWithTitle("Yes");
    String error;
    bool restored = KPBackupSupport::restoreArchive(String(archive.string()), {}, &error);
    // Taken away before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise keep the recording object installed for later tests.
    KPOrvexSupport::setOrvexSupport(nullptr);
    ASSERT_TRUE(restored) << error.utf8();
    // The host hears of the emptied store, and of the new actions for its search index; the scheduler
    // works on the restored schedule by the time observers hear of the restore.
    EXPECT_EQ(support->events, (std::vector<String> { "removed 0", "index" }));
    EXPECT_EQ(schedulesSeen, (std::vector<String> { uidC }));
    ASSERT_EQ(m_presenter->presentedAlerts().size(), 1u);
    // Three actions and one folder make four; the folder counts as an action here.
    EXPECT_TRUE(m_presenter->presentedAlerts()[0]->message().contains("Its 4 actions"));

    auto store = KPActionDataSource::dataSource();
    // D is no longer among them: a restore replaces the store and does not merge into it.
    EXPECT_EQ(uidsInStore(), (std::set<std::string> { uidA, uidB, uidC, uidF }));
    // Beta has to come back inside its folder, not just into the store.
    EXPECT_EQ(store->actionFolderForAction(store->actionByUID(uidB).get())->uid(), uidF);
    auto alpha = dynamic_cast<KPAction*>(store->actionByUID(uidA).get());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->actionContext()->valueForVariable("a:count"), Value(3));
    EXPECT_EQ(alpha->actionContext()->valueForVariable("f:visits"), Value(4));
    EXPECT_EQ(KPSystemActionContext::instance()->valueForVariable("s:greeting"), Value("hello"));
    auto* photo = alpha->actionContext()->valueForVariable("a:photo").as<KPImageValueHolder>();
    ASSERT_TRUE(photo && photo->image());
    // The picture in "a:photo" is 8 pixels wide and the one in the array 6, so this also tells
    // that the two were not mixed up.
    EXPECT_EQ(photo->image()->pixelWidth(), 8);
    for (const auto& name : imageFiles)
        EXPECT_TRUE(fs::exists(fs::path(KPImageValueHolder::imageFolder().utf8()) / name)) << name;
    EXPECT_FALSE(fs::exists(documents() / "Images")) << "taken into the images folder";
    EXPECT_TRUE(KPIconDataSource::iconWithName("portrait", KPActionIconTypePhoto));

    EXPECT_EQ(KPFavoritesProvider::favorites()->pinnedFavorites()->count(), 1u);
    // The settings file is a carrier only: its content goes into the favorites and the file is
    // removed.
    EXPECT_FALSE(fs::exists(documents() / "settings.data"));
    EXPECT_TRUE(UserDefaults::suite(KPFavoritesProvider::statisticsSuite)->dataForKey(String("actionUsage.") + uidA));
    EXPECT_TRUE(KPActionDataSource::userDefaults()->dataForKey(ACTION_DATA_SOURCE_KEY_USER_APP_DIRECTORY));
    EXPECT_EQ(readFile(documents() / "Saved Data" / "Trips" / "route.gpx"), "<gpx/>");
    EXPECT_FALSE(fs::exists(documents() / "Actions" / "index.actions")) << "imported";
}

// Whatever keeps a restore from happening leaves every action, variable and file of the user's as it was.
TEST_F(BackupTest, ARefusedRestoreChangesNothing)
{
    makeFixtureStore();
    fs::path good = m_home.path() / "good.orvexBackup.zip";
    fs::path folder = makeBackup(good);
    // Read before the attempts, to be compared after each of them.
    std::string savedBefore = readFile(documents() / "Saved Data" / "notes.txt");

    // Hostile and damaged archives: entries that leave the staging folder, a link, a missing record.
    fs::path hostile = m_home.path() / "hostile.py";
    // The script gets the output folder, the backup folder, a number of entries and a number of
    // blanks. Nearly all its archives start with the real index, which names four actions, so they
    // count as backups. The upper 16 bits of external_attr hold the Unix mode, and 0o120777 marks
    // a symbolic link. In a directory record, offset 24 is the unpacked size, 28 the name's
    // length, 42 the position of the local header and 46 the name; in a local header the unpacked
    // size is at 22.
    writeFile(hostile,
        "import sys, zipfile\n"
        "def make(path, entries):\n"
        "    with zipfile.ZipFile(path, 'w') as z:\n"
        "        z.write(sys.argv[2] + '/Actions/index.actions', 'Actions/index.actions')\n"
        "        for name, mode, data in entries:\n"
        "            info = zipfile.ZipInfo(name)\n"
        "            info.create_system = 3\n"
        "            info.external_attr = mode << 16\n"
        "            z.writestr(info, data)\n"
        "def centralRecords(data):\n"
        "    at = data.find(b'PK\\x01\\x02')\n"
        "    while at >= 0:\n"
        "        length = int.from_bytes(data[at + 28:at + 30], 'little')\n"
        "        yield at, data[at + 46:at + 46 + length].decode()\n"
        "        at = data.find(b'PK\\x01\\x02', at + 46)\n"
        "def patch(path, change):\n"
        "    data = bytearray(open(path, 'rb').read())\n"
        "    for at, name in list(centralRecords(data)):\n"
        "        change(data, at, name)\n"
        "    open(path, 'wb').write(data)\n"
        "make(sys.argv[1] + '/dotdot.zip', [('Saved Data/../../../../escaped.txt', 0o100644, 'x')])\n"
        "make(sys.argv[1] + '/absolute.zip', [('/tmp/orvex-restore-escaped.txt', 0o100644, 'x')])\n"
        "make(sys.argv[1] + '/link.zip', [('Saved Data', 0o120777, '/'), ('Saved Data/notes.txt', 0o100644, 'x')])\n"
        "make(sys.argv[1] + '/norecords.zip', [])\n"
        "make(sys.argv[1] + '/twice.zip', [('Actions/index.actions', 0o100644, '[]')])\n"
        // Every entry's directory record points at the first entry's bytes.
        "make(sys.argv[1] + '/overlap.zip', [('Saved Data/one.txt', 0o100644, 'x' * 64), ('Saved Data/two.txt', 0o100644, 'x' * 64)])\n"
        "first = zipfile.ZipFile(sys.argv[1] + '/overlap.zip').getinfo('Saved Data/one.txt').header_offset\n"
        "def shareFirst(data, at, name):\n"
        "    if name == 'Saved Data/two.txt': data[at + 42:at + 46] = first.to_bytes(4, 'little')\n"
        "patch(sys.argv[1] + '/overlap.zip', shareFirst)\n"
        // Entries that say, in both their headers, that each unpacks to 4 GB.
        "make(sys.argv[1] + '/huge.zip', [('Saved Data/big%d.bin' % i, 0o100644, 'x') for i in range(int(sys.argv[3]))])\n"
        "def claimFourGB(data, at, name):\n"
        "    if not name.startswith('Saved Data/big'): return\n"
        "    local = int.from_bytes(data[at + 42:at + 46], 'little')\n"
        "    data[at + 24:at + 28] = data[local + 22:local + 26] = (0xFFFFFFFE).to_bytes(4, 'little')\n"
        "patch(sys.argv[1] + '/huge.zip', claimFourGB)\n"
        // A record one byte past the bound, which checking would read whole.
        "with zipfile.ZipFile(sys.argv[1] + '/oversized.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.write(sys.argv[2] + '/Actions/index.actions', 'Actions/index.actions')\n"
        "    z.writestr('Actions/" + std::string(uidA) + ".action', '[' + ' ' * int(sys.argv[4]) + ']')\n");
    uintmax_t free = fs::space(m_home.path()).available;
    // Enough entries of 4294967294 bytes to exceed the free space. With 100 GB free the division
    // gives 23, and 25 entries claim about 107 GB; the second extra entry leaves room for space
    // freed meanwhile. The size stays one below 0xFFFFFFFF, which in ZIP means that the real size
    // is stored elsewhere.
    std::string hugeEntries = std::to_string(free / 0xFFFFFFFEull + 2);
    // The last number is the count of blanks: maximumRecordSize - 1 of them and two brackets make
    // a record of maximumRecordSize + 1 bytes.
    ASSERT_EQ(runQuietly("/usr/bin/python3 " + hostile.string() + " " + m_home.path().string() + " " + folder.string()
                  + " " + hugeEntries + " " + std::to_string(KPStagedRestore::maximumRecordSize - 1)),
        0);
    fs::path notZip = m_home.path() / "text.orvexBackup.zip";
    writeFile(notZip, "not an archive");

    struct Case {
        const char* label;
        fs::path archive;
        const char* answer; // the button the person taps, if asked
        // A part of the expected message, so that each archive has to be refused for its own
        // reason and not by an earlier check.
        std::string reason;
    };
    const Case cases[] = {
        { "parent entries", m_home.path() / "dotdot.zip", nullptr, "outside the destination" },
        { "absolute entry", m_home.path() / "absolute.zip", nullptr, "outside the destination" },
        { "link entry", m_home.path() / "link.zip", nullptr, "symbolic link" },
        { "records missing", m_home.path() / "norecords.zip", nullptr, "lacks the action" },
        { "not an archive", notZip, nullptr, "is not a ZIP archive" },
        { "a name twice", m_home.path() / "twice.zip", nullptr, "names \"Actions/index.actions\" twice" },
        { "entries sharing bytes", m_home.path() / "overlap.zip", nullptr, "overlaps another entry" },
        { "more than is free", m_home.path() / "huge.zip", nullptr, "bytes to unpack" },
        { "a record past the bound", m_home.path() / "oversized.zip", nullptr,
            "\"Actions/" + std::string(uidA) + ".action\" is larger than 32 MB" },
        { "declined", good, "No", "declined" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The presenter keeps its alerts from case to case, so the number is compared with the one
        // before.
        size_t alertsBefore = m_presenter->presentedAlerts().size();
        // A case refused before the question has nobody to ask, so that reaching it fails at once.
        if (testCase.answer)
            m_presenter->tapActionWithTitle(testCase.answer);
        else
            Presenter::setCurrent(nullptr);
        String error;
        EXPECT_FALSE(KPBackupSupport::restoreArchive(String(testCase.archive.string()), {}, &error));
        // Put back for the next case, which may need it to answer.
        Presenter::setCurrent(m_presenter);
        EXPECT_TRUE(error.contains(String(testCase.reason))) << error.utf8();
        // One more alert when the user was asked, none when the archive was refused before that.
        EXPECT_EQ(m_presenter->presentedAlerts().size(), alertsBefore + (testCase.answer ? 1 : 0));

        // D does not appear, as this test stays in the root the backup was made from.
        EXPECT_EQ(uidsInStore(), (std::set<std::string> { uidA, uidB, uidC, uidF }));
        EXPECT_EQ(readFile(documents() / "Saved Data" / "notes.txt"), savedBefore);
        EXPECT_EQ(KPFavoritesProvider::favorites()->pinnedFavorites()->count(), 1u);
        EXPECT_FALSE(fs::exists(m_home.path() / "escaped.txt"));
        EXPECT_FALSE(fs::exists("/tmp/orvex-restore-escaped.txt"));
        // An index left here would be imported, so the refusal must not leave one behind.
        EXPECT_FALSE(fs::exists(documents() / "Actions" / "index.actions"));
        // The staging folder goes with the refusal.
        EXPECT_TRUE(OrvexTest::waitUntil([&] { return !fs::exists(documents() / "Temp") || fs::is_empty(documents() / "Temp"); }));
    }

    // Nothing can ask: no restore.
    Presenter::setCurrent(nullptr);
    String error;
    // The archive is the good one; what is missing is a presenter for the question, and that alone
    // has to stop the restore.
    EXPECT_FALSE(KPBackupSupport::restoreArchive(String(good.string()), {}, &error));
    EXPECT_TRUE(error.contains("nothing can ask")) << error.utf8();
    EXPECT_EQ(uidsInStore().size(), 4u);
}

TEST_F(BackupTest, ARestoreNeverWritesThroughALinkInTheDataRoot)
{
    makeFixtureStore();
    fs::path archive = m_home.path() / "good.orvexBackup.zip";
    makeBackup(archive);
    std::string savedBefore = readFile(documents() / "Saved Data" / "notes.txt");

    // A folder of the documents folder replaced by a link to a folder elsewhere: staging or the swap
    // would write into it.
    for (const char* name : { "Temp", "Saved Data", "Actions" }) {
        SCOPED_TRACE(name);
        fs::path folder = documents() / name;
        fs::path kept = m_home.path() / "kept";
        fs::path elsewhere = m_home.path() / "elsewhere";
        // "Temp" may not exist yet, and the rename that follows needs something to move.
        fs::create_directories(folder);
        // The real folder is set aside and a link takes its name, so a write through the path
        // would land in "elsewhere".
        fs::rename(folder, kept);
        fs::create_directories(elsewhere);
        fs::create_directory_symlink(elsewhere, folder);

        // Refused before the question: nobody is there to answer it.
        Presenter::setCurrent(nullptr);
        String error;
        EXPECT_FALSE(KPBackupSupport::restoreArchive(String(archive.string()), {}, &error));
        Presenter::setCurrent(m_presenter);
        EXPECT_TRUE(error.contains("through the link")) << error.utf8();
        // The message has to name the link's own path, so that the user can find it.
        EXPECT_TRUE(error.contains(String(folder.string()))) << error.utf8();
        // Waits, as the staging folder may be removed a little later than the call returns.
        // Anything that stays here was written through the link.
        EXPECT_TRUE(OrvexTest::waitUntil([&] { return fs::is_empty(elsewhere); }));
        EXPECT_EQ(uidsInStore(), (std::set<std::string> { uidA, uidB, uidC, uidF }));

        // Removes the link itself and not the folder it points to; the real folder can then have
        // its name back.
        fs::remove(folder);
        fs::rename(kept, folder);
        // Removed so that the next pass starts with an empty folder, which its check relies on.
        fs::remove_all(elsewhere);
        EXPECT_EQ(readFile(documents() / "Saved Data" / "notes.txt"), savedBefore);
        EXPECT_TRUE(OrvexTest::waitUntil([&] { return fs::is_empty(documents() / "Temp"); })) << "staging is removed";
    }
}

TEST_F(BackupTest, AFailedSwapPutsTheFormerStateBack)
{
    makeFixtureStore();
    String error;
    // doRestore() gets the step that puts the files in place as a function. This one leaves files
    // behind and then reports failure, so the former state has to be brought back over half a
    // layout.
    bool restored = KPBackupSupport::doRestore(
        [](String* stepError) {
            // Half of a layout arrives (an index and a record of one of the actions), then the disk gives up.
            auto store = KPActionDataSource::dataSource();
            String folder = KPActionDataSource::legacyActionsFolder();
            // Has Alpha's identifier but another name, so if the half-finished files were imported
            // the name would give it away.
            auto impostor = KPAction::actionWithUid(uidA, "Impostor", nullptr, -1);
            auto index = Array::create({ KPActionEntry::entryWithAction(impostor, nullptr, nullptr) });
            store->storeAction(Value(impostor), Paths::join(folder, String(uidA) + ".action"));
            // The index goes where a restore looks for records to import, so what the step wrote
            // could really be taken for a backup.
            store->storeActions(*index, Paths::join(folder, "index.actions"));
            *stepError = "No space left on device";
            return false;
        },
        &error);
    EXPECT_FALSE(restored);
    // The step's own message reaches the caller unchanged.
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(uidsInStore(), (std::set<std::string> { uidA, uidB, uidC, uidF }));
    auto alpha = dynamic_cast<KPAction*>(KPActionDataSource::dataSource()->actionByUID(uidA).get());
    ASSERT_TRUE(alpha);
    // "Impostor" here would mean that the record left by the failed step had won over the stored
    // one.
    EXPECT_EQ(alpha->name(), "Alpha");
    EXPECT_EQ(alpha->actionContext()->valueForVariable("a:count"), Value(3));
    auto* photo = alpha->actionContext()->valueForVariable("a:photo").as<KPImageValueHolder>();
    // The images must be back as well; a variable whose file is gone would give a holder without
    // an image.
    ASSERT_TRUE(photo && photo->image());
    // The record the step wrote has to go, or a later import could pick it up.
    EXPECT_FALSE(fs::exists(documents() / "Actions" / (std::string(uidA) + ".action")));
    EXPECT_EQ(KPFavoritesProvider::favorites()->pinnedFavorites()->count(), 1u);
    EXPECT_TRUE(UserDefaults::suite(KPFavoritesProvider::statisticsSuite)->dataForKey(String("actionUsage.") + uidA));
}

TEST_F(BackupTest, AMoveThatFailsHalfWayIsUndone)
{
    // Works on two plain folders, without a store, to look at the moves alone.
    fs::path staged = m_home.path() / "staged";
    fs::path target = m_home.path() / "target";
    writeFile(staged / "Images" / "photo.jpg", "new photo");
    writeFile(staged / "Actions" / "index.actions", "[]");
    writeFile(staged / "Saved Data" / "notes.txt", "their notes");
    writeFile(staged / "Saved Data" / "Trips" / "route.gpx", "<gpx/>");
    writeFile(target / "Actions" / "home.familyContext", "{}");
    writeFile(target / "Saved Data" / "notes.txt", "my notes");
    // A file where the backup has a folder: the move cannot go on.
    writeFile(target / "Saved Data" / "Trips", "not a folder");
    auto before = relativeFiles(target);
    auto stagedBefore = relativeFiles(staged);

    // Filled by moveLayout() as it goes, also when it fails in the end; undoMove() needs this list
    // to take back what had been done.
    std::vector<KPStagedRestore::Move> moves;
    String error;
    EXPECT_FALSE(KPStagedRestore::moveLayout(String(staged.string()), String(target.string()), moves, &error));
    EXPECT_FALSE(error.isEmpty());
    KPStagedRestore::undoMove(moves);
    EXPECT_EQ(relativeFiles(target), before);
    // Checked on its own, because relativeFiles() would not show an empty "Images" folder left
    // behind.
    EXPECT_FALSE(fs::exists(target / "Images"));
    EXPECT_EQ(readFile(target / "Saved Data" / "notes.txt"), "my notes");
    EXPECT_EQ(readFile(target / "Saved Data" / "Trips"), "not a folder");
    // The staged folder has to be whole again too, so the files that had been moved out are back
    // in it.
    EXPECT_EQ(relativeFiles(staged), stagedBefore);
    EXPECT_EQ(readFile(staged / "Saved Data" / "notes.txt"), "their notes");
}

// Folders the target lacks or holds empty move whole, files it has are swapped with the staged ones,
// files only it has stay; taking the move back gives both folders as they were.
TEST_F(BackupTest, AMoveReplacesOnlyWhatTheBackupHoldsAndIsTakenBackWhole)
{
    fs::path staged = m_home.path() / "staged";
    fs::path target = m_home.path() / "target";
    writeFile(staged / "Actions" / "index.actions", "[]");
    writeFile(staged / "Actions" / (std::string(uidA) + ".action"), "{}");
    writeFile(staged / "Saved Data" / "notes.txt", "their notes");
    writeFile(staged / "Saved Data" / "Trips" / "route.gpx", "<gpx/>");
    writeFile(staged / "settings.data", "{}");
    // Does not belong to the backup layout, so the move has to leave it where it is.
    writeFile(staged / "elsewhere.txt", "not part of the layout");
    // Empty in the target, so the staged folder can take its place as a whole.
    fs::create_directories(target / "Actions");
    writeFile(target / "Saved Data" / "notes.txt", "my notes");
    writeFile(target / "Saved Data" / "mine.txt", "only mine");
    auto before = relativeFiles(target);

    std::vector<KPStagedRestore::Move> moves;
    String error;
    ASSERT_TRUE(KPStagedRestore::moveLayout(String(staged.string()), String(target.string()), moves, &error))
        << error.utf8();
    EXPECT_EQ(relativeFiles(target),
        (std::set<std::string> { "Actions/index.actions", "Actions/" + std::string(uidA) + ".action",
            "Saved Data/notes.txt", "Saved Data/mine.txt", "Saved Data/Trips/route.gpx", "settings.data" }));
    EXPECT_EQ(readFile(target / "Saved Data" / "notes.txt"), "their notes");
    // A replaced file is swapped, not overwritten: the target's former text now lies in the staged
    // folder, and undoing the move depends on it.
    EXPECT_EQ(readFile(staged / "Saved Data" / "notes.txt"), "my notes") << "the file replaced is kept";
    EXPECT_TRUE(fs::exists(staged / "elsewhere.txt"));

    KPStagedRestore::undoMove(moves);
    EXPECT_EQ(relativeFiles(target), before);
    // The target began with an empty "Actions" folder, which the file lists cannot show, so its
    // return is checked here.
    EXPECT_TRUE(fs::is_directory(target / "Actions"));
    EXPECT_EQ(readFile(target / "Saved Data" / "notes.txt"), "my notes");
    EXPECT_EQ(readFile(staged / "Saved Data" / "notes.txt"), "their notes");
    EXPECT_EQ(readFile(staged / "Saved Data" / "Trips" / "route.gpx"), "<gpx/>");
}

// A target folder may hold only files the backup has too (the same state restored again), a file of
// its own deeper down, or a link the backup knows nothing of: whether the folder is taken whole or
// file by file, the backup's files replace the target's, nothing else of the target's goes, no link is
// followed or moved away, and taking the move back gives both folders as they were.
TEST_F(BackupTest, AMoveOverTheSameFilesKeepsWhatOnlyTheTargetHas)
{
    // The staged files are the same in all cases; the target's files vary.
    const std::set<std::string> staged { "Actions/index.actions", "Actions/" + std::string(uidA) + ".action",
        "Saved Data/notes.txt", "Saved Data/Trips/route.gpx", "Saved Data/Trips/Old/day.gpx" };
    struct Case {
        const char* name;
        std::vector<std::string> targetFiles;
        const char* link;
        // The target's files that must survive with their own text because the backup has none of
        // that name.
        std::set<std::string> kept;
    };
    // In the second case "Old" exists on both sides, with day.gpx in the backup and mine.gpx in
    // the target, so it cannot be taken whole. The third case has nothing under kept, since
    // relativeFiles() does not list a link to a folder; the link is checked separately.
    const Case cases[] = {
        { "the same files", { "Actions/index.actions", "Saved Data/notes.txt", "Saved Data/Trips/route.gpx" }, nullptr, {} },
        { "a file of its own deeper down", { "Saved Data/notes.txt", "Saved Data/Trips/Old/mine.gpx" }, nullptr,
            { "Saved Data/Trips/Old/mine.gpx" } },
        { "a link of its own", { "Saved Data/notes.txt", "Saved Data/Trips/route.gpx" }, "Saved Data/Trips/system", {} },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets its own folder, so nothing has to be cleaned up between them.
        fs::path root = m_home.path() / each.name;
        fs::path from = root / "staged";
        fs::path to = root / "target";
        fs::path elsewhere = root / "elsewhere";
        // The text tells where a file came from: "backup Saved Data/notes.txt" on one side,
        // "target Saved Data/notes.txt" on the other. After the move it shows which of the two
        // lies where.
        for (const auto& file : staged)
            writeFile(from / file, "backup " + file);
        for (const auto& file : each.targetFiles)
            writeFile(to / file, "target " + file);
        writeFile(elsewhere / "outside.txt", "outside");
        if (each.link)
            fs::create_directory_symlink(elsewhere, to / each.link);
        auto targetBefore = relativeFiles(to);

        std::vector<KPStagedRestore::Move> moves;
        String error;
        ASSERT_TRUE(KPStagedRestore::moveLayout(String(from.string()), String(to.string()), moves, &error)) << error.utf8();
        // What the target should hold is the backup's files and its own: in the second case five
        // and one, so six.
        std::set<std::string> expected = staged;
        expected.insert(each.kept.begin(), each.kept.end());
        EXPECT_EQ(relativeFiles(to), expected);
        for (const auto& file : staged)
            EXPECT_EQ(readFile(to / file), "backup " + file) << file;
        for (const auto& file : each.kept)
            EXPECT_EQ(readFile(to / file), "target " + file) << file;
        // The target's files outside kept had a counterpart in the backup; their former text must
        // now be on the staged side.
        for (const auto& file : each.targetFiles) {
            if (!each.kept.contains(file)) {
                EXPECT_EQ(readFile(from / file), "target " + file) << "the file replaced is kept: " << file;
            }
        }
        if (each.link) {
            // Looks at the link itself and does not follow it, so a real folder in its place would
            // fail.
            EXPECT_TRUE(fs::is_symlink(to / each.link));
            // No file was written through the link into the folder behind it.
            EXPECT_EQ(relativeFiles(elsewhere), (std::set<std::string> { "outside.txt" }));
        }

        // Names and texts are compared on both sides, as a swap undone just halfway could leave
        // the right names with the wrong content.
        KPStagedRestore::undoMove(moves);
        EXPECT_EQ(relativeFiles(to), targetBefore);
        EXPECT_EQ(relativeFiles(from), staged);
        for (const auto& file : each.targetFiles)
            EXPECT_EQ(readFile(to / file), "target " + file) << file;
        for (const auto& file : staged)
            EXPECT_EQ(readFile(from / file), "backup " + file) << file;
    }
}

TEST_F(BackupTest, BackupQueuesTheBuiltInActionAndReportsWhatItMissed)
{
    makeFixtureStore();
    // A link inside "Saved Data" is not followed into; it is reported.
    fs::create_directory_symlink("/etc", documents() / "Saved Data" / "system");
    // The performer is shared by all tests; taking the queue first drops runs left there, so the
    // one found later comes from backup().
    KPActionPerformer::actionPerformer()->takeQueuedRuns();
    OrvexTest::LogCapture log;
    KPBackupSupport::backup();

    auto runs = KPActionPerformer::actionPerformer()->takeQueuedRuns();
    ASSERT_EQ(runs.size(), 1u);
    auto* action = runs[0].action.get() ? dynamic_cast<KPAction*>(runs[0].action.get()) : nullptr;
    ASSERT_TRUE(action);
    EXPECT_EQ(action->name(), "Backup");
    // The folder made for this backup reaches the run as an argument; the test needs its path to
    // see it removed at the end.
    fs::path folder = runs[0].arguments->get("baseFolder").string().utf8();
    auto* files = runs[0].arguments->get("action_in").asArray();
    ASSERT_TRUE(files && fs::is_directory(folder));
    EXPECT_EQ(files->count(), KPBackupSupport::listBackupFiles(String(folder.string())).size());
    // Compares pointers: both names have to stand for the same array, not for two equal ones.
    EXPECT_EQ(runs[0].arguments->get("$in").asArray(), files);
    EXPECT_TRUE(log.contains("\"system\" is not a file and was not backed up"));
    ASSERT_EQ(m_presenter->presentedAlerts().size(), 1u);
    // The backup is still queued despite the link; the user is told that something is missing from
    // it.
    EXPECT_TRUE(m_presenter->presentedAlerts()[0]->message().contains("The backup does not hold everything"));

    // The run's end removes the folder, whatever its result.
    dynamic_cast<KPActionPerformerDelegate*>(runs[0].delegate.get())->performEnded(nullptr, 1);
    // The folder may be removed a little later. The result is not used, because the next line
    // checks the folder itself.
    RunLoop::main().runUntil([&] { return !fs::exists(folder); }, std::chrono::seconds(5));
    EXPECT_FALSE(fs::exists(folder));
    // The folder held hard links to the saved files; removing those names leaves the originals in
    // place.
    EXPECT_TRUE(fs::exists(documents() / "Saved Data" / "notes.txt"));
}

TEST_F(BackupTest, SettingsFileOnlyWithPinnedFavoritesAndHiddenNamesBelowTheTopStayOut)
{
    fs::path folder = m_home.path() / "plain";
    // Without pinned favorites there is nothing to write. That does not count as something missed,
    // so the list is empty and no file appears.
    EXPECT_TRUE(KPBackupSupport::exportSettings(String(folder.string())).empty());
    EXPECT_FALSE(fs::exists(folder / "settings.data"));

    // A hidden name counts at the top level but not below it, and a hidden folder keeps out what
    // is inside it, even a file with a plain name such as a.png.
    writeFile(folder / ".top", "listed");
    writeFile(folder / "Icons" / ".hidden.png", "left out");
    writeFile(folder / "Icons" / ".thumbs" / "a.png", "left out");
    writeFile(folder / "Icons" / "a.png", "listed");
    auto files = KPBackupSupport::listBackupFiles(String(folder.string()));
    std::set<std::string> names;
    for (const auto& file : files)
        names.insert(fs::relative(fs::path(file.utf8()), folder).string());
    EXPECT_EQ(names, (std::set<std::string> { ".top", "Icons/a.png" }));

    // Pinned first, so that the empty list afterwards is the work of the import. Settings without
    // the key replace the favorites and do not leave them as they were.
    KPFavoritesProvider::favorites()->setPinnedFavorites(Array::create({ "x" }));
    writeFile(folder / "settings.data", "{}");
    KPBackupSupport::importSettings(String(folder.string()));
    EXPECT_EQ(KPFavoritesProvider::favorites()->pinnedFavorites()->count(), 0u) << "missing key: empty list";
    EXPECT_FALSE(fs::exists(folder / "settings.data"));
}

} // namespace
