/*
 * Moves actions, tasks and workflows out of an action store and back in, by pasteboard, file and
 * link, and checks what survives each way. The fixture gives every test a data root of its own and
 * builds actions loaded with what must not travel: a secret variable, granted access and a silent
 * start. Leaving the store through a copy or a share file drops the variables; coming in resets
 * the grants, the launch question and the initialised state. Identity is settled last: a pasted
 * action keeps its uid until it is added to a store that already has it.
 */
#include "engine/KPFamilyActionContext.h"
#include "engine/KPLocalActionContext.h"
#include "engine/KPSystemActionContext.h"
#include "engine/KPTask.h"
#include "engine/KPTasks.h"
#include "fs/FileSystem.h"
#include "fs/Paths.h"
#include "model/KPAction.h"
#include "model/KPActionDataSource.h"
#include "model/KPActionEntry.h"
#include "model/KPActionFolder.h"
#include "model/KPActionIcon.h"
#include "model/KPJSONSerializer.h"
#include "net/URL.h"
#include "runtime/Array.h"
#include "runtime/Data.h"
#include "runtime/Dictionary.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "types/TypeIdentifiers.h"
#include "ui/Pasteboard.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace Orvex;
namespace fs = std::filesystem;

namespace {

// Has the 36-character hyphenated shape that an import accepts. Uids of another shape are replaced
// on the way in, so tests that expect a uid to be kept need one like this.
constexpr const char* originalUID = "6F9619FF-8B86-4011-B42D-00CF4FC964FF";

class Sharing : public testing::Test {
protected:
    // The order matters: the environment has to name this test's root before the shared contexts
    // are reset and before the store loads. Otherwise they would work on another root's data.
    void SetUp() override
    {
        m_environment.set("ORVEX_HOME", m_root.path().c_str());
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
        m_store = make<KPActionDataSource>();
        m_store->load();
    }
    // Runs before the members are destroyed, so the store is released and the contexts are reset
    // while the root folder and the environment setting are still in place.
    void TearDown() override
    {
        m_store = nullptr;
        KPFamilyActionContext::reset();
        KPSystemActionContext::reset();
    }

    // An action as a user keeps it: a private variable, granted access, initialised, no question before
    // it runs, in a family, with a task in its main workflow.
    static RefPtr<KPAction> makeAction(const String& uid, const String& name, const String& shortUID)
    {
        auto action = KPAction::actionWithUid(uid, name, nullptr, 0);
        // May be given a null text; links and share file names then have to fall back on something
        // else.
        action->setShortUID(shortUID);
        // The marker for leaks: tests search exported text for "secret-token" and ask the context
        // for a:token.
        action->actionContext()->setValueForVariable("a:token", "secret-token");
        // Access, initialised and the launch question are set to the opposite of what
        // expectImportResets() looks for, so a reset that did not happen is noticed.
        action->setAccessGranted(Array::create({ Value(int64_t(5)), Value("account-1") }));
        action->setInitialized(true);
        action->setPromptToLaunch(false);
        action->setFamily("Home");
        auto task = make<KPTask>();
        task->setTitle("First step");
        action->runtimeTasks()->addTask(task);
        action->calculateDecorationAppUIDs();
        // As the store keeps it: read back from its record.
        KPJSONSerializer serializer;
        // The action returned is this copy, not the object built above, so tests compare against
        // an action that has already been through the serializer once.
        auto stored = serializer.deSerialize(serializer.serialize(action, {})).asRef<KPAction>();
        stored->actionDidLoad();
        return stored;
    }

    // Turns an object into its record, so that two actions can be compared field by field.
    static RefPtr<Dictionary> recordOf(const Value& object)
    {
        return KPJSONSerializer().serialize(object, {}).asRef<Dictionary>();
    }

    // The true argument keeps the result as plain records, so a test sees the fields as they were
    // written and not an action rebuilt from them.
    static RefPtr<Dictionary> recordOfJSON(const RefPtr<Data>& data)
    {
        return KPJSONSerializer().deSerializeFromNSData(data.get(), true).asRef<Dictionary>();
    }

    // Missing data gives an empty text, in which no search finds anything. A test that wants a
    // word to be absent must therefore also check that the data is there.
    static std::string textOf(const RefPtr<Data>& data) { return data ? std::string(data->asStringView()) : ""; }

