/*
 * Exercises the action store, KPActionDataSource, against a real suite file under a temporary data
 * root that the fixture puts into ORVEX_HOME before each test. Tests change one store and then
 * build another on the same root, so that what was written is checked as well as what is in
 * memory. Delegates are observed through Recorder, row writes through SuiteWriteLog. For the tests
 * with several processes the program starts itself again with a task in an environment variable; a
 * static initializer does that task and exits before any test runs. Legacy folders, samples and
 * shipped files are written as JSON first and then taken in by the store.
 */
#include "crypto/UUID.h"
#include "defaults/SQLiteLibrary.h"
#include "defaults/UserDefaults.h"
#include "engine/KPFamilyActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPDataSourceDelegate.h"
#include "model/KPJSONSerializer.h"
#include "model/KPScheduleDaily.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "runtime/Set.h"
#include "services/KPLogSupport.h"
#include "services/KPStorageConstants.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace Orvex;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// Its value is a whole task line, such as "add a 40" or "remove <uid>". The parent sets it for a
// child only, so a normal test run must not have it in its environment.
constexpr const char* childVariable = "ORVEX_STORE_TEST_CHILD";

// Each call makes a new uid, so two actions are the same to the store only when a test clones one
// with its uid. Without a shortUID the action has an empty one, which the store leaves empty.
RefPtr<KPAction> makeAction(const String& name, const String& shortUID = {}, int32_t slot = 0)
{
    auto action = KPAction::actionWithUid(UUID::createString(), name, nullptr, slot);
    action->setShortUID(shortUID);
    return action;
}

// Slot is set afterwards because the folder's factory takes none here, unlike that of the action.
RefPtr<KPActionFolder> makeFolder(const String& name, int32_t slot)
{
    auto folder = KPActionFolder::actionFolderWithUid(UUID::createString(), name, nullptr);
    folder->setSlot(slot);
    return folder;
}

// Every call gives an independent store on the same suite, so a second call in a test shows what
// was really persisted and not what the first store holds in memory.
RefPtr<KPActionDataSource> loadedStore()
{
    auto store = make<KPActionDataSource>();
    store->load();
    return store;
}

// Asking an entry for its action reads the record if it is not loaded yet, so this also checks
// that records can be read. An entry whose record is gone appears as "<missing>" instead of
// shortening the list.
std::vector<std::string> entryNames(KPActionDataSource& store, bool includeFolders = true)
{
    std::vector<std::string> names;
    auto all = store.allActionEntries(includeFolders);
    for (const auto& element : *all) {
        auto action = element.as<KPActionEntry>()->action();
        names.push_back(action ? action->name().utf8() : "<missing>");
    }
    return names;
}

// ---- Child processes: a store of their own on the same data root.

int runChild(const std::string& task)
{
    // The task is split at blanks: "add a 40" gives the kind "add", the prefix "a" and the count
    // 40. The result becomes the exit code of the process, with a different code for each way to
    // fail, so the parent's check shows which it was.
    std::istringstream arguments(task);
    std::string kind;
    arguments >> kind;
    // Loaded before the kind is known, since both kinds work on a store of this process. Its index
    // can be out of date by the time of the first change, which is what the tests with several
    // processes are after.
    auto store = loadedStore();
    if (kind == "add") {
        std::string prefix;
        int count = 0;
        arguments >> prefix >> count;
        // All the actions ask for the short identifier "Tool", so two children that run together
        // compete for the same numbers as well as for the index.
        for (int index = 0; index < count; ++index)
            store->addAction(makeAction(String(prefix + std::to_string(index)), "Tool"), nullptr);
        return 0;
    }
    // The uid must already be in the suite when the child starts; an unknown one ends with 10
    // rather than passing as a removal that did nothing.
    if (kind == "remove") {
        std::string uid;
        arguments >> uid;
        auto action = store->actionByUID(String(uid));
        if (!action)
            return 10;
        store->removeAction(action, nullptr);
        return 0;
    }
    // Reached only by a kind that is neither "add" nor "remove", which means that parent and child
    // disagree about the task line.
    return 30;
}

// The variable exists for the sake of its initializer, which runs during static initialization,
// ahead of main. In a child std::exit leaves from there with the code of runChild, so no test is
// ever started in it. Whatever runChild uses from this file must therefore be usable before main,
// as the constant childVariable is.
const bool s_isChild = [] {
    if (const char* task = std::getenv(childVariable))
        std::exit(runChild(task));
    return false;
}();

// The task travels in childVariable, where s_isChild finds it. The caller has to pass the returned
// pid to waitForExit, both to reap the child and to learn its exit code.
pid_t spawnChild(const std::string& name, const std::string& task)
{
    return OrvexTest::spawnSelf(name, childVariable, task);
}

using OrvexTest::waitForExit;

