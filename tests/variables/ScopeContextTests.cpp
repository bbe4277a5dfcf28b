/*
 * Checks the nested scopes that hold variables: the run, the action's local context, its family
 * and the system. The prefixes "a:", "f:" and "s:" send a name to the outer three, and a plain
 * name stays in the run; reads and writes through a run pass along the parent chain. The family
 * and system scopes are cached in the process and written to the user defaults by performEnded, so
 * a test calls reset() to read them back as another process would. Further tests cover files, call
 * frames, waiting and use by several threads.
 */
#include "ContextTestSupport.h"
#include "defaults/UserDefaults.h"
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPRuntimeActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPJSONSerializer.h"
#include "runtime/ClassBuilder.h"
#include "runtime/Data.h"
#include "runtime/Set.h"
#include "utilities/KPValueHolder.h"
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace Orvex;
using ContextTest::list;
using ContextTest::map;

namespace {

// The least of an action that the scopes read: its uid, family, local context and workflows.
class ScopeTestAction final : public Object, public KPSerializable {
    ORVEX_OBJECT(ScopeTestAction, Object)
public:
    String uid() const { return m_uid; }
    void setUid(String uid) { m_uid = std::move(uid); }
    String family() const { return m_family; }
    void setFamily(String family) { m_family = std::move(family); }
    RefPtr<KPActionContext> actionContext() const { return m_actionContext; }
    void setActionContext(RefPtr<KPActionContext> context) { m_actionContext = std::move(context); }
    RefPtr<Array> workflows() const { return m_workflows; }
    void setWorkflows(RefPtr<Array> workflows) { m_workflows = std::move(workflows); }

    // The record carries the action's context, serialized, but not its workflows. A parked run
    // therefore contains a copy of the local scope as it was when stored.
    RefPtr<Dictionary> store(const Value& context) const override
    {
        KPSerializer serializer;
        auto record = Dictionary::create();
        record->set("$class$", className());
        record->set("uid", m_uid);
        record->set("family", m_family);
        record->set("actionContext", serializer.serialize(m_actionContext, context));
        return record;
    }
    // Gives an empty action; no field is carried over.
    RefPtr<Object> clone() const override { return make<ScopeTestAction>(); }

private:
    String m_uid;
    String m_family;
    RefPtr<KPActionContext> m_actionContext;
    RefPtr<Array> m_workflows;
};

// Created at first use and shared by all tests in the process, so the fixture empties it before
// and after each one. It holds references that keep the actions alive.
std::map<String, RefPtr<ScopeTestAction>>& actionStore()
{
    static std::map<String, RefPtr<ScopeTestAction>> actions;
    return actions;
}

// An unknown uid gives null.
RefPtr<Object> lookUpAction(const String& uid)
{
    auto found = actionStore().find(uid);
    return found == actionStore().end() ? nullptr : RefPtr<Object>(found->second);
}

// Files of the data-cache folder that a test holder claims.
class AssetHolder final : public KPValueHolder {
    ORVEX_OBJECT(AssetHolder, KPValueHolder)
public:
    // The slash makes the whole file name count. Without it the holder of "used.dat" would also
    // claim "unused.dat", which ends in the same letters.
    bool usesAsset(const String& path) const override { return path.endsWith("/" + valueIDText()); }
};

class ScopeContexts : public ContextTest::DataRootTest {
protected:
    // The lookup is process-wide state and is set anew for each test. The store is cleared first
    // so that no action of an earlier test can be found.
    void SetUp() override
    {
        DataRootTest::SetUp();
        actionStore().clear();
        KPFamilyActionContext::setActionLookup(&lookUpAction);
    }
    void TearDown() override
    {
        actionStore().clear();
        DataRootTest::TearDown();
    }

    // The local context is given only the uid, and the action enters the store after that, so its
    // family has to be looked up later, when it is needed. Adding the same uid again replaces the
    // stored action, while a test that still holds the old one keeps it alive.
    RefPtr<ScopeTestAction> addAction(const String& uid, const String& family)
    {
        auto action = make<ScopeTestAction>();
        action->setUid(uid);
        action->setFamily(family);
        action->setActionContext(KPLocalActionContext::initWithActionUID(uid));
        actionStore()[uid] = action;
        return action;
    }

    static String documents(const char* relative) { return Paths::join(Paths::documentsFolder(), relative); }
};

// These have to be in UUID form: a local context whose uid is not a UUID has no data-cache folder.
constexpr const char* uidA = "6F9619FF-8B86-4011-B42D-00C04FC964FF";
constexpr const char* uidB = "7E57D004-2B97-4E7A-B45F-5387367791CD";
constexpr const char* uidC = "C9A646D3-9C61-4CB7-BFCD-EE2522C8F633";

} // namespace