    // What an import resets, checked on one action.
    static void expectImportResets(const KPAction& action)
    {
        // A missing list and an empty one both count as no access granted.
        EXPECT_FALSE(action.accessGranted() && action.accessGranted()->count());
        EXPECT_TRUE(action.promptToLaunch());
        EXPECT_FALSE(action.initialized());
    }

    static bool holdsToken(const KPAction& action)
    {
        // An action without any context counts as not holding the token, the same as one whose
        // variable is nil.
        auto context = action.actionContext();
        return context && !context->valueForVariable("a:token").isNil();
    }

    String temporaryFolder() const { return KPActionDataSource::temporaryFolder(); }

    // Declared first and so destroyed last: the store and the environment setting go before the
    // folder they refer to.
    OrvexTest::TemporaryDirectory m_root;
    OrvexTest::ScopedEnvironment m_environment;
    RefPtr<KPActionDataSource> m_store;
};

RefPtr<KPAction> asAction(const RefPtr<KPActionBase>& object)
{
    // Gives null for a null object and for one that is no action, such as a folder, so callers
    // assert on the result before using it.
    return dynamic_cast<KPAction*>(object.get());
}

RefPtr<Pasteboard> general()
{
    return Pasteboard::generalPasteboard();
}

} // namespace

// A copied action leaves two items: its compact record under the action type, the same record
// pretty-printed as plain text. Neither carries the action's own variables.
TEST_F(Sharing, CopiedActionLeavesTwoItemsWithoutItsVariables)
{
    auto action = makeAction(originalUID, "Tool", "Tool");
    // The action was never added to the store; copying works from the object alone.
    m_store->copyAction(action);

    auto items = general()->items();
    ASSERT_EQ(items.size(), 2u);
    // The first item offers nothing but the action type, so a reader of plain text has to take the
    // second.
    ASSERT_EQ(items[0]->count(), 1u);
    auto compact = items[0]->get("com.61lanterns.orvex.Action").asRef<Data>();
    auto pretty = items[1]->get(kUTTypeUTF8PlainText).asRef<Data>();
    ASSERT_TRUE(compact && pretty);
    // A line break is what tells the two forms apart. The comparison of the parsed records below
    // shows that they differ in layout only.
    EXPECT_EQ(textOf(compact).find('\n'), std::string::npos);
    EXPECT_NE(textOf(pretty).find('\n'), std::string::npos);
    EXPECT_TRUE(recordOfJSON(compact)->isEqual(*recordOfJSON(pretty)));

    EXPECT_EQ(textOf(compact).find("secret-token"), std::string::npos);
    EXPECT_EQ(textOf(pretty).find("secret-token"), std::string::npos);
    EXPECT_TRUE(holdsToken(*action)) << "the original keeps its variables";

    // Apart from the context the record is the action's own.
    auto expected = recordOf(action);
    auto copied = recordOfJSON(compact);
    // The key lists must match in full, so a field lost or added by copying is noticed. Access and
    // the initialised state are still the original's here: they are reset on pasting, not on
    // copying.
    EXPECT_EQ(OrvexTest::keysOf(*copied), OrvexTest::keysOf(*expected));
    for (const char* key : { "uid", "shortUID", "name", "family", "runtimeTasks", "accessGranted", "initialized" })
        EXPECT_TRUE(copied->get(key).isEqual(expected->get(key))) << key;

    // What can be pasted depends on the type on the pasteboard, so an action there is offered
    // neither as a task nor as a workflow.
    EXPECT_TRUE(m_store->canPasteAction());
    EXPECT_FALSE(m_store->canPasteTask());
    EXPECT_FALSE(m_store->canPasteWorkflow());

    // Several actions: one item, a list of records, no text.
    m_store->copyActions(*Array::create({ Value(action), Value(makeAction("uid-2", "Other", {})) }));
    // Fetched again because copying replaced the earlier content: one item now where there were
    // two.
    items = general()->items();
    ASSERT_EQ(items.size(), 1u);
    auto list = KPJSONSerializer().deSerializeFromNSData(items[0]->get("com.61lanterns.orvex.Actions").as<Data>());
    ASSERT_TRUE(list.asArray());
    EXPECT_EQ(list.asArray()->count(), 2u);
    EXPECT_EQ(
        textOf(items[0]->get("com.61lanterns.orvex.Actions").asRef<Data>()).find("secret-token"), std::string::npos);
    // A list has a type of its own, and pasting a single action does not accept it.
    EXPECT_FALSE(m_store->canPasteAction());
}

