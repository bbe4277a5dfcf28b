/*
 * Checks the JSON record of an action: which keys are written and in what order, and that loading
 * a record and storing it again gives the same text. Most tests run the same loop, from a built
 * action or a literal record through the serializer to a loaded action and back to a record or
 * text. Others check what loading corrects or preserves: workflow types, sizes below 1, and
 * records whose class is unknown. The last test checks which uids the action's context turns into
 * a folder path.
 */
#include "ActionTestSupport.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "model/KPActionIcon.h"
#include "model/KPOpaqueRecord.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

using namespace Orvex;
using namespace ActionTest;

namespace {

class ActionRecord : public ActionTestBase { };

// The order counts, since this is compared element by element with the keys as the record holds
// them. A new key that the full action writes has to be added at its place in the write order. The
// slot given to makeFullAction has no key here.
const std::vector<String> everyKey = { "$class$", "uid", "shortUID", "name", "actionIcon", "decorationActionIcon",
    "actionIconSize", "customActionIconSizeCols", "customActionIconSizeRows", "description", "badgeText", "badgeColor",
    "nfcTagID", "acceptFileExtensions", "testURL", "initializationTasks", "runtimeTasks", "actionContext", "schedule",
    "decorateWithAppIcon", "decorationAppUIDs", "useDecorationIcon", "authorName", "authorEmail", "family", "tags",
    "outputArguments", "outputArgumentList", "inputArgumentList", "shortcutList", "enableLog", "muteBreakpoints",
    "accessGranted", "initialized", "promptToLaunch", "launchPrompt", "includeInFavorites",
    "suppressOutputForExtension", "location", "handleLocationChangeInBackground", "modifiedByName", "modifiedByURL",
    "createdDate", "modifiedDate", "build", "version", "longName", "workflows", "glance" };

} // namespace

TEST_F(ActionRecord, EveryKeyRoundTripsToIdenticalText)
{
    auto action = makeFullAction();
    auto record = action->store({});
    EXPECT_EQ(keysOf(*record), everyKey);

    for (bool pretty : { false, true }) {
        String text = jsonText(action, pretty);
        ASSERT_FALSE(text.isNull());
        auto loaded = actionFromJSON(text);
        ASSERT_TRUE(loaded);
        // Comparing texts instead of objects also catches a changed key order or number format.
        EXPECT_EQ(jsonText(loaded, pretty), text);
        // And once more through a loaded copy, as a store that saves what it read does.
        loaded->actionDidLoad();
        // actionDidLoad must leave no trace in the record, or an action would change just by being
        // loaded and saved.
        EXPECT_EQ(jsonText(actionFromJSON(jsonText(loaded, pretty)), pretty), text);
    }
}

TEST_F(ActionRecord, FreshActionsWriteTheAlwaysPresentKeys)
{
    // Written even at their default values. A new action has these twelve and the four that
    // actionWithUid brings: uid, name, runtimeTasks and actionContext.
    const std::vector<String> always = { "$class$", "actionIconSize", "decorateWithAppIcon", "useDecorationIcon",
        "enableLog", "muteBreakpoints", "initialized", "promptToLaunch", "includeInFavorites",
        "suppressOutputForExtension", "handleLocationChangeInBackground", "workflows" };

    // The serializer's plain initialiser: nothing but the always-present keys.
    auto plain = make<KPAction>();
    EXPECT_EQ(keysOf(*plain->store({})), always);
    // decorateWithAppIcon is a number, not a boolean, and includeInFavorites is the one flag here
    // that starts as true.
    EXPECT_EQ(jsonText(plain),
        "{\"$class$\":\"KPAction\",\"actionIconSize\":1,\"decorateWithAppIcon\":0,\"useDecorationIcon\":false,"
        "\"enableLog\":false,\"muteBreakpoints\":false,\"initialized\":false,\"promptToLaunch\":false,"
        "\"includeInFavorites\":true,\"suppressOutputForExtension\":false,"
        "\"handleLocationChangeInBackground\":false,\"workflows\":[]}");

    // A new action: its uid, name, runtime workflow and context, and still only those.
    auto fresh = KPAction::actionWithUid(actionUID, "New", nullptr, 0);
    auto record = fresh->store({});
    EXPECT_EQ(keysOf(*record),
        (std::vector<String> { "$class$", "uid", "name", "actionIconSize", "runtimeTasks", "actionContext",
            "decorateWithAppIcon", "useDecorationIcon", "enableLog", "muteBreakpoints", "initialized", "promptToLaunch",
            "includeInFavorites", "suppressOutputForExtension", "handleLocationChangeInBackground", "workflows" }));
    EXPECT_EQ(record->get("includeInFavorites"), Value(true));
    EXPECT_EQ(record->get("actionIconSize"), Value(1));

    // Empty family and launch prompt, and sizes of one or less, are not written; a size below 1 reads as 1.
    fresh->setFamily("");
    fresh->setLaunchPrompt("");
    fresh->setCustomActionIconSizeCols(1);
    fresh->setCustomActionIconSizeRows(0);
    fresh->setActionIconSize(-3);
    record = fresh->store({});
    // An empty family reads back as null, not as an empty text.
    EXPECT_TRUE(fresh->family().isNull());
    for (const char* key : { "family", "launchPrompt", "customActionIconSizeCols", "customActionIconSizeRows" })
        EXPECT_FALSE(record->contains(key)) << key;
    EXPECT_EQ(record->get("actionIconSize"), Value(1));
    EXPECT_EQ(fresh->actionIconSize(), 1);

    // The same limits hold when reading: both zero sizes become 1, and the missing
    // includeInFavorites takes its default, true.
    auto loaded = actionFromJSON(R"({"$class$":"KPAction","actionIconSize":0,"customActionIconSizeCols":0})");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->actionIconSize(), 1);
    EXPECT_EQ(loaded->customActionIconSizeCols(), 1u);
    EXPECT_TRUE(loaded->includeInFavorites());
    EXPECT_EQ(loaded->store({})->get("actionIconSize"), Value(1));
}

