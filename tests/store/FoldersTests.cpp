/*
 * Checks the folders KPActionDataSource hands out and, above all, what its clean-up may delete.
 * Most tests put files below a temporary data root, give some of them an owner, run the clean-up
 * and look at what is left. Owners are registered runs, paths and value sources, parked runs on
 * disk, catalogue files, stored actions and folders, and the app directory. The rule behind these
 * tests is that a file goes only when no owner names it, and that an owner that cannot be read
 * keeps the downloads from being cleaned at all.
 */
#include "crypto/UUID.h"
#include "defaults/UserDefaults.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPInUseRegistry.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "image/Bitmap.h"
#include "image/Image.h"
#include "image/ImageCodec.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionDirectory.h"
#include "model/KPActionDirectoryEntry_Action.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPAppDirectoryProvider.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Clock.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "services/KPStorageConstants.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "utilities/KPImageValueHolder.h"
#include "utilities/KPValueHolder.h"
#include "utilities/KPValueHolderContainer.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// A composite value that owns holders.
class HolderBundle final : public Object, public KPValueHolderContainer {
    ORVEX_OBJECT(HolderBundle, Object)
public:
    // Hands out the member array itself, so holders the tests append to m_holders afterwards are
    // seen by the collectors.
    RefPtr<Array> valueHolders() const override { return m_holders; }
    RefPtr<Array> m_holders { Array::create() };
};

} // namespace

// The class also names the protocol in its runtime description, in addition to deriving from the
// C++ interface. The definition stands outside the unnamed namespace, which is closed before it
// and opened again after it.
ORVEX_DEFINE_CLASS(HolderBundle, b.conforms(KPValueHolderContainer::protocolName))

