/*
 * Asks the system music player for its current item and stores it, wrapped in a holder, in the
 * output variable. The work starts on the run thread, hops to the main thread for the player
 * alone, then returns to store the result or report that there is none.
 */
#include "tasks/media/KPTask_GetNowPlayingItem.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "media/MusicPlayer.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Format.h"
#include "utilities/KPMediaItemValueHolder.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_GetNowPlayingItem,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Now Playing Item", .taskFunctionName = "getNowPlayingItem", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt))
// clang-format on

KPTaskResult KPTask_GetNowPlayingItem::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    if (!keepRunContext(context))
        return KPTaskResult::Failed;
    RefPtr<MediaItem> item;
    // The lambda writes to a local by reference, which is sound only because this call returns
    // after the lambda has run.
    RunLoop::performOnMainAndWait([&] { item = MusicPlayer::systemMusicPlayer()->nowPlayingItem(); });
    if (item) {
        setValueForOutVariable(Value(KPMediaItemValueHolder::holderWithMediaItem(item)));
        return KPTaskResult::Success;
    }
    if (mandatory()) {
        showMandatoryMessageAndWait();
        return KPTaskResult::Failed;
    }
    // Without an item an optional task still succeeds, and storing an empty value replaces any
    // earlier one.
    setValueForOutVariable(Value());
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_GetNowPlayingItem::primaryVariableType() const
{
    return KPVariableClass::variableClass(&MediaItem::staticClass());
}

String KPTask_GetNowPlayingItem::descriptionMarkup() const
{
    return format("Get currently playing song information and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