// The names registered here make the fields reachable by key, as in valueForKey("uid"). The
// conformance marks the class as one that can be stored.
ORVEX_DEFINE_CLASS(ScopeTestAction, b.property<&ScopeTestAction::uid, &ScopeTestAction::setUid>("uid");
                   b.property<&ScopeTestAction::family, &ScopeTestAction::setFamily>("family");
                   b.property<&ScopeTestAction::actionContext, &ScopeTestAction::setActionContext>("actionContext");
                   b.property<&ScopeTestAction::workflows, &ScopeTestAction::setWorkflows>("workflows");
                   b.conforms(KPSerializableProtocols::serializable))
ORVEX_DEFINE_CLASS(AssetHolder, b.conforms(KPSerializableProtocols::serializable))

TEST_F(ScopeContexts, ChainOfAnActionAndWhereNamesAreStored)
{
    auto action = addAction(uidA, "tools");
    auto local = action->actionContext();
    auto run = KPRuntimeActionContext::initWithAction(action);
    // The parent is the action's own context, not a copy, so what a run sets under "a:" is seen at
    // once by the action and its other runs.
    EXPECT_EQ(run->parentContext().get(), local.get());
    EXPECT_EQ(run->valueForVariable("$actionUID"), Value(uidA));
    EXPECT_EQ(run->valueForVariable("a:actionUID"), Value(uidA));
    auto family = local->parentContext();
    ASSERT_TRUE(family);
    EXPECT_EQ(family->parentContext().get(), KPSystemActionContext::instance().get());

    // Each write goes through the run but lands in the store its prefix names, and the stored key
    // keeps the prefix: the local context holds "a:l", not "l".
    run->setValueForVariable("r", 1);
    run->setValueForVariable("a:l", 2);
    run->setValueForVariable("f:f", 3);
    run->setValueForVariable("s:s", 4);
    EXPECT_TRUE(run->variables()->contains("r"));
    EXPECT_TRUE(local->variables()->contains("a:l"));
    EXPECT_TRUE(family->variables()->contains("f:f"));
    EXPECT_TRUE(KPSystemActionContext::instance()->variables()->contains("s:s"));
    // "$(a__l)" is another spelling of "$(a:l)", with two underscores for the colon. The parts
    // give 1, 2, 3, 4 and again 2, hence "12342".
    EXPECT_EQ(run->expandMacro("$(r)$(a:l)$(f:f)$(s:s)$(a__l)"), "12342");
    auto changed = run->changedVariables();
    ASSERT_TRUE(changed);
    // Changes are gathered from all four scopes, one name in each.
    EXPECT_EQ(changed->count(), 4u);
    EXPECT_TRUE(changed->contains("a:l"));
    auto* typedLocal = Value(local).as<KPLocalActionContext>();
    ASSERT_TRUE(typedLocal);
    // A prefix is added only to a name that has none, so "s:x" is not turned into a local name.
    EXPECT_EQ(typedLocal->applyPrefixForVariable("x"), "a:x");
    EXPECT_EQ(typedLocal->applyPrefixForVariable("s:x"), "s:x");
}

TEST_F(ScopeContexts, FamiliesShareTheirScopeThroughTheSuite)
{
    auto first = addAction(uidA, "tools");
    auto second = addAction(uidB, "tools");
    auto other = addAction(uidC, "games");
    first->actionContext()->setValueForVariable("f:count", 7);
    EXPECT_EQ(second->actionContext()->valueForVariable("f:count"), Value(7));
    EXPECT_TRUE(other->actionContext()->valueForVariable("f:count").isNil());

    // The value was set on the local context, not through this run, yet ending the run saves the
    // family. "games" was only read and no run of it ended, so it is not saved.
    KPRuntimeActionContext::initWithAction(first)->performEnded();
    EXPECT_TRUE(KPFamilyActionContext::isInUserDefaults("tools"));
    EXPECT_FALSE(KPFamilyActionContext::isInUserDefaults("games"));
    // The key is a fixed text followed directly by the family name.
    auto data = KPActionContext::userDefaults()->dataForKey("$familyActionContexttools");
    ASSERT_TRUE(data);
    auto stored = KPJSONSerializer().deSerializeFromNSData(data.get()).asRef<KPActionContext>();
    ASSERT_TRUE(stored);
    // A family is stored as a plain KPActionContext, unlike the system scope, whose record names
    // its own class. Code that reads the record must expect the base class.
    EXPECT_TRUE(stored->isMemberOf(KPActionContext::staticClass()));
    EXPECT_EQ(stored->valueForVariable("f:count"), Value(7));
    auto families = KPFamilyActionContext::listFamilyContextsInUserDefauls();
    EXPECT_EQ(families->count(), 1u);
    EXPECT_EQ(families->at(0), Value("tools"));

    // Another process sees it once its cache is reset.
    KPFamilyActionContext::reset();
    // This replaces the "games" action stored under uidC. After the reset the value can only come
    // from the user defaults.
    EXPECT_EQ(addAction(uidC, "tools")->actionContext()->valueForVariable("f:count"), Value(7));
}