// Counts the rows written to a suite file by installing triggers on its table, through the SQLite that
// the platform links: a second copy in this process would not see the store's locks on the file.
class SuiteWriteLog {
public:
    // The suite file must exist with its table by now: without SQLITE_OPEN_CREATE a missing file
    // is an error. The triggers become part of the database's schema, so they also fire for writes
    // over the store's own connection. Rows written before this point are not logged, so build the
    // log after the setup of a test.
    explicit SuiteWriteLog(const std::string& path)
    {
        if (sqlite().open_v2(path.c_str(), &m_database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return;
        // Running stops at the first statement that fails, so m_ready means that the table and
        // both triggers are there. A second log on the same file would not be ready, because
        // write_log exists already. Deletions have no trigger and are not recorded.
        m_ready = sqlite().exec(m_database,
                      "CREATE TABLE write_log (key TEXT);"
                      "CREATE TRIGGER log_insert AFTER INSERT ON defaults BEGIN INSERT INTO write_log VALUES "
                      "(NEW.key); END;"
                      "CREATE TRIGGER log_update AFTER UPDATE ON defaults BEGIN INSERT INTO write_log VALUES "
                      "(NEW.key); END;",
                      nullptr, nullptr, nullptr)
            == SQLITE_OK;
    }
    ~SuiteWriteLog()
    {
        // SQLite can hand back a handle even when opening fails, and that one needs closing too,
        // so the test is on the handle and not on m_ready.
        if (m_database)
            sqlite().close_v2(m_database);
    }
    bool ready() const { return m_ready; }
    // A multiset keeps repeats: a key written twice is there twice, which a plain set would hide.
    std::multiset<std::string> keys()
    {
        std::multiset<std::string> keys;
        sqlite().exec(
            m_database, "SELECT key FROM write_log",
            [](void* context, int, char** values, char**) {
                // The context is the address of the local set, passed as the fourth argument of
                // exec. SQLite gives a null pointer for a NULL column, which std::string could not
                // be built from.
                static_cast<std::multiset<std::string>*>(context)->insert(values[0] ? values[0] : "");
                // Any other value would make SQLite abort the query and drop the remaining rows.
                return 0;
            },
            &keys, nullptr);
        return keys;
    }

private:
    sqlite3* m_database { nullptr };
    bool m_ready { false };
};

// Records what the store tells its delegates, in order.
class Recorder final : public KPDataSourceDelegate {
public:
    void dataSourceActionAdded(KPActionDataSource*, const RefPtr<Object>& action) override
    {
        // Recorded before the hook runs, so whatever onAdded does, including further changes to
        // the store, comes later in the list.
        events.push_back("added " + nameOf(action));
        if (onAdded)
            onAdded();
    }
    void dataSourceActionRemoved(KPActionDataSource*, const RefPtr<Object>& action) override
    {
        events.push_back("removed " + nameOf(action));
    }
    void dataSourceActionUpdated(KPActionDataSource*, const RefPtr<Object>& action, bool scheduleChanged,
        const RefPtr<Object>&, const RefPtr<Object>&) override
    {
        // The suffix makes the flag part of the compared text: "updated timer schedule" against
        // "updated timer".
        events.push_back("updated " + nameOf(action) + (scheduleChanged ? " schedule" : ""));
    }
    void dataSourceActionIndexLoaded(KPActionDataSource*) override
    {
        // Index loads are left out by default, since a store may reload while it carries out an
        // edit and the tests compare whole event lists.
        if (recordLoads)
            events.push_back("loaded");
    }

    static std::string nameOf(const RefPtr<Object>& object)
    {
        auto* action = dynamic_cast<KPActionBase*>(object.get());
        return action ? action->name().utf8() : "<none>";
    }

    std::vector<std::string> events;
    // Runs inside the store's notification, on the thread that made the change. Empty means no
    // hook.
    std::function<void()> onAdded;
    bool recordLoads { false };
};

// The data root is chosen in SetUp, so a store has to be made in the body of a test; one made
// earlier, as a static for instance, would not use the test's directory.
class ActionStore : public testing::Test {
protected:
    void SetUp() override { m_environment.set("ORVEX_HOME", m_root.path().c_str()); }
    // Call it before the store is asked for shipped files. Tests that do not call it leave
    // ORVEX_RESOURCES as it was.
    fs::path useResources()
    {
        m_environment.set("ORVEX_RESOURCES", m_resources.path().c_str());
        return m_resources.path();
    }
    // The file is there only after something has been stored, so a test adds an action before it
    // opens this path.
    fs::path suiteFile() const
    {
        return m_root.path() / "Preferences" / (std::string(KPActionDataSource::suiteName) + ".sqlite");
    }
    // Returns void because the ASSERT macros need that. A failed one leaves only this helper,
    // while the calling test goes on with the failure recorded.
    static void writeJSON(const fs::path& path, const Value& graph)
    {
        fs::create_directories(path.parent_path());
        auto data = KPJSONSerializer().serializeToNSData(graph, false, {});
        ASSERT_TRUE(data);
        ASSERT_TRUE(FileSystem::writeAtomically(String(path.string()), data->span()));
    }

    // Members are destroyed in reverse order, so the environment object goes first, while both
    // directories still exist.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::TemporaryDirectory m_resources;
    OrvexTest::ScopedEnvironment m_environment;
};

// Free slots are searched upward from the given index, over gaps as well as beyond the highest
// slot in use.
TEST_F(ActionStore, AFreeSlotIsTheFirstFreeOneFromTheIndex)
{
    auto store = make<KPActionDataSource>();
    store->load();
    for (int32_t slot : { 0, 1, 2, 4, 5, 9 })
        store->addAction(makeAction(String("at " + std::to_string(slot)), {}, slot), nullptr);
    // With 0, 1, 2, 4, 5 and 9 taken, a search from 4 passes 4 and 5 and gives 6, and one from 9
    // gives 10. An index that is free is returned as it is, even 42, far above the rest. -1 means
    // a search from the start and gives 3, while -2 is handed back unchanged.
    struct Case {
        int32_t index;
        int32_t expected;
    } cases[] = { { 0, 3 }, { 3, 3 }, { 4, 6 }, { 6, 6 }, { 9, 10 }, { 10, 10 }, { 42, 42 }, { -1, 3 }, { -2, -2 } };
    for (const auto& c : cases)
        EXPECT_EQ(store->freeSlotFromIndex(c.index, nullptr), c.expected) << c.index;
    // Slots 0 to 10 all taken: the next free one follows the highest.
    for (int32_t slot : { 3, 6, 7, 8, 10 })
        store->addAction(makeAction(String("then " + std::to_string(slot)), {}, slot), nullptr);
    EXPECT_EQ(store->freeSlotFromIndex(0, nullptr), 11);
    EXPECT_EQ(store->freeSlotFromIndex(-1, nullptr), 11);
}

// ---- Short identifiers

TEST_F(ActionStore, AddMakesShortIdentifiersUnique)
{
    // The existing identifiers are added one after another through the store, so they are
    // themselves made unique before the last one is tried.
    struct Case {
        std::vector<const char*> existing;
        const char* added;
        const char* expected;
    };
    // Numbers count up from the one that was asked for: with "Tool" and "Tool3" taken, "Tool3"
    // becomes "Tool4", not "Tool1". "123" is all digits and has no stem, so a 1 is appended. In
    // the case with "Tool" twice the second is stored as "Tool1", so "tool" gets 2 and keeps its
    // own lower case.
    const Case cases[] = {
        { {}, "Tool", "Tool" },
        { { "TOOL" }, "Tool", "Tool1" },
        // A free identifier stays, digits and all, so that links written with it reach the action.
        { {}, "Tool3", "Tool3" },
        { { "Tool" }, "Tool3", "Tool3" },
        { { "w" }, "w2", "w2" },
        { { "Tool" }, "Tool12", "Tool12" },
        // A taken one goes to its stem, else to the stem with the next free number.
        { { "Tool3" }, "Tool3", "Tool" },
        { { "Tool", "Tool3" }, "Tool3", "Tool4" },
        { { "Tool", "Tool3", "Tool4" }, "Tool3", "Tool5" },
        { {}, "123", "123" },
        { { "123" }, "123", "1231" },
        { { "Tool", "Tool" }, "tool", "tool2" },
        { {}, "", "" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.added);
        auto store = make<KPActionDataSource>();
        store->loadActionIndex();
        for (const char* shortUID : testCase.existing)
            store->addAction(makeAction("existing", shortUID), nullptr);
        auto action = makeAction("added", testCase.added);
        store->addAction(action, nullptr);
        // The store writes the final identifier into the object it was given; the entry in the
        // index has to agree with it.
        EXPECT_EQ(action->shortUID(), String(testCase.expected));
        auto entry = store->actionEntryByUID(action->uid());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->actionShortUID(), String(testCase.expected));
        // An empty identifier names no action, so there is nothing to look up in that case.
        if (*testCase.expected) {
            EXPECT_EQ(store->actionByShortUID(String(testCase.expected).uppercased()), action);
        }
        // All the cases share one suite file, so the actions of this case must go, or the next
        // store would load them and see their identifiers as taken.
        store->removeAllActions();
    }
}

TEST_F(ActionStore, UpdateNeverLeavesTwoActionsWithOneShortIdentifier)
{
    auto store = loadedStore();
    auto run = makeAction("run", "run");
    auto walk = makeAction("walk", "walk", 1);
    store->addAction(run, nullptr);
    store->addAction(walk, nullptr);

    // A clone with the same uid is how these tests edit an action: the store finds the stored one
    // by uid and puts the clone in its place.
    auto changed = walk->cloneWithUID(walk->uid());
    changed->setShortUID("RUN");
    store->updateAction(changed, nullptr);
    // "RUN" clashes with "run" because case does not count, and "RUN1" keeps the case that was
    // asked for. The action that had the identifier first is left alone, and "walk" leads nowhere
    // once it is given up.
    EXPECT_EQ(changed->shortUID(), "RUN1");
    EXPECT_EQ(store->actionByShortUID("run"), run);
    EXPECT_EQ(store->actionByShortUID("run1"), changed);
    EXPECT_FALSE(store->actionByShortUID("walk"));

    // Keeping its own identifier is no clash.
    auto again = run->cloneWithUID(run->uid());
    store->updateAction(again, nullptr);
    EXPECT_EQ(again->shortUID(), "run");
    EXPECT_EQ(store->actionByShortUID("RUN"), again);
}

TEST_F(ActionStore, AnUpdateKeepsAShortIdentifierThatNoOtherActionHas)
{
    struct Case {
        std::vector<const char*> others;
        const char* given;
        const char* kept;
    };
    // In the last case both the stem "probe" and "probe3" belong to others, so the search goes on
    // from 3 and gives "probe4". In the others nobody has "probe3", and a taken stem or a higher
    // number does not matter.
    const Case cases[] = {
        { {}, "probe3", "probe3" },
        { { "probe" }, "probe3", "probe3" },
        { { "probe", "probe4" }, "probe3", "probe3" },
        // "probe3" is taken by another action: the next free number.
        { { "probe", "probe3" }, "probe3", "probe4" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.given);
        auto store = make<KPActionDataSource>();
        store->loadActionIndex();
        // Starts at 1 because the action under test takes slot 0.
        int32_t slot = 1;
        for (const char* shortUID : testCase.others)
            store->addAction(makeAction("other", shortUID, slot++), nullptr);
        auto action = makeAction("probe");
        store->addAction(action, nullptr);
        // Every run of the action updates it: its identifier stays what it was given.
        for (int update = 0; update < 3; ++update) {
            // Each round clones the result of the one before, so rounds two and three carry the
            // identifier already settled. A store that counted the action's own stored identifier
            // as taken would move it on each time, from "probe4" to "probe5" and so on.
            auto changed = action->cloneWithUID(action->uid());
            if (update == 0)
                changed->setShortUID(testCase.given);
            store->updateAction(changed, nullptr);
            EXPECT_EQ(changed->shortUID(), String(testCase.kept));
            EXPECT_EQ(store->actionByShortUID(testCase.kept), changed);
            action = changed;
        }
        store->removeAllActions();
    }
}

// ---- Adding, lookups and records

TEST_F(ActionStore, AddingACopyOfAStoredActionGivesTheCopyAUidOfItsOwn)
{
    auto store = loadedStore();
    auto original = makeAction("original");
    store->addAction(original, nullptr);
    // Kept apart because adding can change the uid of the object that is passed in, as it does
    // with the copy below.
    String originalUID = original->uid();

    auto copy = original->cloneWithUID(originalUID);
    copy->setName("copy");
    store->addAction(copy, nullptr);
    // Keeping the uid would have let the copy overwrite the record of the original. Reading both
    // names from a new store shows that there are two records.
    EXPECT_NE(copy->uid(), originalUID);
    EXPECT_EQ(store->actionEntries()->count(), 2u);

    auto reloaded = loadedStore();
    EXPECT_EQ(reloaded->actionByUID(originalUID)->name(), "original");
    EXPECT_EQ(reloaded->actionByUID(copy->uid())->name(), "copy");

    // A uid that could not name a file is never used either.
    auto unsafe = makeAction("unsafe");
    unsafe->setUid("../escape");
    store->addAction(unsafe, nullptr);
    EXPECT_TRUE(UUID::isUUIDShaped(unsafe->uid()));
}

TEST_F(ActionStore, LookupsIgnoreCaseAndRecordsLoadLazily)
{
    auto store = loadedStore();
    auto action = makeAction("tagged", "Short");
    action->setNfcTagID("TAG-1");
    store->addAction(action, nullptr);
    auto orphan = makeAction("orphan", {}, 1);
    store->addAction(orphan, nullptr);
    // Deletes the record directly in the suite while the index still lists the action. The first
    // store may hold the action in memory, so the effect is checked in a new one.
    KPActionDataSource::userDefaults()->removeObjectForKey(orphan->uid());

    auto reloaded = loadedStore();
    String lower = action->uid().lowercased();
    ASSERT_TRUE(reloaded->actionEntryByUID(lower));
    EXPECT_EQ(reloaded->actionByUID(lower)->name(), "tagged");
    EXPECT_EQ(reloaded->actionByShortUID("sHORT")->name(), "tagged");
    EXPECT_EQ(reloaded->actionByNfcTagID("TAG-1")->name(), "tagged");
    // The tag is compared exactly, unlike the uid and the short identifier above.
    EXPECT_FALSE(reloaded->actionByNfcTagID("tag-1"));
    EXPECT_EQ(reloaded->actionBySlot(0, nullptr)->name(), "tagged");

    // A missing record leaves the entry without an action; a registered system action answers its uid.
    ASSERT_TRUE(reloaded->actionEntryByUID(orphan->uid()));
    EXPECT_FALSE(reloaded->actionByUID(orphan->uid()));
    auto system = makeAction("system");
    system->setUid(orphan->uid());
    reloaded->registerSystemAction(system);
    EXPECT_TRUE(reloaded->isSystemAction(system.get()));
    EXPECT_EQ(reloaded->actionByUID(orphan->uid()), system);
}

TEST_F(ActionStore, RecordsReadFromDataAsOneOrMany)
{
    // Has to exist before the unreadable data at the end of the test, whose log line it must
    // catch.
    OrvexTest::LogCapture log;
    auto one = makeAction("one");
    auto data = KPJSONSerializer().serializeToNSData(Value(one), false, {});
    // A single object comes back as a list of one, so callers need not tell the two forms apart.
    auto list = KPActionDataSource::loadActionsFromData(data.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(list->first().as<KPAction>()->name(), "one");

    auto many = KPJSONSerializer().serializeToNSData(Array::create({ one, makeFolder("f", 0) }), false, {});
    auto both = KPActionDataSource::loadActionsFromData(many.get());
    ASSERT_TRUE(both);
    EXPECT_EQ(both->count(), 2u);
    EXPECT_TRUE(both->at(1).as<KPActionFolder>());

    auto garbage = Data::create(std::string_view("{not json"));
    // Data that is not JSON gives null and a log line; the exception does not reach the caller.
    EXPECT_FALSE(KPActionDataSource::loadActionsFromData(garbage.get()));
    EXPECT_TRUE(log.contains("Exception occurred"));
}

TEST_F(ActionStore, AllEntriesListFoldersBeforeTheirChildren)
{
    auto store = loadedStore();
    auto folder = makeFolder("folder", 0);
    auto empty = makeFolder("empty", 2);
    store->addAction(folder, nullptr);
    store->addAction(makeAction("top", {}, 1), nullptr);
    store->addAction(empty, nullptr);
    store->addAction(makeAction("inside", {}, 0), folder.get());
    store->addAction(makeAction("inside too", {}, 1), folder.get());

    // Levels are listed by slot: the folder in slot 0 is followed by its own children, then come
    // "top" in slot 1 and "empty" in slot 2.
    EXPECT_EQ(
        entryNames(*store, true), (std::vector<std::string> { "folder", "inside", "inside too", "top", "empty" }));
    // Without folders, "folder" gives way to its children, but "empty", which has none, is still
    // listed. A caller can therefore meet a folder entry even when it passes false.
    EXPECT_EQ(entryNames(*store, false), (std::vector<std::string> { "inside", "inside too", "top", "empty" }));
    EXPECT_EQ(store->actionFolderForAction(store->actionBySlot(1, folder.get()).get()), folder);
    EXPECT_FALSE(store->actionFolderForAction(store->actionBySlot(1, nullptr).get()));

    auto reloaded = loadedStore();
    EXPECT_EQ(entryNames(*reloaded, true), entryNames(*store, true));
}

// ---- Slots and moves

TEST_F(ActionStore, FreeSlots)
{
    auto store = loadedStore();
    for (int32_t slot : { 0, 1, 2, 4 })
        store->addAction(makeAction("a", {}, slot), nullptr);
    EXPECT_EQ(store->getMaxSlotForFolder(nullptr), 4);
    struct Case {
        int32_t from;
        int32_t expected;
    };
    for (auto [from, expected] : { Case { 0, 3 }, Case { 3, 3 }, Case { 4, 5 }, Case { 9, 9 } })
        EXPECT_EQ(store->freeSlotFromIndex(from, nullptr), expected) << from;

    auto folder = makeFolder("folder", 5);
    store->addAction(folder, nullptr);
    // An empty folder answers 0, the same as one with a single child in slot 0. Only
    // freeSlotFromIndex tells them apart: it gives 0 here.
    EXPECT_EQ(store->getMaxSlotForFolder(folder.get()), 0);
    EXPECT_EQ(store->freeSlotFromIndex(0, folder.get()), 0);
    EXPECT_EQ(store->getMaxSlotForFolder(nullptr), 5);

    // Packed into slots 0 to 4, the level's highest slot comes down with them.
    auto packed = Dictionary::create();
    // The five entries sit in slots 0, 1, 2, 4 and 5, with the folder in 5. Numbered in turn they
    // get the keys 0 to 4, which closes the gap at 3.
    int32_t next = 0;
    auto entries = store->actionEntries();
    for (const auto& element : *entries)
        packed->set(KPActionEntry::slotKey(next++), element);
    store->applyReordering(packed, nullptr);
    EXPECT_EQ(store->getMaxSlotForFolder(nullptr), 4);
    EXPECT_EQ(store->freeSlotFromIndex(0, nullptr), 5);
}

TEST_F(ActionStore, MovesBetweenTheTopLevelAndFolders)
{
    auto store = loadedStore();
    auto folder = makeFolder("folder", 0);
    auto full = makeFolder("full", 1);
    store->addAction(folder, nullptr);
    store->addAction(full, nullptr);
    for (int32_t slot = 0; slot < 5; ++slot)
        store->addAction(makeAction("child", {}, slot), full.get());
    auto action = makeAction("mover", {}, 7);
    store->addAction(action, nullptr);

    // With -1 the store picks the first free slot of the target: 0 in the empty folder here, and 5
    // in the full one below, whose children hold 0 to 4. The slot 7 from the top level is not
    // carried along.
    store->moveAction(action, -1, folder.get());
    EXPECT_EQ(action->slot(), 0);
    EXPECT_EQ(store->actionFolderForAction(action.get()), folder);

    store->moveAction(action, -1, full.get());
    EXPECT_EQ(action->slot(), 5);
    EXPECT_EQ(store->actionFolderForAction(action.get()), full);
    EXPECT_EQ(store->actionBySlot(5, full.get()), action);

    // An explicit slot that is free is taken as given, and a null folder means the top level.
    store->moveAction(action, 9, nullptr);
    EXPECT_EQ(action->slot(), 9);
    EXPECT_FALSE(store->actionFolderForAction(action.get()));
    EXPECT_EQ(store->actionBySlot(9, nullptr), action);
    store->moveAction(action, 3, nullptr);
    EXPECT_EQ(action->slot(), 9) << "a move within its own container changes nothing";
    EXPECT_FALSE(store->actionBySlot(3, nullptr));

    auto reloaded = loadedStore();
    EXPECT_EQ(reloaded->actionBySlot(9, nullptr)->uid(), action->uid());
    // Five and not six: the stored folder has lost the mover as well, so leaving a container is
    // persisted and not only entering one.
    EXPECT_EQ(reloaded->actionEntryByFolder(full.get())->actionEntries()->count(), 5u);
}

TEST_F(ActionStore, MovesThatWouldBreakTheOneLevelOfFoldersAreRefused)
{
    auto store = loadedStore();
    auto outer = makeFolder("outer", 0);
    auto inner = makeFolder("inner", 1);
    auto action = makeAction("action", {}, 0);
    store->addAction(outer, nullptr);
    store->addAction(inner, nullptr);
    store->addAction(action, outer.get());
    // Taken after the setup's own writes. The refused moves must leave the index bytes and the
    // date as they are, since a new date tells other stores to reload.
    auto before = KPActionDataSource::userDefaults()->dataForKey(ACTION_DATA_SOURCE_KEY_INDEX);
    auto dateBefore = KPActionDataSource::userDefaults()->objectForKey(ACTION_DATA_SOURCE_KEY_MODIFICATION_DATE);

    // Three refusals in turn: a folder into another folder, a folder into itself, and an action
    // into the folder it is already in.
    store->moveAction(inner, -1, outer.get());
    store->moveAction(outer, -1, outer.get());
    store->moveAction(action, -1, outer.get());

    EXPECT_FALSE(store->actionFolderForAction(inner.get()));
    EXPECT_EQ(store->actionEntries()->count(), 2u);
    EXPECT_EQ(store->actionFolderForAction(action.get()), outer);
    EXPECT_TRUE(KPActionDataSource::userDefaults()->dataForKey(ACTION_DATA_SOURCE_KEY_INDEX)->isEqual(*before));
    EXPECT_EQ(KPActionDataSource::userDefaults()->objectForKey(ACTION_DATA_SOURCE_KEY_MODIFICATION_DATE), dateBefore);

    // Adding a folder into a folder puts it at the top level.
    auto nested = makeFolder("nested", 3);
    store->addAction(nested, outer.get());
    EXPECT_FALSE(store->actionFolderForAction(nested.get()));
    EXPECT_EQ(store->actionBySlot(3, nullptr), nested);
}

TEST_F(ActionStore, ReorderingGivesEntriesNewSlots)
{
    auto store = loadedStore();
    auto first = makeAction("first", {}, 0);
    auto second = makeAction("second", {}, 1);
    store->addAction(first, nullptr);
    store->addAction(second, nullptr);
    // The keys are the new slots as text and the values are entries of this store. The two entries
    // trade places in one call, so neither needs a free slot in between.
    auto reordering = Dictionary::create();
    reordering->set("1", store->actionEntryByUID(first->uid()));
    reordering->set("0", store->actionEntryByUID(second->uid()));
    store->applyReordering(reordering, nullptr);
    EXPECT_EQ(store->actionBySlot(0, nullptr), second);
    // The action object gets its new slot along with the entry, so both agree without a reload.
    EXPECT_EQ(first->slot(), 1);
    EXPECT_EQ(loadedStore()->actionBySlot(0, nullptr)->uid(), second->uid());
}

// ---- Updates, removals and delegates

TEST_F(ActionStore, UpdatesReportScheduleChanges)
{
    auto store = loadedStore();
    Recorder recorder;
    // The recorder lives on the stack and is destroyed before the store, which is why the test
    // takes it off the delegate list at the end.
    store->addDelegate(&recorder);
    auto action = makeAction("timer");
    store->addAction(action, nullptr);

    auto scheduled = action->cloneWithUID(action->uid());
    scheduled->setSchedule(KPScheduleDaily::newSchedule(KPSchedule::Daily));
    scheduled->setScheduledTimesCount(3);
    store->updateAction(scheduled, nullptr);
    // A changed schedule starts its count again, so the 3 set on the clone becomes 0.
    EXPECT_EQ(scheduled->scheduledTimesCount(), 0);

    auto same = scheduled->cloneWithUID(action->uid());
    // A separate but equal schedule object. Since this update must count as no change, schedules
    // have to be compared by content; comparing pointers would report one and set the count of 2
    // back to 0.
    same->setSchedule(RefPtr<KPSchedule>(dynamic_cast<KPSchedule*>(scheduled->schedule()->clone().get())));
    same->setScheduledTimesCount(2);
    store->updateAction(same, nullptr);
    EXPECT_EQ(same->scheduledTimesCount(), 2);

    // Neither in the index nor a system action: nothing happens.
    store->updateAction(makeAction("stranger"), nullptr);

    // Three events for four calls: the update of the unknown action leaves no trace, and the entry
    // count below confirms that it was not added instead.
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "added timer", "updated timer schedule", "updated timer" }));
    EXPECT_EQ(store->actionEntries()->count(), 1u);
    EXPECT_TRUE(store->actionEntryByUID(action->uid())->scheduled());
    store->removeDelegate(&recorder);
}