// A pasted action keeps the uid it was copied with, gets a free short identifier and comes back as an
// import; adding it beside its original gives it a new uid and leaves the original untouched.
TEST_F(Sharing, PastedCopyNeverOverwritesItsOriginal)
{
    auto original = makeAction(originalUID, "Tool", "Tool");
    m_store->addAction(original, nullptr);
    // Taken before anything is copied, as the yardstick for the reloaded original at the end.
    auto storedRecord = recordOf(m_store->actionByUID(originalUID));

    m_store->copyAction(original);
    auto pasted = asAction(m_store->pasteAction());
    ASSERT_TRUE(pasted);
    // Pasting alone leaves the uid as it was; a new one is given only when the action is added and
    // the uid turns out to be taken.
    EXPECT_EQ(pasted->uid(), originalUID);
    // Compared in upper case, because an identifier that differs from "Tool" only in case would
    // still find the original, as exporting by "tool" does further down.
    EXPECT_NE(pasted->shortUID().uppercased(), String("TOOL"));
    EXPECT_FALSE(m_store->actionByShortUID(pasted->shortUID()));
    expectImportResets(*pasted);
    EXPECT_FALSE(holdsToken(*pasted));

    // The store already holds originalUID, so this is the step that changes the uid of the pasted
    // object itself.
    m_store->addAction(pasted, nullptr);
    EXPECT_NE(pasted->uid(), originalUID);
    // Its own variables (and data files) go under its own uid, not the original's.
    EXPECT_EQ(pasted->actionContext()->valueForVariable("a:actionUID").string(), pasted->uid());
    EXPECT_EQ(original->actionContext()->valueForVariable("a:actionUID").string(), originalUID);
    EXPECT_EQ(m_store->actionEntries()->count(), 2u);
    // Looking up the new uid returns the very object that was added, not a copy.
    EXPECT_EQ(m_store->actionByUID(pasted->uid()), pasted);

    // The original's record is the one it had, also when read again from the suite.
    auto reloaded = make<KPActionDataSource>();
    // A second data source reads what was saved, so the checks below do not depend on objects the
    // first one holds in memory.
    reloaded->load();
    auto again = asAction(reloaded->actionByUID(originalUID));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->shortUID(), "Tool");
    // Saving keeps the action's variables, unlike copying, which leaves them out.
    EXPECT_TRUE(holdsToken(*again));
    EXPECT_TRUE(recordOf(again)->get("accessGranted").isEqual(storedRecord->get("accessGranted")));
    EXPECT_EQ(reloaded->actionEntries()->count(), 2u);
}