TEST_F(ScopeContexts, AFamilyWithoutANameLivesInMemoryOnly)
{
    // An empty family name still gives a working "f:" scope, but there is no name to save it
    // under, so ending the run writes nothing.
    auto action = addAction(uidA, "");
    auto local = action->actionContext();
    local->setValueForVariable("f:temp", "kept");
    EXPECT_EQ(local->valueForVariable("f:temp"), Value("kept"));
    KPRuntimeActionContext::initWithAction(action)->performEnded();
    EXPECT_EQ(KPFamilyActionContext::listFamilyContextsInUserDefauls()->count(), 0u);
    // A local context not yet bound to an action behaves the same.
    auto unbound = make<KPLocalActionContext>();
    unbound->setValueForVariable("f:x", 1);
    EXPECT_EQ(unbound->valueForVariable("f:x"), Value(1));
}

TEST_F(ScopeContexts, LegacyFamilyFilesAreMigrated)
{
    auto legacy = make<KPActionContext>();
    // The name goes straight into this context's own variables, prefix included, because the file
    // is later read as the family's store.
    ContextTest::DirectStore(*legacy).set("f:old", "value");
    String path = KPFamilyActionContext::familyContextFile("tools");
    ASSERT_FALSE(path.isNull());
    EXPECT_TRUE(path.endsWith("/Actions/tools.familyContext"));
    legacy->storeToFile(path);
    // The extension is matched without regard to case, unlike that of parked runs, where
    // "x.runtimecontext" is refused.
    EXPECT_TRUE(KPFamilyActionContext::isFamilyContextFile("X.FAMILYCONTEXT"));

    // Migration moves the data: the file is gone afterwards and the user defaults hold the family.
    KPFamilyActionContext::loadFamilyContextsFromFolder();
    EXPECT_FALSE(FileSystem::fileExists(path));
    EXPECT_TRUE(KPFamilyActionContext::isInUserDefaults("tools"));
    EXPECT_EQ(addAction(uidA, "tools")->actionContext()->valueForVariable("f:old"), Value("value"));

    // Family names come from stored actions and never lead out of the folder.
    EXPECT_TRUE(KPFamilyActionContext::familyContextFile("../../etc").isNull());
    EXPECT_TRUE(KPFamilyActionContext::familyContextFile("a/b").isNull());
    EXPECT_TRUE(KPFamilyActionContext::familyContextFile("").isNull());
}

TEST_F(ScopeContexts, SystemScopeIsSavedAndSeenAfterReset)
{
    auto system = KPSystemActionContext::instance();
    EXPECT_EQ(system.get(), KPSystemActionContext::instance().get());
    system->setValueForVariable("s:shared", "v");
    // The suffix ".@timestamp" reads the time kept with a variable instead of its value. That time
    // is stored too, as the check after the reset shows.
    EXPECT_TRUE(system->valueForVariable("s:shared.@timestamp").longLongValue() > 0);
    system->performEnded();
    auto data = KPActionContext::userDefaults()->dataForKey("$systemActionContext");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->asStringView().find("\"$class$\":\"KPSystemActionContext\"") != std::string_view::npos);

    KPSystemActionContext::reset();
    auto fresh = KPSystemActionContext::instance();
    // The old instance is still held by system, so its address cannot be reused and the comparison
    // does prove a new object.
    EXPECT_NE(fresh.get(), system.get());
    EXPECT_EQ(fresh->valueForVariable("s:shared"), Value("v"));
    EXPECT_GT(fresh->timestampForVariable("s:shared"), 0);

    // The backup's copy.
    String folder = documents("Backup");
    // The first argument is a folder; the file name "system.context" is added to it.
    fresh->storeToFile(folder, true);
    EXPECT_TRUE(FileSystem::fileExists(Paths::join(folder, "system.context")));

    // Reserved names: keychain and snippet names read nothing and keep nothing.
    fresh->setValueForVariable("s:sec:token", "secret");
    fresh->setValueForVariable("s:te:sig", "x");
    EXPECT_TRUE(fresh->valueForVariable("s:sec:token").isNil());
    EXPECT_FALSE(fresh->variables()->contains("s:sec:token"));
    EXPECT_EQ(KPSystemActionContext::keychainVariableName("s:sec:token"), "token");
    EXPECT_EQ(KPSystemActionContext::textExpanderVariableName("s:te:sig"), "sig");
    EXPECT_TRUE(KPSystemActionContext::textExpanderVariableName("s:x").isNull());
}