TEST_F(ActionStore, RemovingAFolderAnnouncesEachChildThenTheFolder)
{
    auto store = loadedStore();
    auto folder = makeFolder("folder", 0);
    store->addAction(folder, nullptr);
    auto first = makeAction("first", "one", 0);
    auto second = makeAction("second", {}, 1);
    store->addAction(first, folder.get());
    store->addAction(second, folder.get());
    auto kept = makeAction("kept", {}, 1);
    store->addAction(kept, nullptr);
    // Attached only after the setup, so the events hold the removals and none of the additions.
    Recorder recorder;
    store->addDelegate(&recorder);

    store->removeAction(folder, nullptr);
    // Children go first, in slot order, so a delegate hears of each of them before their folder is
    // gone.
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "removed first", "removed second", "removed folder" }));
    EXPECT_FALSE(store->actionEntryByUID(first->uid()));
    EXPECT_FALSE(store->actionByShortUID("one"));
    auto suite = KPActionDataSource::userDefaults();
    // The records must go with the index entries; otherwise those of the children would stay in
    // the suite with nothing pointing to them.
    for (const auto& uid : { folder->uid(), first->uid(), second->uid() })
        EXPECT_FALSE(suite->objectForKey(uid)) << uid.utf8();
    EXPECT_TRUE(suite->objectForKey(kept->uid()));
    EXPECT_EQ(entryNames(*loadedStore()), std::vector<std::string> { "kept" });

    recorder.events.clear();
    store->removeAllActions();
    EXPECT_EQ(recorder.events, std::vector<std::string> { "removed kept" });
    EXPECT_EQ(store->actionEntries()->count(), 0u);
    store->removeDelegate(&recorder);
}