// An import leaves a family that is already in use here, unless the caller keeps it; a family that
// nothing here uses comes along. Grants, the launch question and initialisation are always reset.
TEST_F(Sharing, ImportResetsAndFamilies)
{
    // Puts "Home" in use, which the first two cases depend on.
    auto member = makeAction(originalUID, "Member", {});
    m_store->addAction(member, nullptr);

    // A null expectedFamily stands for no family. "Home" is taken and goes unless it is kept;
    // "Travel" is used by nobody here and stays without being asked for.
    struct Case {
        const char* family;
        bool keepFamily;
        const char* expectedFamily;
    } cases[] = {
        { "Home", false, nullptr },
        { "Home", true, "Home" },
        { "Travel", false, "Travel" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.family + std::string(test.keepFamily ? " kept" : ""));
        // Neither this action nor its pasted copy is added to the store, so no case puts a family
        // in use for the next one.
        auto incoming = makeAction("11111111-2222-4333-8444-555555555555", "Incoming", {});
        incoming->setFamily(test.family);
        m_store->copyAction(incoming);
        auto pasted = asAction(m_store->pasteAction(test.keepFamily));
        ASSERT_TRUE(pasted);
        expectImportResets(*pasted);
        // The null pointer is turned into a null String explicitly, so "no family" is compared as
        // a null text.
        EXPECT_EQ(pasted->family(), test.expectedFamily ? String(test.expectedFamily) : String());
    }

    // A stored family context counts as in use even when no action has the family.
    auto vault = KPFamilyActionContext::managedContextForActionFamily("Vault");
    vault->setValueForVariable("f:key", "value");
    // Stored explicitly under the family's name, which is what the check below relies on: no
    // action here belongs to "Vault".
    KPFamilyActionContext::storeToUserDefaults(*vault, "Vault");
    EXPECT_TRUE(m_store->isFamilyInUse("Vault"));
    EXPECT_FALSE(m_store->isFamilyInUse("Nobody"));

    // So does a member that another process added after this one listed its families.
    EXPECT_FALSE(m_store->isFamilyInUse("Work"));
    // A second data source over the same root plays the part of the other process. It saves the
    // new member without going through m_store.
    auto otherProcess = make<KPActionDataSource>();
    otherProcess->load();
    auto worker = makeAction("11111111-2222-4333-8444-000000000003", "Worker", {});
    worker->setFamily("Work");
    otherProcess->addAction(worker, nullptr);
    EXPECT_TRUE(m_store->isFamilyInUse("Work"));

    // The members of one shared family stay together when that family is new here.
    String file = Paths::join(temporaryFolder(), "pair.actions");
    auto first = makeAction("11111111-2222-4333-8444-000000000001", "One", {});
    auto second = makeAction("11111111-2222-4333-8444-000000000002", "Two", {});
    first->setFamily("Garden");
    second->setFamily("Garden");
    // Both members go into one file. Adding the first puts "Garden" in use, so the second keeps
    // its family only if that is judged for the file as a whole.
    ASSERT_TRUE(m_store->storeActions(*Array::create({ Value(first), Value(second) }), file));
    auto added = m_store->importActionsFromFile(file);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->count(), 2u);
    for (const Value& element : *added) {
        auto* action = element.as<KPAction>();
        ASSERT_TRUE(action);
        EXPECT_EQ(action->family(), "Garden");
        expectImportResets(*action);
        // Importing from a file also adds the actions to the store, whereas pasting only returns
        // them.
        EXPECT_TRUE(m_store->actionByUID(action->uid()));
    }

    // A uid that is not of the system's shape could name a path: it is replaced.
    auto odd = makeAction("../../Documents", "Odd", {});
    m_store->copyAction(odd);
    auto pasted = m_store->pasteAction();
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted->uid(), "../../Documents");
    // 32 hexadecimal digits and four hyphens make 36 characters, the length of a newly made uid.
    EXPECT_EQ(pasted->uid().length(), 36);
}

TEST_F(Sharing, TasksAndWorkflows)
{
    auto task = make<KPTask>();
    task->setTitle("Step");
    m_store->copyTask(task);
    EXPECT_TRUE(m_store->canPasteTask());
    // One task and a list of tasks use different types, so a single copied task is not offered as
    // a list.
    EXPECT_FALSE(m_store->canPasteTasks());
    EXPECT_EQ(general()->items().size(), 1u);
    auto pastedTask = m_store->pasteTask();
    ASSERT_TRUE(pastedTask);
    EXPECT_EQ(pastedTask->title(), "Step");
    // Asking for the wrong kind gives null and leaves it to the caller to check.
    EXPECT_FALSE(m_store->pasteWorkflow());

    auto second = make<KPTask>();
    second->setTitle("Next");
    m_store->copyTasks(*Array::create({ Value(task), Value(second) }));
    EXPECT_TRUE(m_store->canPasteTasks());
    auto pastedTasks = m_store->pasteTasks();
    ASSERT_TRUE(pastedTasks);
    ASSERT_EQ(pastedTasks->count(), 2u);
    EXPECT_EQ(pastedTasks->at(1).as<KPTask>()->title(), "Next");

    auto workflow = KPTasks::tasksWithTaskArray({ task, second });
    workflow->setTasksType(16);
    workflow->setUid("WORKFLOW-UID");
    m_store->copyWorkflow(workflow);
    auto items = general()->items();
    ASSERT_EQ(items.size(), 2u);
    // A workflow's text item is its statement form, where an action's text item is its
    // pretty-printed record.
    EXPECT_EQ(textOf(items[1]->get(kUTTypeUTF8PlainText).asRef<Data>()), workflow->dslStatement().utf8());
    auto pastedWorkflow = m_store->pasteWorkflow();
    ASSERT_TRUE(pastedWorkflow);
    // The pasted workflow gets a uid of its own at once, while a pasted action waits until it is
    // added.
    EXPECT_NE(pastedWorkflow->uid(), "WORKFLOW-UID");
    EXPECT_EQ(pastedWorkflow->tasks()->count(), 2u);

    // Data that is not JSON is logged and gives nothing.
    general()->setItems({ Dictionary::create({ { "com.61lanterns.orvex.Task", Data::create("{not json") } }) });
    OrvexTest::LogCapture log;
    EXPECT_FALSE(m_store->pasteTask());
    EXPECT_TRUE(log.contains("Exception occurred"));
    EXPECT_FALSE(m_store->pasteAction());
}