TEST_F(ScopeContexts, InspectWatchLists)
{
    auto system = KPSystemActionContext::instance();
    EXPECT_EQ(KPSystemActionContext::inspectWatchKeyForActionUID("A", "W"), "A.W");
    // Adding "x" twice keeps one entry, so together with "y" the list has two. Lists are kept per
    // action and workflow, which is why "y" is not found under "V".
    system->addToInspectWatches("x", "A", "W");
    system->addToInspectWatches("x", "A", "W");
    system->addToInspectWatches("y", "A", "W");
    EXPECT_EQ(system->listInspectWatchesForActionUID("A", "W")->count(), 2u);
    EXPECT_TRUE(system->inInspectWatches("y", "A", "W"));
    EXPECT_FALSE(system->inInspectWatches("y", "A", "V"));
    system->removeFromInspectWatches("x", "A", "W");
    EXPECT_FALSE(system->inInspectWatches("x", "A", "W"));
    // The list is internal: not offered to users.
    auto listed = system->listVariables();
    EXPECT_FALSE(listed->contains("s:$inspectWatches"));
}

TEST_F(ScopeContexts, EnabledWorkflowNamesInsideARunOnly)
{
    auto action = addAction(uidA, "");
    // "Three" has no "disabled" entry and counts as enabled, so the names are "One" and "Three".
    action->setWorkflows(list({ map({ { "displayName", "One" }, { "disabled", false } }),
        map({ { "displayName", "Two" }, { "disabled", true } }), map({ { "displayName", "Three" } }) }));
    auto run = KPRuntimeActionContext::initWithAction(action);
    auto names = run->valueForVariable("a:enabledWorkflowNames").asRef<Array>();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->count(), 2u);
    EXPECT_EQ(names->at(1), Value("Three"));
    // The local context offers the name in its list but has no value for it; the value exists only
    // when read through a run.
    EXPECT_TRUE(action->actionContext()->valueForVariable("a:enabledWorkflowNames").isNil());
    EXPECT_TRUE(action->actionContext()->listVariables()->contains("a:enabledWorkflowNames"));
}

TEST_F(ScopeContexts, DataCacheAssets)
{
    auto local = KPLocalActionContext::initWithActionUID(uidA);
    String folder = local->dataCacheFolder();
    ASSERT_TRUE(folder.endsWith(String("/Data Cache/") + uidA));
    FileSystem::createDirectory(Paths::join(folder, "nested"));
    FileSystem::writeAtomically(Paths::join(folder, "used.dat"), std::string_view("u"));
    FileSystem::writeAtomically(Paths::join(folder, "unused.dat"), std::string_view("x"));
    // A file in a subfolder, to show that the clean-up goes down into folders.
    FileSystem::writeAtomically(Paths::join(folder, "nested/deep.dat"), std::string_view("x"));
    auto holder = make<AssetHolder>();
    holder->setValueID("used.dat");
    // The holder sits inside a list, so the search for used files has to look into containers, not
    // only at the variables themselves.
    local->setValueForVariable("a:files", list({ holder }));

    local->removeUnusedAssets();
    EXPECT_TRUE(FileSystem::fileExists(Paths::join(folder, "used.dat")));
    EXPECT_FALSE(FileSystem::fileExists(Paths::join(folder, "unused.dat")));
    EXPECT_FALSE(FileSystem::fileExists(Paths::join(folder, "nested/deep.dat")));

    // Removes the folder itself, not just the files in it.
    local->removeAllAssets();
    EXPECT_FALSE(FileSystem::fileExists(folder));

    // A uid from a stored record that is no UUID names no folder, so nothing outside is touched.
    String victim = documents("Data Cache/victim");
    FileSystem::createDirectory(victim);
    // Joined to the Data Cache folder, this uid would lead back to the victim folder just created,
    // and ".." to the folder above. The folder name has to come out as null, and removing the
    // assets must then do nothing.
    auto hostile = KPLocalActionContext::initWithActionUID("victim/../victim");
    EXPECT_TRUE(hostile->dataCacheFolder().isNull());
    hostile->removeAllAssets();
    auto dotted = KPLocalActionContext::initWithActionUID("..");
    dotted->removeAllAssets();
    EXPECT_TRUE(FileSystem::fileExists(victim));
}