TEST_F(ActionStore, RemovingEveryActionLeavesNothingOfAny)
{
    auto store = loadedStore();
    auto folder = makeFolder("folder", 0);
    store->addAction(folder, nullptr);
    auto child = makeAction("child", "kid", 0);
    store->addAction(child, folder.get());
    auto plain = makeAction("plain", "top", 1);
    store->addAction(plain, nullptr);
    store->setNewAction(plain->uid(), true);
    auto lost = makeAction("lost", {}, 2);
    store->addAction(lost, nullptr);
    auto suite = KPActionDataSource::userDefaults();
    // Its record gone behind the store's back: the entry still goes, and is still told of.
    suite->removeObjectForKey(lost->uid());
    for (const auto& action : { child, plain })
        KPLogSupport::actionLog(action->uid(), "a line");
    // A new store has not loaded the record of "lost", so it meets the entry in the state that the
    // test needs.
    auto reader = loadedStore();
    Recorder recorder;
    reader->addDelegate(&recorder);

    reader->removeAllActions();
    EXPECT_EQ(recorder.events,
        (std::vector<std::string> { "removed child", "removed folder", "removed plain", "removed " }));
    EXPECT_EQ(reader->actionEntries()->count(), 0u);
    EXPECT_FALSE(reader->actionByShortUID("kid"));
    EXPECT_FALSE(reader->actionByShortUID("top"));
    EXPECT_FALSE(reader->isNewAction(plain->uid()));
    for (const auto& action : { folder->uid(), child->uid(), plain->uid(), lost->uid() })
        EXPECT_FALSE(suite->objectForKey(action)) << action.utf8();
    for (const auto& action : { child, plain })
        EXPECT_TRUE(KPLogSupport::userDefaults()->stringForKey(action->uid()).isEmpty());
    EXPECT_EQ(loadedStore()->actionEntries()->count(), 0u);
    // Takes the identifier of the removed child. Getting "kid" and not "kid1" shows that it was
    // really released.
    auto fresh = makeAction("fresh", "kid", 0);
    reader->addAction(fresh, nullptr);
    EXPECT_EQ(fresh->shortUID(), "kid");
    reader->removeDelegate(&recorder);
}