// Share files: named for people, written into the temporary folder, without the context, the grants
// or a silent start.
TEST_F(Sharing, ShareFiles)
{
    auto tool = makeAction(originalUID, "Tool", "Tool");
    auto unnamed = makeAction("11111111-2222-4333-8444-555555555555", "Morning Routine", {});
    auto slashed = makeAction("11111111-2222-4333-8444-666666666666", "../Up/And Away", {});
    // A null fileName means that the exact name is left open and only the folder is checked.
    struct Case {
        RefPtr<KPAction> action;
        const char* fileName;
    } cases[] = {
        { tool, "Tool.action" },
        { unnamed, "Morning Routine.action" },
        { slashed, nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.action->name().utf8());
        String path = KPActionDataSource::storeActionForShare(*test.action);
        ASSERT_FALSE(path.isNull());
        // The file must lie directly in the temporary folder. For "../Up/And Away" this means the
        // slashes and dots of the name may neither create a subfolder nor climb out of it.
        EXPECT_EQ(fs::path(path.utf8()).parent_path(), fs::path(temporaryFolder().utf8()));
        if (test.fileName) {
            EXPECT_EQ(fs::path(path.utf8()).filename(), test.fileName);
        }
        auto data = FileSystem::readFile(path);
        EXPECT_EQ(textOf(data).find("secret-token"), std::string::npos);
        auto record = recordOfJSON(data);
        ASSERT_TRUE(record);
        // A single shared action gets a new uid in its file, so the file does not carry the
        // identity of the stored one.
        EXPECT_NE(record->get("uid").string(), test.action->uid());
        EXPECT_EQ(record->get("promptToLaunch").boolValue(), true);
        EXPECT_FALSE(record->get("accessGranted").asArray() && record->get("accessGranted").asArray()->count());
        // Only the file name is adapted; inside the record the name stays as the user wrote it,
        // slashes included.
        EXPECT_EQ(record->get("name").string(), test.action->name());
    }
    // Outside sharing, the file is named after the uid and not after the short identifier or the
    // name.
    EXPECT_EQ(KPActionDataSource::fileForAction(*tool), String(originalUID) + ".action");

    // A folder's file holds only its children, in order, each with its own uid.
    auto folder = m_store->newActionFolder();
    folder->setName("Errands");
    m_store->addAction(folder, nullptr);
    // The order of these two calls is the order expected in the folder's file.
    m_store->addAction(tool, folder.get());
    m_store->addAction(unnamed, folder.get());
    auto storedFolder = m_store->actionByUID(folder->uid());
    // Confirms the type first, since the static cast below does no check of its own.
    ASSERT_TRUE(dynamic_cast<KPActionFolder*>(storedFolder.get()));
    String path = KPActionDataSource::storeActionFolderForShare(*static_cast<KPActionFolder*>(storedFolder.get()));
    ASSERT_FALSE(path.isNull());
    EXPECT_EQ(fs::path(path.utf8()).filename(), "Errands.actions");
    auto data = FileSystem::readFile(path);
    EXPECT_EQ(textOf(data).find("secret-token"), std::string::npos);
    auto list = KPJSONSerializer().deSerializeFromNSData(data.get(), true).asRef<Array>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    std::vector<String> uids;
    for (const Value& element : *list) {
        auto* record = element.asDictionary();
        ASSERT_TRUE(record);
        uids.push_back(record->get("uid").string());
        EXPECT_TRUE(record->get("promptToLaunch").boolValue());
        EXPECT_FALSE(record->get("accessGranted").asArray() && record->get("accessGranted").asArray()->count());
    }
    // In a folder's file the actions keep their uids, unlike an action shared alone, and they
    // stand in the order in which they were added.
    EXPECT_EQ(uids, (std::vector<String> { tool->uid(), unnamed->uid() }));
    EXPECT_TRUE(holdsToken(*tool)) << "sharing leaves the stored action as it was";
}

