/*
 * Pins or unpins the action of the current run in the shared favorites, depending on one stored
 * switch. A new task starts with the switch on; perform resolves the action's UID from the run
 * context and hands it to the favorites.
 */
#include "tasks/flow/KPTask_TogglePinnedFavorite.h"

#include "engine/KPRuntimeActionContext.h"
#include "launcher/KPSharedFavorites.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPRunActionSupport.h"
#include "text/AttributedString.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_TogglePinnedFavorite,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Toggle Pinned Favorite", .taskFunctionName = "togglePinnedFavorite", .isVoidTaskFunction = true,
        .takesInput = false });
    table.hide(KPTaskRows::value);
    table.inGroup(1);
    table.field<&KPTask_TogglePinnedFavorite::m_toggleON>("toggleON").form("Toggle ON", KPEditors::boolean(), 0, "NSNumber"))

void KPTask_TogglePinnedFavorite::initializeNewTask(int64_t tasksType)
{
    // The base setup runs first, then the switch is turned on, since the member itself starts as
    // false.
    KPTask::initializeNewTask(tasksType);
    setToggleON(true);
}

KPTaskResult KPTask_TogglePinnedFavorite::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    auto* run = keepRunContext(context);
    String uid = run ? KPRunActionSupport::runActionUID(*run) : String();
    // A missing run context and an empty UID end alike: the favorites stay untouched and the task
    // still reports Success.
    if (uid.isEmpty())
        return KPTaskResult::Success;
    auto favorites = KPSharedFavorites::sharedFavorites();
    if (m_toggleON)
        favorites->addPinnedFavoriteByUID(uid);
    else
        favorites->removePinnedFavoriteByUID(uid);
    return KPTaskResult::Success;
}

String KPTask_TogglePinnedFavorite::descriptionMarkup() const
{
    return format("Toggle %@ pinned favorite", { m_toggleON ? "ON" : "OFF" });
}