TEST_F(ActionStore, DelegatesAreCalledOnACopyWithoutTheStoreLock)
{
    auto store = loadedStore();
    Recorder first;
    Recorder second;
    Recorder late;
    store->addDelegate(&first);
    store->addDelegate(&second);
    bool otherThreadGotIn = false;
    // Awaited after the callback, so that a reader kept out by the store lock fails the test instead of
    // waiting for the callback that waits for it.
    std::future<size_t> other;
    first.onAdded = [&] {
        // Another thread that needs the store must not wait for this callback to end.
        other = std::async(std::launch::async, [&] { return store->actionEntries()->count(); });
        // The five seconds are a limit, not a delay: the call returns as soon as the count is
        // there. Only a store that holds its lock during the callback uses them up and leaves the
        // flag false.
        otherThreadGotIn = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Changing the delegate list from a callback is safe; the walk under way keeps its copy.
        store->removeDelegate(&second);
        store->addDelegate(&late);
        // Makes the hook run once, so the second addition does not repeat it. It has to stay the
        // last statement, because it discards the function that is running.
        first.onAdded = nullptr;
    };
    store->addAction(makeAction("one"), nullptr);
    EXPECT_TRUE(otherThreadGotIn);
    // "second" was removed while the first event was being handed out and still gets it, while
    // "late" was added then and does not. From the second addition on it is the other way round.
    EXPECT_EQ(second.events, std::vector<std::string> { "added one" });
    EXPECT_TRUE(late.events.empty());

    store->addAction(makeAction("two", {}, 1), nullptr);
    EXPECT_EQ(first.events, (std::vector<std::string> { "added one", "added two" }));
    EXPECT_EQ(second.events, std::vector<std::string> { "added one" });
    EXPECT_EQ(late.events, std::vector<std::string> { "added two" });

    // Switched on only now, so that the exact lists above do not depend on how often the store
    // loaded its index.
    first.recordLoads = true;
    store->loadActionIndex();
    EXPECT_EQ(first.events.back(), "loaded");
    store->removeDelegate(&first);
    store->removeDelegate(&late);
}