namespace {

// A sorted set, so comparisons do not depend on the order in which a collector finds things.
std::set<std::string> texts(const Set& set)
{
    std::set<std::string> result;
    for (const auto& item : set)
        result.insert(item.string().utf8());
    return result;
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary object
// that is closed at the end of the statement, so the bytes are in the file when the function
// returns.
void writeFile(const fs::path& path, const std::string& bytes = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class StoreFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment comes first: the contexts and the documents folder asked for below
        // depend on the data root it names.
        m_environment.set("ORVEX_HOME", m_root.path().c_str());
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
        documents = fs::path(KPActionDataSource::documentsFolder().utf8());
    }
    void TearDown() override
    {
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }

    String path(const fs::path& relative) const { return String((documents / relative).string()); }

    // The UID is made up front because the action and its local context have to carry the same
    // one. The prefix of a variable's name decides its scope, so an "s:" variable set through this
    // context ends up in the system scope.
    RefPtr<KPAction> actionWithVariables(std::initializer_list<Dictionary::Entry> variables)
    {
        String uid = KPValueHolder::newUUID();
        auto action = KPAction::actionWithUid(
            uid, "A", nullptr, 0, nullptr, nullptr, KPLocalActionContext::initWithActionUID(uid));
        for (const auto& [name, value] : variables)
            action->actionContext()->setValueForVariable(name.string(), value);
        return action;
    }

    fs::path documents;
    // Constructed before SetUp has set the data root, and not loaded here. Tests that need stored
    // actions create their own source and call load on it.
    RefPtr<KPActionDataSource> store { make<KPActionDataSource>() };

private:
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
};

TEST_F(StoreFolders, FolderTable)
{
    auto action = KPAction::actionWithUid("A1", "A", nullptr, 0);
    // The operation is kept as a function so that it runs when its row is reached and not while
    // the table is built. The last field says whether the folder must exist after the call.
    struct Case {
        const char* name;
        std::function<String()> operation;
        std::string expected; // relative to the documents folder; "*" stands for one new UUID
        bool made;
    };
    // The order of the rows matters. "Data Cache" and "Temp" must still be missing when their
    // first rows run, and later rows such as "Temp/R2" create them on the way. For an action, the
    // new temporary folder is made even when false is passed.
    const Case cases[] = {
        { "actionsFolder", [] { return KPActionDataSource::actionsFolder(); }, "Actions", true },
        { "downloadsFolder", [] { return KPActionDataSource::downloadsFolder(); }, "Downloads", true },
        { "dataCacheFolder", [] { return KPActionDataSource::dataCacheFolder(); }, "Data Cache", false },
        { "dataCacheFolder:", [] { return KPActionDataSource::dataCacheFolder("U1"); }, "Data Cache/U1", true },
        { "dataCacheFolder:NO", [] { return KPActionDataSource::dataCacheFolder("U2", false); }, "Data Cache/U2",
            false },
        { "imageCacheFolder:", [] { return KPActionDataSource::imageCacheFolder("U3"); }, "Data Cache/U3", true },
        { "temporaryFolder:NO", [] { return KPActionDataSource::temporaryFolder(false); }, "Temp", false },
        { "temporaryFolder:NO empty", [] { return KPActionDataSource::temporaryFolder(false, ""); }, "Temp", false },
        { "temporaryFolder:NO uuid", [] { return KPActionDataSource::temporaryFolder(false, "R1"); }, "Temp/R1",
            false },
        { "temporaryFolderForUUID:", [] { return KPActionDataSource::temporaryFolderForUUID("R2"); }, "Temp/R2", true },
        { "newTemporaryFolder:NO", [] { return KPActionDataSource::newTemporaryFolder(false); }, "Temp/*", false },
        { "newTemporaryFolder:YES", [] { return KPActionDataSource::newTemporaryFolder(true); }, "Temp/*", true },
        { "newTemporaryFolderForAction:NO",
            [&] { return KPActionDataSource::newTemporaryFolderForAction(action.get(), false); }, "Temp/A1/*", true },
        { "temporaryFolder", [] { return KPActionDataSource::temporaryFolder(); }, "Temp", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result = c.operation().utf8();
        ASSERT_FALSE(result.empty());
        // Works on the text of the paths alone, so it also does for folders that were not created.
        fs::path relative = fs::path(result).lexically_relative(documents);
        if (c.expected.ends_with("*")) {
            EXPECT_EQ(relative.parent_path().string(), c.expected.substr(0, c.expected.size() - 2));
            EXPECT_TRUE(UUID::isUUIDShaped(String(relative.filename().string())));
        } else {
            EXPECT_EQ(relative.string(), c.expected);
        }
        EXPECT_EQ(fs::is_directory(result), c.made);
    }
    OrvexTest::TemporaryDirectory other;
    EXPECT_EQ(
        KPActionDataSource::actionsFolder(String(other.path().string())).utf8(), (other.path() / "Actions").string());
    EXPECT_TRUE(fs::is_directory(other.path() / "Actions"));
    EXPECT_TRUE(KPActionDataSource::systemActionsFolder().endsWith("App Data/System Actions"));

    // A temporary path that is only looked at makes nothing, not even the documents folder around it.
    fs::path fresh = other.path() / "fresh";
    OrvexTest::ScopedEnvironment elsewhere("ORVEX_HOME", fresh.string());
    EXPECT_EQ(KPActionDataSource::temporaryFolder(false, "R3").utf8(),
        (fresh / "Applications" / Paths::executableName().utf8() / "Documents" / "Temp" / "R3").string());
    KPActionDataSource::temporaryFolder(false);
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(StoreFolders, NamesThatAreNoFileNamesGiveNothing)
{
    // Joined to a folder, these names would lead out of it, back to it or more than one level
    // down. ".." below "Data Cache" would be the documents folder, and a later removal there would
    // hit far too much.
    for (const char* name : { "..", ".", "a/b", "../x", "/abs" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(KPActionDataSource::dataCacheFolder(name).isNull());
        EXPECT_TRUE(KPActionDataSource::dataCacheFolder(name, false).isNull());
        EXPECT_TRUE(KPActionDataSource::temporaryFolderForUUID(name).isNull());
        // The action's UID becomes a folder name, so it has to pass the same test as a name given
        // directly.
        auto action = KPAction::actionWithUid(name, "A", nullptr, 0);
        EXPECT_TRUE(KPActionDataSource::newTemporaryFolderForAction(action.get(), true).isNull());
    }
    // An empty name is refused here, whereas temporaryFolder in the table above takes it to mean
    // the "Temp" folder itself.
    EXPECT_TRUE(KPActionDataSource::dataCacheFolder("").isNull());
    EXPECT_TRUE(KPActionDataSource::newTemporaryFolderForAction(nullptr, true).isNull());
}

TEST_F(StoreFolders, EnsurePathExists)
{
    OrvexTest::LogCapture log;
    String nested = path("one/two/three");
    // Three levels are missing and all are created in one call. The result is the path that was
    // passed in, so calls can be nested.
    EXPECT_EQ(KPActionDataSource::ensurePathExists(nested), nested);
    EXPECT_TRUE(fs::is_directory(nested.utf8()));
    EXPECT_EQ(KPActionDataSource::ensurePathExists(nested), nested) << "an existing folder";
    EXPECT_TRUE(log.lines().empty());

    writeFile(documents / "plain");
    EXPECT_TRUE(KPActionDataSource::ensurePathExists(path("plain")).isNull()) << "a file is no folder";
    // Fails for another reason than the line before: the parent is a file, so no folder can be
    // made below it.
    EXPECT_TRUE(KPActionDataSource::ensurePathExists(path("plain/below")).isNull());
    // One message for each of the two failures. The empty path is tried only afterwards and so is
    // not part of this count.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Unable to create a directory: "));
    EXPECT_TRUE(KPActionDataSource::ensurePathExists("").isNull());
}

TEST_F(StoreFolders, CopyAnswersTheCopyOrNothing)
{
    // "new" and "old" have the same length, so checking the length cannot show which file is in
    // place. For that reason the content of the old file is read at the end.
    writeFile(documents / "source" / "report.txt", "new");
    writeFile(documents / "taken" / "report.txt", "old");
    fs::create_directories(documents / "empty");
    struct Case {
        const char* name;
        String source;
        String folder;
        bool copied;
    };
    // The first row leaves report.txt behind in "empty". The later rows that use this folder fail
    // because of their source, not because of that file.
    const Case cases[] = {
        { "copied", path("source/report.txt"), path("empty"), true },
        { "missing source", path("source/none.txt"), path("empty"), false },
        { "name taken", path("source/report.txt"), path("taken"), false },
        { "missing folder", path("source/report.txt"), path("nowhere"), false },
        { "no folder", path("source/report.txt"), String(), false },
        { "no file name", "/", path("empty"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each row, so a message from one row cannot satisfy the check of the next.
        OrvexTest::LogCapture log;
        String copy = store->makeCopyOfFile(c.source, c.folder);
        if (c.copied) {
            EXPECT_EQ(copy, path("empty/report.txt"));
            EXPECT_EQ(FileSystem::readFile(copy)->length(), 3u);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(copy.isNull());
            EXPECT_TRUE(log.contains("Unable to copy file. "));
        }
    }
    EXPECT_EQ(FileSystem::readFile(path("taken/report.txt"))->length(), 3u);
    std::ifstream old((documents / "taken" / "report.txt").string());
    std::string content;
    old >> content;
    EXPECT_EQ(content, "old") << "a file of the same name is left alone";
}

TEST_F(StoreFolders, UsedDownloadedFilesOfValues)
{
    auto nested = Dictionary::create({ { "k", Array::create({ "/d/in-map-list" }) } });
    struct Case {
        const char* name;
        Value value;
        std::set<std::string> expected;
    };
    // A plain text counts as a path as it stands, and a URL only if it is a file URL. Lists and
    // maps are searched to the depth shown, but the keys of a map are not: "/d/key" is missing
    // from the expected set. A holder's id is not a file, even when it looks like a path.
    const Case cases[] = {
        { "text", "/d/a.txt", { "/d/a.txt" } },
        { "file URL", URL::fileURLWithPath("/d/b.txt"), { "/d/b.txt" } },
        { "web URL", URL::create("https://example.com/c.txt"), {} },
        { "list", Array::create({ "/d/1", URL::fileURLWithPath("/d/2"), 3 }), { "/d/1", "/d/2" } },
        { "map values", Dictionary::create({ { "/d/key", "/d/value" } }), { "/d/value" } },
        { "nested", Array::create({ nested }), { "/d/in-map-list" } },
        { "number", 42, {} },
        { "holder", KPValueHolder::holderWithId("/d/id"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function adds to the set it is given, so each row needs an empty one.
        auto result = Set::create();
        KPActionDataSource::listUsedDownloadedFilesForValue(c.value, *result);
        EXPECT_EQ(texts(*result), c.expected);
    }
}

TEST_F(StoreFolders, CollectorsWalkTheWholeContextChain)
{
    auto bundle = make<HolderBundle>();
    bundle->m_holders->append(KPValueHolder::holderWithId("H3"));
    bundle->m_holders->append(KPValueHolder::holderWithId("H4"));
    auto lone = make<HolderBundle>();
    lone->m_holders->append(KPValueHolder::holderWithId("H6"));
    auto action = actionWithVariables({
        { "a:holder", KPValueHolder::holderWithId("H1") },
        { "a:list",
            Array::create({ KPValueHolder::holderWithId("H2"), bundle,
                Array::create({ KPValueHolder::holderWithId("H5") }), "H-text" }) },
        { "a:bundle", lone },
        { "a:file", "/d/local.txt" },
        { "s:holder", KPValueHolder::holderWithId("H8") },
        { "s:file", URL::fileURLWithPath("/d/system.txt") },
    });
    // H3 and H4 are found through a container inside a list, and H6 through a container that is
    // itself the value. H5 is missing because it sits in a list within a list, and "H-text"
    // because it is a plain text and no holder.
    EXPECT_EQ(texts(*KPActionDataSource::listUniqueValueHolderUIDsForAction(action.get())),
        (std::set<std::string> { "H1", "H2", "H3", "H4", "H6", "H8" }))
        << "nested lists are not entered; the system scope counts";
    auto files = texts(*KPActionDataSource::listUsedDownloadedFiles(action.get()));
    EXPECT_TRUE(files.contains("/d/local.txt"));
    EXPECT_TRUE(files.contains("/d/system.txt"));
    // No action gives an empty set and not null, so callers can go through the result without a
    // check.
    EXPECT_TRUE(KPActionDataSource::listUsedDownloadedFiles(nullptr)->count() == 0);
}

// A downloads folder with files that variables refer to in every form a path can take.
TEST_F(StoreFolders, UnusedDownloadsGoUsedOnesStay)
{
    fs::path downloads = documents / "Downloads";
    fs::path outside = documents / "Elsewhere";
    for (const char* file :
        { "keep/exact.txt", "keep/dotted.txt", "viaLink.txt", "slash.txt", "usedFolder/e.txt", "usedFolder/sub/f.txt",
            "gone/deeper/g.txt", "mixed/used.txt", "mixed/unused.txt", "quoted.txt", "relative.txt" })
        writeFile(downloads / file);
    writeFile(outside / "outside.txt");
    // A link in the downloads that leads out of them. The clean-up must treat it as an entry of
    // its own and must not follow it, or it would delete files it does not own.
    fs::create_symlink(outside, downloads / "outsideLink");
    // A second way into the same folder. A variable that names a file through this link has to
    // protect the real file.
    fs::create_symlink(downloads, documents / "alias");

    auto used = Set::create();
    // The path through "gone/.." must be resolved to "keep/dotted.txt"; it does not protect "gone"
    // itself. A folder that is named, like "usedFolder/", protects everything below it, including
    // "sub/f.txt".
    for (const fs::path& text : { downloads / "keep/exact.txt", downloads / "gone/../keep/dotted.txt",
             documents / "alias/viaLink.txt", downloads / "usedFolder/", downloads / "mixed/used.txt" })
        used->add(String(text.string()));
    used->add(String((downloads / "slash.txt").string() + "/"));
    // A path in the middle of a sentence and a bare relative name do not count as references, so
    // neither "quoted.txt" nor "relative.txt" is protected.
    used->add(String("see " + (downloads / "quoted.txt").string() + " today"));
    used->add(String("relative.txt"));

    KPActionDataSource::removeUnusedDownloadedFiles(String(downloads.string()), *used);

    for (const char* file : { "keep/exact.txt", "keep/dotted.txt", "viaLink.txt", "slash.txt", "usedFolder/e.txt",
             "usedFolder/sub/f.txt", "mixed/used.txt" })
        EXPECT_TRUE(fs::exists(downloads / file)) << file;
    // "gone" had one file two levels down. Once that is deleted, the emptied folders above it go
    // as well.
    for (const char* file : { "mixed/unused.txt", "quoted.txt", "relative.txt", "gone" })
        EXPECT_FALSE(fs::exists(downloads / file)) << file;
    // symlink_status looks at the link itself. A plain exists would follow it and report on the
    // target, which is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(downloads / "outsideLink"))) << "the link goes";
    EXPECT_TRUE(fs::exists(outside / "outside.txt")) << "what it points to stays";
    EXPECT_TRUE(fs::is_directory(downloads)) << "the folder itself stays";
}

// These helpers only build paths and create nothing, so a test can still check that a folder is
// missing.
class StoreCleanUp : public StoreFolders {
protected:
    fs::path temp() const { return documents / "Temp"; }
    fs::path downloads() const { return documents / "Downloads"; }
    String download(const char* name) const { return String((downloads() / name).string()); }
};

TEST_F(StoreCleanUp, RunsParkedRunsAndRegisteredHoldersKeepTheirFiles)
{
    auto& registry = KPInUseRegistry::shared();
    writeFile(temp() / "leftover" / "file");
    writeFile(temp() / "loose.txt");
    for (const char* name : { "run.txt", "parked.txt", "catalogue.txt", "unused.txt" })
        writeFile(downloads() / name);

    // A run in progress: its temporary folder and the file in its variable are protected only
    // because it is registered two steps further down.
    auto running = make<KPRuntimeActionContext>();
    String runFolder = running->temporaryFolder();
    writeFile(fs::path(runFolder.utf8()) / "part.bin");
    running->setValueForVariable("file", download("run.txt"));
    auto runRegistration = registry.registerRun(running);

    auto parked = make<KPRuntimeActionContext>();
    parked->setValueForVariable("file", URL::fileURLWithPath(download("parked.txt")));
    // The variable has to be set before the context is stored, because for a parked run the
    // clean-up depends on the file on disk. This run is not registered anywhere.
    parked->storeToFile();
    // The UID names both the run's folder below "Temp" and its context file, which is how the
    // clean-up can tell whose folder it is.
    String parkedUID = parked->valueForVariable("$uid").string();
    writeFile(temp() / parkedUID.utf8() / "waiting.bin");

    writeFile(temp() / "savedPhotos" / "photo.jpg");
    auto pathRegistration = registry.registerPath(String((temp() / "savedPhotos").string()));
    // The function is asked during the clean-up and answers with the values in use at that moment.
    // A filled optional means the source knows its values; an empty one would mean it cannot tell.
    auto sourceRegistration = registry.registerValueSource(
        [&] { return std::optional<std::vector<Value>>({ Array::create({ download("catalogue.txt") }) }); });

    store->removeTemporaryFiles();

    EXPECT_FALSE(fs::exists(temp() / "leftover"));
    EXPECT_FALSE(fs::exists(temp() / "loose.txt"));
    EXPECT_TRUE(fs::exists(fs::path(runFolder.utf8()) / "part.bin")) << "a running run's folder";
    EXPECT_TRUE(fs::exists(temp() / parkedUID.utf8() / "waiting.bin")) << "a parked run's folder";
    EXPECT_TRUE(fs::exists(temp() / "savedPhotos" / "photo.jpg")) << "a registered folder";
    EXPECT_TRUE(FileSystem::fileExists(KPRuntimeActionContext::runtimeContextFile(parkedUID)))
        << "a parked run can still be resumed";
    for (const char* name : { "run.txt", "parked.txt", "catalogue.txt" })
        EXPECT_TRUE(fs::exists(downloads() / name)) << name;
    EXPECT_FALSE(fs::exists(downloads() / "unused.txt"));

    // Once the run has ended and the holders are gone, their files go too.
    runRegistration.release();
    pathRegistration = {};
    sourceRegistration.release();
    // The run's context object still exists at this point. It is the registration that protects
    // the files, not the lifetime of the object.
    store->removeTemporaryFiles();
    EXPECT_FALSE(fs::exists(runFolder.utf8()));
    EXPECT_FALSE(fs::exists(temp() / "savedPhotos"));
    EXPECT_FALSE(fs::exists(downloads() / "run.txt"));
    EXPECT_FALSE(fs::exists(downloads() / "catalogue.txt"));
    // The parked run keeps its download and its folder in the second pass too, since its context
    // file was never removed.
    EXPECT_TRUE(fs::exists(downloads() / "parked.txt"));
    EXPECT_TRUE(fs::exists(temp() / parkedUID.utf8() / "waiting.bin"));
}

TEST_F(StoreCleanUp, WithoutTempEverythingIsFine)
{
    // There is no "Temp" folder yet, and the clean-up must neither fail nor create one.
    store->removeTemporaryFiles();
    EXPECT_FALSE(fs::exists(temp()));
    writeFile(temp() / "a");
    store->removeTemporaryFiles();
    EXPECT_FALSE(fs::exists(temp())) << "nothing in use: the whole folder goes";
}

TEST_F(StoreCleanUp, DownloadsStayWhenAHolderCannotTell)
{
    writeFile(downloads() / "unused.txt");
    // The rows are two ways in which the list of used files can be incomplete. One doubtful owner
    // is enough to leave every download alone, even one that nobody names.
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Declared outside the rows because the registration has to outlive the function that makes it
    // and last through the clean-up.
    KPInUseRegistry::Registration registration;
    const Case cases[] = {
        { "source in doubt",
            [&] {
                registration
                    = KPInUseRegistry::shared().registerValueSource([] { return std::optional<std::vector<Value>>(); });
            } },
        { "unreadable parked run",
            [&] {
                // Withdraws the source of the first row, so that only the unreadable context file
                // can be the reason in this one.
                registration = {};
                // The file lies where parked runs are kept and is named like one. Its contents are
                // broken, so the files this run uses cannot be known.
                writeFile(documents / "Actions" / (UUID::createString().utf8() + ".runtimeContext"), "{ broken");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        OrvexTest::LogCapture log;
        store->removeTemporaryFiles();
        EXPECT_TRUE(fs::exists(downloads() / "unused.txt"));
        EXPECT_TRUE(log.contains("Skipped the clean-up of downloaded files"));
    }
}

// The catalogues are read from their files, so actions that another process added to "My Actions"
// keep their downloads; a catalogue file that cannot be read keeps everything.
TEST_F(StoreCleanUp, CatalogueActionsKeepTheirDownloads)
{
    for (const char* name : { "kept.txt", "unused.txt" })
        writeFile(downloads() / name);
    auto action = actionWithVariables({ { String("a:file"), download("kept.txt") } });
    fs::create_directories(KPActionDirectory::userActionDirectoryFolder().utf8());
    String userCatalogue = Paths::join(KPActionDirectory::userActionDirectoryFolder(),
        KPActionDirectory::fileForUserActionDirectory());
    // Written straight to the file, without a directory object that could hold the list in memory.
    // The clean-up can know about "kept.txt" only by reading the catalogue.
    ASSERT_TRUE(KPActionDirectory::storeActionDirectoryEntries(
        *Array::create({ KPActionDirectoryEntry_Action::actionWithAction(action) }), userCatalogue));

    store->removeTemporaryFiles();
    EXPECT_TRUE(fs::exists(downloads() / "kept.txt"));
    EXPECT_FALSE(fs::exists(downloads() / "unused.txt"));

    // The first clean-up deleted this file, so it is put back to give the second one something it
    // could delete.
    writeFile(downloads() / "unused.txt");
    // Replaces the valid catalogue with one that cannot be read. The action's download is now
    // unknown, and so nothing may go.
    writeFile(fs::path(userCatalogue.utf8()), "{ broken");
    store->removeTemporaryFiles();
    EXPECT_TRUE(fs::exists(downloads() / "unused.txt"));
}

// An app directory whose user-added entries are the given uids.
class UserApps final : public KPAppDirectoryProvider {
public:
    std::vector<Value> userAppDirectoryEntries() const override { return { "user-app" }; }
    // The entries are plain texts here, so an entry is its own UID and "user-app" protects the
    // image file "user-app.png".
    String uid(const Value& entry) const override { return entry.string(); }
};

TEST_F(StoreCleanUp, ImagesHeldByRunsAndUserAppsStay)
{
    fs::path images(KPImageValueHolder::imageFolder().utf8());
    // One hour in the past. Files written just now would be too new for the clean-up to judge, and
    // "orphan.jpg" would stay for the wrong reason.
    Date old(Clock::now().timeIntervalSinceReferenceDate() - 3600);
    for (const char* name : { "H-run.jpg", "user-app.png", "orphan.jpg" }) {
        writeFile(images / name);
        FileSystem::setModificationDate(String((images / name).string()), old);
    }
    KPAppDirectoryProvider::setAppDirectory(make<UserApps>());
    auto running = make<KPRuntimeActionContext>();
    // The holder's id is the file name without its extension, which ties "H-run" to "H-run.jpg".
    // The image itself is never loaded.
    running->setValueForVariable("image", KPValueHolder::holderWithId("H-run"));
    auto registration = KPInUseRegistry::shared().registerRun(running);

    store->removeTemporaryFiles();
    // The provider is set for the whole process. It is taken away before the checks, so a failing
    // check cannot leave it in place.
    KPAppDirectoryProvider::setAppDirectory(nullptr);

    EXPECT_TRUE(fs::exists(images / "H-run.jpg"));
    EXPECT_TRUE(fs::exists(images / "user-app.png"));
    EXPECT_FALSE(fs::exists(images / "orphan.jpg"));
}

// Image files named by stored actions, with old enough dates for the clean-up to judge them.
class StoredCleanUp : public StoreCleanUp {
protected:
    void SetUp() override
    {
        // The base class has to go first, because the image folder depends on the data root it
        // sets.
        StoreCleanUp::SetUp();
        images = fs::path(KPImageValueHolder::imageFolder().utf8());
    }
    void writeImages(std::initializer_list<const char*> names)
    {
        Date old(Clock::now().timeIntervalSinceReferenceDate() - 3600);
        for (const char* name : names) {
            writeFile(images / name);
            // The date is set after writing, since writing the file would bring it back to the
            // present.
            FileSystem::setModificationDate(String((images / name).string()), old);
        }
    }
    // The icon may be null for tests that only care about the variables.
    RefPtr<KPAction> storedAction(RefPtr<KPActionIcon> icon, std::initializer_list<Dictionary::Entry> variables)
    {
        auto action = actionWithVariables(variables);
        action->setActionIcon(std::move(icon));
        return action;
    }
    // A store of its own, as a later start of the process reads it from the suite.
    RefPtr<KPActionDataSource> reloadedStore()
    {
        auto fresh = make<KPActionDataSource>();
        fresh->load();
        return fresh;
    }

    fs::path images;
};

TEST_F(StoredCleanUp, FilesOfStoredActionsAndFoldersStay)
{
    // The first four are named by a holder, an action's photo icon, a contact photo icon and a
    // folder's icon. "glyph.png" is named by an icon too, but of the glyph type, and "orphan.jpg"
    // by nothing.
    writeImages(
        { "H-stored.jpg", "photo-icon.jpg", "contact-icon.jpg", "folder-photo.jpg", "glyph.png", "orphan.jpg" });
    for (const char* name : { "a.txt", "sub/b.txt", "c.txt", "unused.txt" })
        writeFile(downloads() / name);

    auto source = make<KPActionDataSource>();
    // Loading comes before adding, so that the new actions join the stored state.
    source->load();
    source->addAction(storedAction(KPActionIcon::iconWithFileName("photo-icon.jpg", KPActionIconTypePhoto),
                          {
                              { "a:file", download("a.txt") },
                              { "a:list", Array::create({ URL::fileURLWithPath(download("sub/b.txt")) }) },
                              { "a:image", KPValueHolder::holderWithId("H-stored") },
                          }),
        nullptr);
    source->addAction(
        storedAction(KPActionIcon::iconWithFileName("glyph.png", KPActionIconTypeGlyph), { { "a:file", "glyph" } }),
        nullptr);
    auto folder = KPActionFolder::actionFolderWithUid(
        UUID::createString(), "F", KPActionIcon::iconWithFileName("folder-photo.jpg", KPActionIconTypePhoto));
    folder->setSlot(5);
    source->addAction(folder, nullptr);
    // This action sits inside the folder, so its contact photo and the file in its map are kept
    // only if the clean-up looks into folders as well.
    source->addAction(storedAction(KPActionIcon::iconWithFileName("contact-icon.jpg", KPActionIconTypeContactPhoto),
                          { { "a:map", Dictionary::create({ { "k", download("c.txt") } }) } }),
        folder.get());

    // Hides the fixture's store on purpose. What this one knows has to come from the stored
    // records, not from the objects created above.
    auto store = reloadedStore();
    EXPECT_EQ(texts(*store->listUniqueValueHolderUIDs()), (std::set<std::string> { "H-stored" }));
    store->removeTemporaryFiles();

    for (const char* name : { "H-stored.jpg", "photo-icon.jpg", "contact-icon.jpg", "folder-photo.jpg" })
        EXPECT_TRUE(fs::exists(images / name)) << name;
    EXPECT_FALSE(fs::exists(images / "glyph.png")) << "a glyph is not the store's to keep";
    EXPECT_FALSE(fs::exists(images / "orphan.jpg"));
    for (const char* name : { "a.txt", "sub/b.txt", "c.txt" })
        EXPECT_TRUE(fs::exists(downloads() / name)) << name;
    EXPECT_FALSE(fs::exists(downloads() / "unused.txt"));
}

TEST_F(StoredCleanUp, AStoreThatCannotBeReadDeletesNothing)
{
    // The damage is done by a function that runs after the files of its row have been written.
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        { "unreadable index",
            [] {
                // The index now holds bytes that are no valid JSON, so the store cannot say which
                // actions exist.
                KPActionDataSource::userDefaults()->setObject(
                    Data::create(std::string_view("[{ not json")), ACTION_DATA_SOURCE_KEY_INDEX);
            } },
        { "record missing",
            [&] {
                auto source = make<KPActionDataSource>();
                source->load();
                auto action = storedAction(nullptr, { { "a:file", download("unused.txt") } });
                source->addAction(action, nullptr);
                // Takes away the record kept under the action's UID and leaves the index key
                // alone. The action named "unused.txt", which can no longer be found out.
                KPActionDataSource::userDefaults()->removeObjectForKey(action->uid());
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each row, so that a row does not depend on what the previous one left.
        writeImages({ "orphan.jpg" });
        writeFile(downloads() / "unused.txt");
        c.damage();
        OrvexTest::LogCapture log;
        reloadedStore()->removeTemporaryFiles();
        // Images and downloads are both kept: an action that cannot be read may have named either.
        EXPECT_TRUE(fs::exists(images / "orphan.jpg"));
        EXPECT_TRUE(fs::exists(downloads() / "unused.txt"));
        EXPECT_TRUE(log.contains("Skipped the clean-up of downloaded files"));
    }
}

TEST_F(StoredCleanUp, ImageHoldersReloadWhatARestorePutBack)
{
    // Makes a 2 by 2 image in one colour, so a single pixel is enough to recognise it later.
    auto solid = [](PixelRGBA colour) {
        auto bitmap = Bitmap::create(2, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x)
                bitmap->setPixel(x, y, colour);
        }
        return Image::create(bitmap, 1);
    };
    PixelRGBA red { 255, 0, 0, 255 };
    PixelRGBA blue { 0, 0, 255, 255 };
    auto direct = KPImageValueHolder::holderWithImage(solid(red), 1);
    // Goes into a list while the other holder is a variable's direct value, so the reload has to
    // find holders in both places.
    auto listed = KPImageValueHolder::holderWithImage(solid(red), 1);
    auto source = make<KPActionDataSource>();
    source->load();
    source->addAction(
        storedAction(nullptr, { { "a:photo", direct }, { "a:photos", Array::create({ listed }) } }), nullptr);

    // The blue channel tells the images apart: 0 for the red one and 255 for the blue one. A
    // holder without an image gives -1, which matches neither.
    auto colourOf = [](const KPImageValueHolder& holder) {
        auto image = holder.value().asRef<Image>();
        return image ? image->bitmap().pixel(0, 0).blue : -1;
    };
    // The first check makes sure the holder really shows the red image. Then its file is replaced
    // behind its back, as restoring a backup would do.
    for (const auto& holder : { direct, listed }) {
        ASSERT_EQ(colourOf(*holder), 0);
        auto bytes = ImageCodec::encodePNG(*solid(blue));
        ASSERT_TRUE(FileSystem::writeAtomically(holder->imageFile(), bytes->span()));
    }
    // The checks that follow use the same holder objects as before, so the reload has to refresh
    // them in place and not only swap in new ones.
    source->reloadImageValueHolders();
    EXPECT_EQ(colourOf(*direct), 255);
    EXPECT_EQ(colourOf(*listed), 255);
}

} // namespace