TEST_F(ScopeContexts, WorkflowCallFrames)
{
    auto run = make<KPRuntimeActionContext>();
    run->setValueForVariable("x", 1);
    // The display name is expanded with the caller's variables, so x = 1 gives "Call 1".
    ASSERT_TRUE(run->push("W", "Call $(x)"));
    EXPECT_EQ(run->valueForVariable("$workflowDisplayName"), Value("Call 1"));
    run->setValueForVariable("x", 5);
    run->setValueForVariable("y", 2);
    // Leaving the call puts the caller's variables back as a whole: x returns from 5 to 1, and y,
    // first set inside the call, disappears.
    run->pop();
    EXPECT_EQ(run->valueForVariable("x"), Value(1));
    EXPECT_TRUE(run->valueForVariable("y").isNil());
    EXPECT_TRUE(run->valueForVariable("$workflowUID").isNil());
    // One pop more than there were pushes changes nothing.
    run->pop();
    EXPECT_EQ(run->valueForVariable("x"), Value(1));

    // A frame holds the caller's variables, so the first call of W saves none with W's uid: the cap of
    // five frames of W is reached at the sixth call, and the seventh is refused.
    for (int depth = 0; depth < 6; ++depth)
        ASSERT_TRUE(run->push("W", "W"));
    EXPECT_FALSE(run->push("W", "W"));
    // The cap is counted per workflow, so another one may still be called. The refused push left
    // no frame: six of W and one of V make seven.
    EXPECT_TRUE(run->push("V", "V"));
    EXPECT_EQ(run->callStack()->count(), 7u);

    run->registerLinkedWorkflow("L", 7);
    EXPECT_EQ(run->linkedWorkflowIndex("L"), 7u);
    // An unknown uid gives 0, not an error.
    EXPECT_EQ(run->linkedWorkflowIndex("none"), 0u);
}

TEST_F(ScopeContexts, ErrorsWaitsAndResults)
{
    auto run = make<KPRuntimeActionContext>();
    OrvexTest::LogCapture log;
    // An empty message is ignored and does not even create the "$errors" list.
    run->logError("");
    EXPECT_TRUE(run->valueForVariable("$errors").isNil());
    run->logError("first %@ %d");
    run->logError("second");
    auto errors = run->valueForVariable("$errors").asRef<Array>();
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->count(), 2u);
    // Written as plain text, never used as a format.
    EXPECT_TRUE(log.contains("first %@ %d"));

    auto wait = [&run] { run->wait(); };
    auto resume = [&run] { run->resume(); };
    // A resume that comes before the wait is remembered, so the first wait returns. It lets
    // through one wait only: the second must still be blocked after 50 milliseconds.
    run->resume();
    EXPECT_TRUE(OrvexTest::returnsWithin(wait, resume));
    EXPECT_FALSE(OrvexTest::returnsWithin(wait, resume, std::chrono::milliseconds(50)));
    // The thread may run before or after the wait begins. Both orders work because an early resume
    // is kept.
    std::thread screen(resume);
    EXPECT_TRUE(OrvexTest::returnsWithin(wait, resume));
    screen.join();

    // The type may be stored as text and is read as a number: "4" gives 4.
    run->setValueForVariable("$actionPerformType", "4");
    EXPECT_EQ(run->actionPerformType(), 4);
    run->setTaskResult(KPTaskResult::Suspended);
    EXPECT_EQ(run->taskResult(), KPTaskResult::Suspended);
}

TEST_F(ScopeContexts, ParkedRuns)
{
    auto action = addAction(uidA, "");
    // This value goes into the parked file with the action's record. It is changed later to show
    // which copy a resumed run uses.
    action->actionContext()->setValueForVariable("a:seen", "before");
    auto run = KPRuntimeActionContext::initWithAction(action);
    run->setValueForVariable("answer", 42);
    String uid = run->valueForVariable("$uid").string();
    run->storeToFile();
    String path = KPRuntimeActionContext::runtimeContextFile(uid);
    EXPECT_EQ(path, documents("Actions") + "/" + uid + ".runtimeContext");
    EXPECT_TRUE(KPRuntimeActionContext::isRuntimeContextFile(path));
    EXPECT_FALSE(KPRuntimeActionContext::isRuntimeContextFile("x.runtimecontext"));
    auto data = FileSystem::readFile(path);
    ASSERT_TRUE(data);
    // With true as second argument the record comes back as a plain dictionary, so its keys can be
    // checked without building a context.
    auto record = KPJSONSerializer().deSerializeFromNSData(data.get(), true).asRef<Dictionary>();
    ASSERT_TRUE(record);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *record)
        keys.push_back(key.string().utf8());
    // Compared as a list, so the order counts as well: the class name comes first. An additional
    // key in the file would fail here.
    EXPECT_EQ(keys, (std::vector<std::string> { "$class$", "variables", "action" }));

    // The stored action's local scope changed since: the resumed run sees the current values.
    action->actionContext()->setValueForVariable("a:seen", "after");
    // The run's own variables and its uid come from the file, while the action's local scope is
    // the one in use now. The copy with "before" must not win.
    auto resumed = KPRuntimeActionContext::loadFromFile(uid);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->valueForVariable("answer"), Value(42));
    EXPECT_EQ(resumed->valueForVariable("$uid"), Value(uid));
    EXPECT_EQ(resumed->valueForVariable("a:seen"), Value("after"));
    ASSERT_TRUE(resumed->action());
    EXPECT_EQ(Value(resumed->action()).valueForKey("uid"), Value(uidA));

    KPRuntimeActionContext::deleteFile(uid);
    EXPECT_FALSE(FileSystem::fileExists(path));
    // Loading a run that has no file gives null instead of raising.
    EXPECT_FALSE(KPRuntimeActionContext::loadFromFile(uid));
}

