#include "ActionTestSupport.h"

#include "engine/KPLocalActionContext.h"
#include "engine/KPTasks.h"
#include "glance/KPGlance.h"
#include "model/KPOpaqueRecord.h"
#include "runtime/Array.h"
#include "runtime/Dictionary.h"

using namespace Orvex;
using namespace ActionTest;

namespace {

class ActionRecord : public ActionTestBase { };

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
        EXPECT_EQ(jsonText(loaded, pretty), text);
        // And once more through a loaded copy, as a store that saves what it read does.
        loaded->actionDidLoad();
        EXPECT_EQ(jsonText(actionFromJSON(jsonText(loaded, pretty)), pretty), text);
    }
}