TEST_F(Sharing, ReadingFiles)
{
    auto tool = makeAction(originalUID, "Tool", "Tool");
    auto other = makeAction("11111111-2222-4333-8444-555555555555", "Other", {});
    String folder = temporaryFolder();
    String single = Paths::join(folder, "one.action");
    // The upper case extension is deliberate: a list has to be recognised by its extension
    // whatever the case.
    String several = Paths::join(folder, "two.ACTIONS");
    ASSERT_TRUE(m_store->storeAction(tool, single));
    ASSERT_TRUE(m_store->storeActions(*Array::create({ Value(tool), Value(other) }), several));

    auto one = m_store->loadActionsFromFile(single);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->count(), 1u);
    auto loaded = one->at(0).asRef<KPAction>();
    ASSERT_TRUE(loaded);
    // Loading a file keeps the uid, and the context's own variable agrees with it. A new uid is a
    // matter of adding to the store, which loading does not do.
    EXPECT_EQ(loaded->uid(), originalUID);
    EXPECT_EQ(loaded->actionContext()->valueForVariable("a:actionUID").string(), originalUID);
    expectImportResets(*loaded);

    auto two = m_store->loadActionsFromFile(several);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->count(), 2u);
    // Asking a list file for a single action gives its first one.
    EXPECT_EQ(m_store->loadActionFromFile(several).as<KPAction>()->name(), "Tool");
    auto viaURL = m_store->loadActionsFromURL(URL::fileURLWithPath(several).get());
    ASSERT_TRUE(viaURL);
    EXPECT_EQ(viaURL->count(), 2u);
    expectImportResets(*viaURL->at(1).as<KPAction>());

    // A file that is not there gives null and not an empty list, so a caller can tell it from a
    // file without actions.
    EXPECT_FALSE(m_store->loadActionsFromFile(Paths::join(folder, "missing.action")));
    EXPECT_FALSE(m_store->loadActionFromURL(URL::fileURLWithPath(Paths::join(folder, "missing.action")).get()));
    EXPECT_TRUE(m_store->loadActionFromData(nullptr).isNil());

    // The legacy record file: the documents folder "Actions", named after the uid.
    ASSERT_TRUE(m_store->storeActionToFile(tool));
    auto legacy = m_store->readActionsFromFile(
        Paths::join(KPActionDataSource::actionsFolder(), String(originalUID) + ".action"));
    ASSERT_TRUE(legacy);
    // This way of reading leaves the action as it was saved: makeAction() switched the question
    // off, and it is still off.
    EXPECT_FALSE(asAction(legacy->first().asRef<KPActionBase>())->promptToLaunch()) << "not an import";

    // Writing where no file can be made is logged and answered NO.
    OrvexTest::LogCapture log;
    // The parent folders do not exist and are not created by storing. The list below fails in the
    // same way even though it is empty.
    EXPECT_FALSE(m_store->storeAction(tool, Paths::join(folder, "no/such/folder/x.action")));
    EXPECT_TRUE(log.contains("Unable to save action 'Tool' to file '"));
    EXPECT_FALSE(m_store->storeActions(*Array::create(), Paths::join(folder, "no/such/folder/x.actions")));
    EXPECT_TRUE(log.contains("Unable to save actions to file '"));

    // Only the extension of the last path component counts, in any case. "action" has no dot and
    // is just a name, and in "/a.action/Tool" the extension belongs to the folder.
    struct Case {
        const char* path;
        bool isActionFile;
    } cases[] = { { "Tool.action", true }, { "/a/Tool.ACTION", true }, { "Tool.actions", false }, { "Tool", false },
        { "action", false }, { "/a.action/Tool", false } };
    for (const auto& test : cases) {
        EXPECT_EQ(KPActionDataSource::isActionFile(test.path), test.isActionFile) << test.path;
        EXPECT_EQ(KPActionDataSource::isActionURL(URL::fileURLWithPath(test.path).get()), test.isActionFile)
            << test.path;
    }
}