TEST_F(ActionStore, EditsAndLazyLoadsOnOtherThreadsDoNotBlockEachOther)
{
    auto store = loadedStore();
    std::vector<RefPtr<KPAction>> actions;
    for (int index = 0; index < 20; ++index) {
        actions.push_back(makeAction(String("a" + std::to_string(index)), {}, index));
        store->addAction(actions.back(), nullptr);
    }
    // One thread reloads the index and reads every record lazily while another updates actions, which
    // reads records inside the suite's transaction.
    auto reader = std::async(std::launch::async, [&] {
        for (int round = 0; round < 150; ++round) {
            store->loadActionIndex(true);
            auto entries = store->actionEntries()->copy();
            for (const auto& element : *entries)
                element.as<KPActionEntry>()->action();
        }
    });
    auto writer = std::async(std::launch::async, [&] {
        for (int round = 0; round < 150; ++round) {
            // The vector itself is only read here: the updates go to clones, so the originals can
            // serve again. 150 rounds over 20 actions update each of them seven or eight times.
            auto& action = actions[round % actions.size()];
            auto changed = action->cloneWithUID(action->uid());
            changed->setName(String("renamed " + std::to_string(round)));
            store->updateAction(changed, nullptr);
        }
    });
    // If the two threads lock each other out, the limit of 60 seconds makes that a reported
    // failure. Both together normally end far sooner.
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Updates that run between reloads must neither drop an entry nor add one twice, so a new
    // store still finds 20.
    EXPECT_EQ(loadedStore()->actionEntries()->count(), actions.size());
}

// ---- Families, tags and marks

TEST_F(ActionStore, FamiliesTagsAndNewActionMarks)
{
    auto store = loadedStore();
    // Two tags are there before any action has one.
    EXPECT_EQ(store->tags()->items(), (std::vector<Value> { "priority-reminder", "reminder" }));

    auto home = makeAction("home");
    home->setFamily("house");
    home->setTags("zeta, Alpha");
    store->addAction(home, nullptr);
    auto folder = makeFolder("folder", 1);
    store->addAction(folder, nullptr);
    auto inside = makeAction("inside");
    inside->setTags("beta,reminder");
    store->addAction(inside, folder.get());

    // The text "zeta, Alpha" is split at the comma and the blank is dropped. The tags of actions
    // inside folders count too, the list is sorted, and "reminder", both built in and used by an
    // action, appears once.
    EXPECT_EQ(
        store->tags()->items(), (std::vector<Value> { "Alpha", "beta", "priority-reminder", "reminder", "zeta" }));
    EXPECT_TRUE(store->families()->contains("house"));
    auto office = makeAction("office", {}, 2);
    office->setFamily("office");
    store->addAction(office, nullptr);
    EXPECT_TRUE(store->families()->contains("office"));

    // Adding an action marks it as new, adding a folder does not. The mark is stored, as the
    // second store shows, and goes away with the action.
    EXPECT_TRUE(store->isNewAction(home->uid()));
    EXPECT_FALSE(store->isNewAction(folder->uid()));
    EXPECT_TRUE(loadedStore()->isNewAction(home->uid()));
    store->removeAction(home, nullptr);
    EXPECT_FALSE(store->isNewAction(home->uid()));
    EXPECT_FALSE(loadedStore()->isNewAction(home->uid()));
    // The family set never shrinks.
    EXPECT_TRUE(store->families()->contains("house"));
}

TEST_F(ActionStore, NewObjectsTakeTheirDefaults)
{
    auto store = loadedStore();
    auto action = store->newAction();
    EXPECT_TRUE(UUID::isUUIDShaped(action->uid()));
    // -1 is no position but stands for "not placed yet"; freeSlotFromIndex and moveAction take it
    // as a request for the first free slot.
    EXPECT_EQ(action->slot(), -1);
    ASSERT_TRUE(action->actionIcon());
    EXPECT_EQ(action->actionIcon()->fileName(), "856-lightning-bolt-selected.png");
    EXPECT_TRUE(action->createdDate());
    auto folder = store->newActionFolder();
    EXPECT_EQ(folder->slot(), 0);
    EXPECT_EQ(folder->actionIcon()->fileName(), "710-folder-selected.png");
    EXPECT_NE(folder->uid(), action->uid());
}

// ---- Several processes on one data root

TEST_F(ActionStore, AChangeIsSeenByAnotherStoreAndNoStaleIndexIsWrittenBack)
{
    // Both are loaded before the first change, so each starts from an empty index and falls behind
    // as soon as the other one writes.
    auto first = loadedStore();
    auto second = loadedStore();

    auto x = makeAction("x", "Tool");
    first->addAction(x, nullptr);
    // The second store's index is stale: its add reloads first and keeps the first store's action.
    auto y = makeAction("y", "Tool", 1);
    second->addAction(y, nullptr);
    // Only a store that has reloaded can know that "Tool" is taken, so the number proves that the
    // reload came before the identifier was settled.
    EXPECT_EQ(y->shortUID(), "Tool1");
    EXPECT_EQ(entryNames(*loadedStore()), (std::vector<std::string> { "x", "y" }));

    // Removals and reorders move the stored date too.
    EXPECT_TRUE(first->loadActionIndex(false));
    first->removeAction(first->actionByUID(x->uid()), nullptr);
    EXPECT_TRUE(second->loadActionIndex(false));
    EXPECT_FALSE(second->actionEntryByUID(x->uid()));
    EXPECT_FALSE(second->loadActionIndex(false));

    auto reordering = Dictionary::create();
    // The entry comes from the first store, which knows y only because it reloaded above.
    reordering->set("4", first->actionEntryByUID(y->uid()));
    first->applyReordering(reordering, nullptr);
    EXPECT_TRUE(second->loadActionIndex(false));
    EXPECT_EQ(second->actionBySlot(4, nullptr)->uid(), y->uid());

    // An edit made with objects from before a reload applies to the reloaded index.
    auto third = loadedStore();
    auto z = makeAction("z", {}, 2);
    first->addAction(z, nullptr);
    auto yFromThird = third->actionByUID(y->uid());
    third->removeAction(yFromThird, nullptr);
    EXPECT_EQ(entryNames(*loadedStore()), std::vector<std::string> { "z" });
}