TEST_F(ActionRecord, LoadingForcesTheTypesOfTheMainAndInstallationWorkflows)
{
    // Both stored types are wrong for their place, 8 for the main workflow and 1 for the
    // installation one. Loading sets them to 1 and 4, and gives the main workflow the uid "main"
    // that its record lacks.
    auto action = actionFromJSON(R"({"$class$":"KPAction","uid":"X",
        "runtimeTasks":{"$class$":"KPTasks","tasks":[],"tasksType":8},
        "initializationTasks":{"$class$":"KPTasks","tasks":[],"tasksType":1},
        "workflows":[{"$class$":"KPTasks","tasks":[],"tasksType":16,"uid":"m"}]})");
    ASSERT_TRUE(action);
    EXPECT_EQ(action->runtimeTasks()->tasksType(), 1);
    EXPECT_EQ(action->runtimeTasks()->uid(), "main");
    EXPECT_EQ(action->initializationTasks()->tasksType(), 4);
    ASSERT_TRUE(action->workflows());
    // The loaded list can still be changed, and the lookup by uid hands out the list's own object.
    EXPECT_TRUE(action->workflows()->isMutable());
    EXPECT_EQ(action->workflowByUID("m"), action->workflows()->first());
}

TEST_F(ActionRecord, RecordsOfUnknownClassesSurviveALoadStoreCycle)
{
    // Has to exist before the record is loaded, because the message that names the unknown task
    // class is logged then.
    OrvexTest::LogCapture log;
    // A task, a workflow and a location of classes this build does not have, and an unknown key.
    String text = jsonText(actionFromJSON(R"({"$class$":"KPAction","uid":"X","actionIconSize":1,
        "runtimeTasks":{"$class$":"KPTasks","tasks":[{"$class$":"KPTask_FromTheFuture","answer":42,
            "nested":{"$class$":"KPAlsoUnknown","list":[1,"two"]}}],"uid":"main","tasksType":1},
        "location":{"$class$":"KPLocationOfTheFuture","latitude":1.5},
        "futureKey":"ignored",
        "workflows":[{"$class$":"KPTasksOfTheFuture","tasks":[]}]})"));
    ASSERT_FALSE(text.isNull());
    EXPECT_TRUE(log.contains("KPTask_FromTheFuture"));
    // A record of an unknown class is kept whole, with the unknown records nested in it. An
    // unknown key of a known class, such as futureKey on KPAction, is dropped instead.
    for (const char* kept : { R"("answer":42)", R"("$class$":"KPAlsoUnknown","list":[1,"two"])",
             R"("location":{"$class$":"KPLocationOfTheFuture","latitude":1.5})",
             R"("workflows":[{"$class$":"KPTasksOfTheFuture","tasks":[]}])" })
        EXPECT_TRUE(text.contains(kept)) << kept;
    EXPECT_FALSE(text.contains("futureKey"));
    // Written back unchanged again and again.
    EXPECT_EQ(jsonText(actionFromJSON(text)), text);
}

TEST_F(ActionRecord, StoredUidsBecomePathsOnlyWhenUUIDShaped)
{
    OrvexTest::LogCapture log;
    // The last text starts with a complete UUID, so a check of the beginning alone would let it
    // through.
    for (const char* uid : { "../../outside", "a/b", "..", "6F9619FF-8B86-4011-B42D-00CF4FC964FF/.." }) {
        auto action = actionFromJSON(String(R"({"$class$":"KPAction","uid":")") + uid
            + R"(","actionContext":{"$class$":"KPLocalActionContext","variables":{}}})");
        ASSERT_TRUE(action) << uid;
        // The stored context has no variables, so the uid read next has to come from the action
        // when it finishes loading.
        action->actionDidLoad();
        EXPECT_EQ(action->actionContext()->valueForVariable(VAR_LOCAL_ACTION_UID), Value(uid));
        // The uid is kept as it is for the variable, but gives no folder unless the whole text has
        // the UUID shape.
        EXPECT_TRUE(action->actionContext()->dataCacheFolder().isNull()) << uid;
        // Has to cope with a context that has no cache folder.
        action->actionContext()->removeAllAssets();
    }
    auto action = actionFromJSON(String(R"({"$class$":"KPAction","uid":")") + actionUID
        + R"(","actionContext":{"$class$":"KPLocalActionContext","variables":{}}})");
    action->actionDidLoad();
    // A UUID-shaped uid becomes the last part of a path below the test's data root.
    String folder = action->actionContext()->dataCacheFolder();
    ASSERT_FALSE(folder.isNull());
    EXPECT_TRUE(folder.startsWith(String(root().c_str())));
    EXPECT_TRUE(folder.endsWith(actionUID));
}