// Export then import gives back the same record, apart from what an import resets on purpose.
TEST_F(Sharing, ExportThenImportKeepsTheRecord)
{
    auto tool = makeAction(originalUID, "Tool", "Tool");
    // Taken out before the action is added, so that the record compared below does not hold a
    // variable that an export would drop.
    tool->actionContext()->setValueForVariable("a:token", Value());
    // With its family "Home" the stored original would itself put that family in use, the import
    // would drop it, and the comparison of the records would fail.
    tool->setFamily({});
    m_store->addAction(tool, nullptr);
    String file = Paths::join(temporaryFolder(), "export.action");
    // Exported by its short identifier, which is "Tool": the lookup ignores case.
    ASSERT_TRUE(m_store->exportAction("tool", file));
    // An unknown identifier is refused, and the file written just before must survive this, as it
    // is imported next.
    EXPECT_FALSE(m_store->exportAction("no-such-action", file));

    auto added = m_store->importActionsFromFile(file);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->count(), 1u);
    auto imported = added->at(0).asRef<KPAction>();
    ASSERT_TRUE(imported);
    // The original is still in the store, so the import has to take another uid and another short
    // identifier.
    EXPECT_NE(imported->uid(), originalUID);
    EXPECT_NE(imported->shortUID().uppercased(), String("TOOL"));

    // Keys an import resets on purpose (granted access goes, so its key does too) or that name the copy.
    auto isReset = [](const String& key) {
        return key == "uid" || key == "shortUID" || key == "accessGranted" || key == "promptToLaunch"
            || key == "initialized" || key == "actionContext";
    };
    auto before = recordOf(tool);
    auto after = recordOf(imported);
    // Leaves out only the granted access, whose key may vanish with its value. The other reset
    // fields may change their values but must still be present, and in the same order.
    auto keptKeys = [&](const Dictionary& record) {
        std::vector<String> keys;
        for (const String& key : OrvexTest::keysOf(record)) {
            if (key != "accessGranted")
                keys.push_back(key);
        }
        return keys;
    };
    EXPECT_EQ(keptKeys(*after), keptKeys(*before));
    // Walks the original's record, so each field that is not reset on purpose is compared,
    // including any that is added to the record later.
    for (const auto& [key, value] : *before) {
        if (!isReset(key.string())) {
            EXPECT_TRUE(after->get(key).isEqual(value)) << key.string().utf8();
        }
    }
    // The original had the question switched off, so true can only come from the import.
    EXPECT_TRUE(after->get("promptToLaunch").boolValue());
    EXPECT_FALSE(m_store->importActionsFromFile(Paths::join(temporaryFolder(), "missing.action")));
}

TEST_F(Sharing, Links)
{
    // Both actions have the same uid and differ in whether they have a short identifier, which
    // decides what the link names. Neither is in the store; a link needs only the object.
    auto tool = makeAction(originalUID, "Tool", "Tool");
    auto plain = makeAction(originalUID, "Plain", {});
    m_store->copyActionLink(*tool);
    EXPECT_EQ(general()->string(), "orvex://Tool?orvex-ask=1");
    EXPECT_EQ(general()->items().size(), 1u);
    m_store->copyActionLink(*plain);
    // Without a short identifier the uid takes its place in the link.
    EXPECT_EQ(general()->string(), String("orvex://") + originalUID + "?orvex-ask=1");
    m_store->copyActionLinkXCallbackURL(*tool);
    // The four callback parameters are present but empty, ready to be filled in by whoever uses
    // the link.
    EXPECT_EQ(general()->string(), "orvex://x-callback-url/Tool?x-source=&x-success=&x-error=&x-cancel=");
    m_store->copyUniversalActionLink(*tool);
    String link = general()->string();
    // Only the scheme and the end of the link are checked, so the test does not depend on the
    // host.
    EXPECT_TRUE(link.startsWith("https://")) << link.utf8();
    EXPECT_TRUE(link.endsWith("action/Tool?orvex-ask=1")) << link.utf8();
}