TEST_F(ActionStore, TwoProcessesAddingAtOnceLoseNothing)
{
    constexpr int count = 40;
    // Both children are started before either is waited for, so that their additions overlap. The
    // prefixes "a" and "b" keep the names apart: a0 to a39 and b0 to b39.
    pid_t a = spawnChild("store-writer-a", "add a " + std::to_string(count));
    pid_t b = spawnChild("store-writer-b", "add b " + std::to_string(count));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(waitForExit(a), 0);
    EXPECT_EQ(waitForExit(b), 0);

    auto store = loadedStore();
    auto entries = store->actionEntries();
    ASSERT_EQ(entries->count(), 2u * count);
    std::set<std::string> names;
    std::set<std::string> shortUIDs;
    for (const auto& element : *entries) {
        auto action = element.as<KPActionEntry>()->action();
        ASSERT_TRUE(action);
        names.insert(action->name().utf8());
        // Compared in upper case because identifiers that differ only in case count as the same.
        // All 80 actions asked for "Tool", so 80 distinct values mean that no number was given out
        // twice across the processes.
        shortUIDs.insert(action->shortUID().uppercased().utf8());
    }
    EXPECT_EQ(names.size(), 2u * count);
    EXPECT_EQ(shortUIDs.size(), 2u * count);

    // A removal in another process is seen here.
    String removed = entries->first().as<KPActionEntry>()->actionUID();
    EXPECT_EQ(waitForExit(spawnChild("store-remover", "remove " + removed.utf8())), 0);
    // True means that the child's removal moved the stored date. This store still holds the full
    // index until this call.
    EXPECT_TRUE(store->loadActionIndex(false));
    EXPECT_FALSE(store->actionEntryByUID(removed));
    EXPECT_EQ(store->actionEntries()->count(), 2u * count - 1);
}

TEST_F(ActionStore, AddingOneActionRewritesOnlyItsRecordAndTheIndex)
{
    auto store = loadedStore();
    // All fifty ask for the identifier "s", so adding one more has to settle a clash with them.
    // That must not touch their records.
    for (int index = 0; index < 50; ++index)
        store->addAction(makeAction(String("a" + std::to_string(index)), "s", index), nullptr);
    // Opened after the fifty additions, so the log holds only what the next one writes.
    SuiteWriteLog log(suiteFile().string());
    ASSERT_TRUE(log.ready());
    auto action = makeAction("new", "s", 50);
    store->addAction(action, nullptr);
    // Exactly three rows, each written once: the new record, the index and the date. A rewrite of
    // another record, or a second write of the index, would add a key and fail the comparison.
    EXPECT_EQ(log.keys(),
        (std::multiset<std::string> {
            action->uid().utf8(), ACTION_DATA_SOURCE_KEY_INDEX, ACTION_DATA_SOURCE_KEY_MODIFICATION_DATE }));
}

// ---- Legacy files and bundle data

TEST_F(ActionStore, ALegacyActionsFolderMigratesBesideWhatIsStored)
{
    auto stored = makeAction("stored", {}, 5);
    loadedStore()->addAction(stored, nullptr);

    auto folder = makeFolder("legacy folder", 0);
    auto child = makeAction("legacy child", "child", 0);
    auto top = makeAction("legacy top", {}, 1);
    // The empty array makes this an entry that can take children; the entries of plain actions are
    // given null there.
    auto folderEntry = KPActionEntry::entryWithAction(folder, Array::create(), nullptr);
    folderEntry->addActionEntry(KPActionEntry::entryWithAction(child, nullptr, nullptr));
    auto index = Array::create({ folderEntry, KPActionEntry::entryWithAction(top, nullptr, nullptr) });
    // The legacy layout is one index.actions with the tree of entries and beside it a file for
    // each object, named by its uid.
    fs::path actions = fs::path(Paths::documentsFolder().utf8()) / "Actions";
    writeJSON(actions / "index.actions", index);
    for (const auto& object : std::vector<RefPtr<KPActionBase>> { folder, child, top })
        writeJSON(actions / (object->uid().utf8() + ".action"), Value(object));
    EXPECT_TRUE(KPActionDataSource::needsMigrationToUserDefaults());

    auto store = loadedStore();
    // The legacy entries come after the stored one, although it was put in slot 5 and they were
    // written with 0 and 1. The child is still right behind its folder.
    EXPECT_EQ(
        entryNames(*store), (std::vector<std::string> { "stored", "legacy folder", "legacy child", "legacy top" }));
    EXPECT_FALSE(KPActionDataSource::needsMigrationToUserDefaults());
    for (const auto& object : std::vector<RefPtr<KPActionBase>> { folder, child, top }) {
        EXPECT_FALSE(fs::exists(actions / (object->uid().utf8() + ".action")));
        EXPECT_TRUE(KPActionDataSource::userDefaults()->dataForKey(object->uid())) << object->name().utf8();
    }
    // The files go but the folder stays, so an empty folder must not count as something to
    // migrate.
    EXPECT_TRUE(fs::is_directory(actions) && fs::is_empty(actions));
    auto reloaded = loadedStore();
    EXPECT_EQ(reloaded->actionByShortUID("CHILD")->name(), "legacy child");
    EXPECT_EQ(entryNames(*reloaded), entryNames(*store));
}

// Files the migration did not take (a record that does not read, another kind of file) stay where they
// are, and only the migrated records go.
TEST_F(ActionStore, ALegacyFolderKeepsWhatTheMigrationDidNotTake)
{
    auto action = makeAction("legacy");
    fs::path actions = fs::path(Paths::documentsFolder().utf8()) / "Actions";
    // Named like a real record and absent from the index, so it differs from a migrated file in
    // its content and in having no entry.
    const std::string broken = "0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0.action";
    writeJSON(actions / "index.actions", Array::create({ KPActionEntry::entryWithAction(action, nullptr, nullptr) }));
    writeJSON(actions / (action->uid().utf8() + ".action"), Value(action));
    std::ofstream(actions / broken) << "not a record";
    std::ofstream(actions / "home.familyContext") << "{}";

    auto store = loadedStore();
    EXPECT_EQ(entryNames(*store), std::vector<std::string> { "legacy" });
    EXPECT_FALSE(fs::exists(actions / "index.actions"));
    EXPECT_FALSE(fs::exists(actions / (action->uid().utf8() + ".action")));
    EXPECT_TRUE(fs::exists(actions / broken));
    EXPECT_TRUE(fs::exists(actions / "home.familyContext"));
}