TEST_F(ScopeContexts, RunUIDsThatAreNoUUIDsNameNoFiles)
{
    auto run = make<KPRuntimeActionContext>();
    EXPECT_FALSE(run->temporaryFolder().isNull());
    EXPECT_TRUE(run->temporaryFileWithExtension("txt").endsWith(".txt"));
    // An extension that contains path parts gives no file name at all.
    EXPECT_TRUE(run->temporaryFileWithExtension("../x").isNull());

    // "$uid" can be set like other variables, and file names are built from it. From here on each
    // path must be null, and storing only writes a log line.
    run->setValueForVariable("$uid", "../../escape");
    EXPECT_TRUE(run->temporaryFolder().isNull());
    EXPECT_TRUE(KPRuntimeActionContext::runtimeContextFile("../../escape").isNull());
    OrvexTest::LogCapture log;
    run->storeToFile();
    EXPECT_TRUE(log.contains("Unable to save runtime context to file '"));
    EXPECT_FALSE(FileSystem::fileExists(Paths::join(Paths::documentsFolder(), "../escape.runtimeContext")));
    // With ".." as uid the deletion must leave the documents folder in place.
    KPRuntimeActionContext::deleteFile("..");
    EXPECT_TRUE(FileSystem::fileExists(Paths::documentsFolder()));
}