// A restore hands over the records it read while checking the backup: the migration takes them instead
// of reading the files again, each once, and what it did not take is not handed out later.
TEST_F(ActionStore, RecordsReadAheadServeOneLoadOnly)
{
    auto first = makeAction("first");
    auto second = makeAction("second", {}, 1);
    fs::path actions = fs::path(Paths::documentsFolder().utf8()) / "Actions";
    // Replaces the index with one that lists only this action, so each call sets up a migration of
    // a single record.
    auto writeLegacy = [&](const RefPtr<KPAction>& action) {
        writeJSON(actions / "index.actions", Array::create({ KPActionEntry::entryWithAction(action, nullptr, nullptr) }));
        writeJSON(actions / (action->uid().utf8() + ".action"), Value(action));
    };
    writeLegacy(first);
    // The copy keeps the uid but has another name, so the name in the store tells whether the
    // record came from the offer or from the file.
    auto readAhead = [](const RefPtr<KPAction>& action, const char* name) {
        auto copy = action->cloneWithUID(action->uid());
        copy->setName(name);
        return Value(copy);
    };
    auto offered = Dictionary::create(
        { { first->uid(), readAhead(first, "read ahead") }, { second->uid(), readAhead(second, "stale") } });

    auto store = make<KPActionDataSource>();
    // Must come before load, which is where the migration happens. Of the two offered records only
    // that of "first" is in the legacy index at this time.
    store->offerReadLegacyRecords(offered.get());
    store->load();
    EXPECT_EQ(entryNames(*store), std::vector<std::string> { "read ahead" });

    writeLegacy(second);
    store->load();
    // The name is "second", as in the file, and not "stale": the record left over from the offer
    // was dropped with the first load.
    EXPECT_EQ(entryNames(*store), (std::vector<std::string> { "read ahead", "second" }));
}

TEST_F(ActionStore, TheIndexFileRoundTripsForBackups)
{
    auto store = loadedStore();
    auto folder = makeFolder("folder", 0);
    store->addAction(folder, nullptr);
    store->addAction(makeAction("inside"), folder.get());
    store->addAction(makeAction("top", {}, 1), nullptr);
    ASSERT_TRUE(store->storeActionIndexToFile());
    // Written without a path, the index goes to the place where the migration looks, so the store
    // now counts as having something to migrate.
    EXPECT_TRUE(KPActionDataSource::needsMigrationToUserDefaults());

    auto fromFile = make<KPActionDataSource>();
    EXPECT_TRUE(fromFile->loadActionIndexFromFile());
    EXPECT_EQ(entryNames(*fromFile), entryNames(*store));

    OrvexTest::LogCapture log;
    // Nobody can create a folder under /proc, not even root, so the write fails whatever rights
    // the tests run with.
    EXPECT_FALSE(store->storeActionIndexToFile("/proc/no such folder"));
    EXPECT_TRUE(log.contains("Unable to save action index to file '/proc/no such folder/index.actions"));
}

TEST_F(ActionStore, ShippedFamilyContextsAreCopiedUnlessStored)
{
    fs::path resources = useResources();
    fs::path shipped = resources / "App Data" / "Action Directory";
    fs::create_directories(shipped / "Home");
    auto context = make<KPActionContext>();
    context->setVariables(Dictionary::create({ { "f:greeting", "shipped" } }));
    // Shipped in a folder for the family, but copied without it: below, the file is looked for
    // directly in "Actions". The text file beside the folder must stay behind.
    writeJSON(shipped / "Home" / "home.familyContext", Value(context));
    std::ofstream(shipped / "readme.txt") << "not a context";

    auto store = loadedStore();
    store->installBundledFamilyContexts();
    fs::path actions = fs::path(Paths::documentsFolder().utf8()) / "Actions";
    EXPECT_TRUE(fs::exists(actions / "home.familyContext"));
    EXPECT_FALSE(fs::exists(actions / "readme.txt"));

    // The family's scope finds the shipped values.
    KPFamilyActionContext::reset();
    auto family = KPFamilyActionContext::managedContextForActionFamily("home");
    ASSERT_TRUE(family);
    EXPECT_EQ(family->valueForVariable("f:greeting"), Value("shipped"));
    EXPECT_TRUE(KPFamilyActionContext::isInUserDefaults("home"));
}

TEST_F(ActionStore, SampleActionsInstallBesideTheUsersActions)
{
    fs::path resources = useResources();
    fs::path samples = resources / "App Data" / "Sample Actions";
    // Made to clash with the user's action added below, both in the short identifier "mine" and in
    // slot 0.
    auto sample = makeAction("sample", "mine", 0);
    auto folder = makeFolder("sample folder", 1);
    auto inside = makeAction("sample inside", {}, 0);
    auto folderEntry = KPActionEntry::entryWithAction(folder, Array::create(), nullptr);
    folderEntry->addActionEntry(KPActionEntry::entryWithAction(inside, nullptr, nullptr));
    writeJSON(samples / "Actions" / "index.actions",
        Array::create({ KPActionEntry::entryWithAction(sample, nullptr, nullptr), folderEntry }));
    for (const auto& object : std::vector<RefPtr<KPActionBase>> { sample, folder, inside })
        writeJSON(samples / "Actions" / (object->uid().utf8() + ".action"), Value(object));
    fs::create_directories(samples / "Icons");
    std::ofstream(samples / "Icons" / "sample-icon.png") << "png";

    auto store = loadedStore();
    auto users = makeAction("user's own", "mine", 0);
    store->addAction(users, nullptr);

    store->installSampleActions();
    EXPECT_EQ(
        entryNames(*store), (std::vector<std::string> { "user's own", "sample", "sample folder", "sample inside" }));
    // The user's action keeps slot and identifier, and the sample gives way on both: it becomes
    // "mine1" and moves to another slot. Its uid stays as shipped, which is why it can be looked
    // up by it here.
    EXPECT_EQ(store->actionBySlot(0, nullptr), users);
    EXPECT_EQ(store->actionByShortUID("mine"), users);
    EXPECT_EQ(store->actionByUID(sample->uid())->shortUID(), "mine1");
    EXPECT_NE(store->actionByUID(sample->uid())->slot(), 0);
    EXPECT_EQ(store->actionFolderForAction(store->actionByUID(inside->uid()).get())->uid(), folder->uid());

    // Installing again adds nothing twice.
    store->installSampleActions();
    // Four are the user's action, the sample, the folder and the action inside it. A second
    // install that did not recognize them would have raised the number.
    EXPECT_EQ(store->allActionEntries(true)->count(), 4u);
    EXPECT_EQ(entryNames(*loadedStore()), entryNames(*store));
}

TEST_F(ActionStore, SystemActionsLoadWithEveryAccessAndNoPrompt)
{
    fs::path resources = useResources();
    auto action = makeAction("system");
    // The file asks for a prompt, so the false below can only come from the loading.
    action->setPromptToLaunch(true);
    writeJSON(resources / "App Data" / "System Actions" / "system.action", Value(action));

    auto store = loadedStore();
    auto loaded = store->loadSystemAction("system.action");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "system");
    EXPECT_FALSE(loaded->promptToLaunch());
    EXPECT_EQ(loaded->accessGranted()->count(), KPAction::accessAll()->count());
    // Loading alone does not register the action; that takes registerSystemAction.
    EXPECT_FALSE(store->isSystemAction(loaded.get()));
    // The path leads back to the very file that was loaded above, so it is refused for containing
    // a folder part and not because nothing is there.
    EXPECT_FALSE(store->loadSystemAction("../System Actions/system.action"));
}

} // namespace