TEST_F(ScopeContexts, SharedScopesUnderConcurrentRunsAndEditors)
{
    auto action = addAction(uidA, "tools");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread has a run of
        // its own, while the local, family and system scopes are shared by all four.
        threads.emplace_back([action, t] {
            auto run = KPRuntimeActionContext::initWithAction(action);
            for (int i = 0; i < 500; ++i) {
                String name = String("s:n") + String::number(int64_t(t));
                run->setValueForVariable(name, i);
                run->setValueForVariable("f:shared", i);
                run->setValueForVariable("a:list", list({ i }));
                // Another thread may replace the list between the two writes. No value of "a:list"
                // is checked at the end, only that such overlaps do no harm.
                run->setValueForVariable("a:list[0]", i + 1);
                run->valueForVariable("f:shared");
                run->expandMacro("$(s:n0) $(f:shared)");
                action->actionContext()->listVariables();
                // Serializes the system scope while other threads write to it.
                KPSystemActionContext::instance()->store({});
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto system = KPSystemActionContext::instance();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(system->valueForVariable(String("s:n") + String::number(int64_t(t))), Value(499));
    // Whichever thread writes last, its last value is 499, so the result does not depend on the
    // order. The "s:n" names have one writer each.
    EXPECT_EQ(action->actionContext()->valueForVariable("f:shared"), Value(499));
}

// Reads through outer scopes skip a store whose summary lacks the name: a name set there before the
// reader heard of it is found, and names that stay are found while others come and go around them.
TEST_F(ScopeContexts, OuterScopesShowEveryNameSetBeforeTheRead)
{
    auto action = addAction(uidA, "tools");
    auto writer = KPRuntimeActionContext::initWithAction(action);
    // "q:" is used only to read a name that is not set, as a prefix other than the three scope
    // prefixes.
    const char* prefixes[] = { "a:", "f:", "s:", "q:" };
    for (int k = 0; k < 8; ++k) {
        for (const char* prefix : { "a:", "f:", "s:" })
            writer->setValueForVariable(String(prefix) + "keep" + String::number(int64_t(k)), k);
    }
    constexpr int64_t rounds = 600;
    // -1 means that no round is complete yet.
    std::atomic<int64_t> published { -1 };
    std::thread writing([&] {
        for (int64_t i = 0; i < rounds; ++i) {
            for (const char* prefix : { "a:", "f:", "s:" }) {
                writer->setValueForVariable(String(prefix) + "n" + String::number(i), i);
                // Names that are set and removed again, so that the stores drop them and index anew.
                writer->setValueForVariable(String(prefix) + "gone" + String::number(i), i);
                // Setting an empty Value removes the name.
                writer->setValueForVariable(String(prefix) + "gone" + String::number(i), Value());
            }
            // Stored only after all three scopes have the names of round i. The release pairs with
            // the reader's acquire, so whoever reads i here must also find those names.
            published.store(i, std::memory_order_release);
        }
    });
    auto reader = KPRuntimeActionContext::initWithAction(action);
    int64_t misses = 0;
    for (int64_t seen = -1; seen < rounds - 1;) {
        seen = published.load(std::memory_order_acquire);
        // Reads back the last four finished rounds: for seen = 10 these are n7 to n10. While seen
        // is -1 the loop does not run. The outer loop ends once round 599 has been read and
        // checked.
        for (int64_t i = std::max<int64_t>(0, seen - 3); i <= seen; ++i) {
            for (const char* prefix : { "a:", "f:", "s:" })
                misses += reader->valueForVariable(String(prefix) + "n" + String::number(i)) != Value(i);
        }
        for (int k = 0; k < 8; ++k) {
            for (const char* prefix : { "a:", "f:", "s:" })
                misses += reader->valueForVariable(String(prefix) + "keep" + String::number(int64_t(k))) != Value(k);
        }
        // A name that was not set must read as nil, so a wrong hit counts as a miss too.
        for (const char* prefix : prefixes)
            misses += bool(reader->valueForVariable(String(prefix) + "never"));
    }
    writing.join();
    EXPECT_EQ(misses, 0);
}

TEST_F(ScopeContexts, TwoProcessesWritingTheSystemScopeKeepEachOthersValues)
{
    // Two processes, each with the system scope it loaded from the suite.
    auto first = make<KPSystemActionContext>();
    first->loadFromUserDefaults();
    first->setValueForVariable("s:kept", "old");
    first->setValueForVariable("s:removed", "old");
    first->performEnded();
    auto second = make<KPSystemActionContext>();
    second->loadFromUserDefaults();
    // The second and third copies now both hold "s:kept" and "s:removed" as "old", and neither
    // hears of later changes by the others.
    auto third = make<KPSystemActionContext>();
    third->loadFromUserDefaults();

    first->setValueForVariable("s:fromFirst", 1);
    first->setValueForVariable("s:kept", "new");
    second->setValueForVariable("s:fromSecond", 2);
    // Setting an empty text removes the name, and the removal must reach the stored copy as well.
    second->setValueForVariable("s:removed", "");
    first->performEnded();
    // The second copy still holds "old" for "s:kept" but has not changed it. It may write only its
    // own changes into what is stored, or the "new" just saved by the first would be lost.
    second->performEnded();
    // A process that changed nothing since it last wrote does not bring back its stale values.
    third->setValueForVariable("s:list", list({ 1, 2 }));
    third->setValueForVariable("s:list[1]", 3);
    third->performEnded();
    // Nothing has changed since the call before, so this write must not bring stale values back
    // either.
    third->performEnded();

    KPSystemActionContext::reset();
    auto seen = KPSystemActionContext::instance();
    EXPECT_EQ(seen->valueForVariable("s:fromFirst"), Value(1));
    EXPECT_EQ(seen->valueForVariable("s:fromSecond"), Value(2));
    EXPECT_EQ(seen->valueForVariable("s:kept"), Value("new"));
    EXPECT_TRUE(seen->valueForVariable("s:removed").isNil());
    EXPECT_EQ(seen->valueForVariable("s:list[1]"), Value(3));
    EXPECT_GT(seen->timestampForVariable("s:fromSecond"), 0);
}

TEST_F(ScopeContexts, TwoProcessesWritingOneFamily)
{
    auto first = addAction(uidA, "tools");
    first->actionContext()->setValueForVariable("f:a", 1);
    KPRuntimeActionContext::initWithAction(first)->performEnded();
    // The other process has its own cache of managed contexts.
    KPFamilyActionContext::reset();
    auto second = addAction(uidB, "tools");
    second->actionContext()->setValueForVariable("f:b", 2);
    // Taken before the next reset, because the cache then forgets it. This keeps the second
    // process's copy at hand, with "f:a" still 1.
    auto secondProcessManaged = KPFamilyActionContext::managedContextForActionFamily("tools");
    KPFamilyActionContext::reset();
    first->actionContext()->setValueForVariable("f:a", 10);
    KPRuntimeActionContext::initWithAction(first)->performEnded();
    // The stale copy is written last on purpose. Only its change to "f:b" may go in, so "f:a"
    // stays 10.
    KPFamilyActionContext::storeManagedContextForActionFamily("tools", secondProcessManaged.get());

    KPFamilyActionContext::reset();
    auto reader = addAction(uidC, "tools")->actionContext();
    EXPECT_EQ(reader->valueForVariable("f:a"), Value(10));
    EXPECT_EQ(reader->valueForVariable("f:b"), Value(2));
}

// A change inside a system value made through a run ("s:cfg.key") belongs to the system scope, which
// stores it at the run's end.
TEST_F(ScopeContexts, DottedChangesOfOuterValuesAreStoredAtRunEnd)
{
    auto action = addAction(uidA, "tools");
    auto run = KPRuntimeActionContext::initWithAction(action);
    run->setValueForVariable("s:cfg", map({ { "key", 1 } }));
    run->setValueForVariable("f:cfg", map({ { "key", 1 } }));
    run->performEnded();

    // After the resets the next run starts from stored values, so the dotted writes change maps
    // that were loaded, not the ones built above.
    KPSystemActionContext::reset();
    KPFamilyActionContext::reset();
    auto next = KPRuntimeActionContext::initWithAction(action);
    next->setValueForVariable("s:cfg.key", 2);
    next->setValueForVariable("f:cfg.key", 2);
    // Adds a key the stored map did not have, where the two lines before change an existing one.
    next->setValueForVariable("s:cfg.added", 3);
    next->performEnded();

    KPSystemActionContext::reset();
    KPFamilyActionContext::reset();
    auto seen = KPRuntimeActionContext::initWithAction(action);
    EXPECT_EQ(seen->valueForVariable("s:cfg.key"), Value(2));
    EXPECT_EQ(seen->valueForVariable("s:cfg.added"), Value(3));
    EXPECT_EQ(seen->valueForVariable("f:cfg.key"), Value(2));
}

// A parked run holds every run variable, values typed into prompts among them: its file is the user's
// alone, however it was before.
TEST_F(ScopeContexts, ParkedRunFilesAreTheUsersAlone)
{
    auto run = KPRuntimeActionContext::initWithAction(addAction(uidA, ""));
    run->setValueForVariable("password", "typed in a prompt");
    String uid = run->valueForVariable("$uid").string();
    String path = KPRuntimeActionContext::runtimeContextFile(uid);
    // A file others can read is put in place first. Storing must then tighten the access, not just
    // create new files with the right mode.
    FileSystem::writeAtomically(path, std::string_view("{}"));
    ::chmod(path.utf8().c_str(), 0644);
    run->storeToFile();
    struct stat status { };
    ASSERT_EQ(::stat(path.utf8().c_str(), &status), 0);
    // The mask leaves out the file type bits; 0600 means reading and writing for the owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    auto resumed = KPRuntimeActionContext::loadFromFile(uid);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->valueForVariable("password"), Value("typed in a prompt"));
}

// The run's fields are written by the run thread and read by others (the performer, screens).
TEST_F(ScopeContexts, RunFieldsAcrossThreads)
{
    auto run = make<KPRuntimeActionContext>();
    std::thread runThread([&run] {
        // The run was created on the main thread, so this thread takes it over before its first
        // write.
        run->adoptByCurrentThread();
        for (int i = 0; i < 2000; ++i) {
            run->setTaskResult(static_cast<KPTaskResult>(i % 5));
            run->setFailMessage(String::number(int64_t(i)));
            run->setHibernateAction(i % 2);
            run->setFinishAction(i % 3);
            run->setLaunchingOrvex(i % 2);
            run->setValueForVariable("i", i);
        }
    });
    int64_t seen = 0;
    for (int i = 0; i < 2000; ++i) {
        // The values read depend on timing and have no fixed sum; adding them up only makes use of
        // each result. The firm checks follow after the join.
        seen += resultCode(run->taskResult()) + run->failMessage().length() + run->hibernateAction() + run->finishAction()
            + run->launchingOrvex();
        run->action();
        run->mutedBreakpoints();
    }
    runThread.join();
    EXPECT_GE(seen, 0);
    // The last round is i = 1999, and 1999 % 5 is 4, so the final result and message are known
    // once the thread has ended.
    EXPECT_EQ(resultCode(run->taskResult()), 1999 % 5);
    EXPECT_EQ(run->failMessage(), "1999");
}
