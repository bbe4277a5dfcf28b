/*
 * Stores the music player's state as a number and describes the possible numbers to the editor
 * side, so that a SWITCH task can be built to branch on them. The case values and case names are
 * two lists matched by position, and the stored number is one of those values. While the option is
 * on, updateOrCreateRelatedTasks() asks KPTask_Switch to create or update that task.
 */
#include "tasks/media/KPTask_GetPlaybackState.h"

#include "engine/KPRuntimeActionContext.h"
#include "loop/RunLoop.h"
#include "media/MusicPlayer.h"
#include "model/KPFieldTableBuilder.h"
#include "model/KPVariableClass.h"
#include "runtime/Array.h"
#include "runtime/Format.h"
#include "tasks/flow/KPTask_Switch.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_GetPlaybackState,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Get Playback State", .taskFunctionName = "getPlayBackState", .takesInput = false });
    table.hide(KPTaskRows::input | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt);
    table.group();
    table.field<&KPTask_GetPlaybackState::m_needAddSwitchToHandleResult>("needAddSwitchToHandleResult")
        .form("Add/Update SWITCH to Handle Result", KPEditors::boolean(), 0, "NSNumber"))
// clang-format on

void KPTask_GetPlaybackState::initializeNewTask(int64_t tasksType)
{
    KPTask::initializeNewTask(tasksType);
    // The field itself starts as false, so the option is on only for tasks that pass through this
    // call.
    setNeedAddSwitchToHandleResult(true);
}

RefPtr<Array> KPTask_GetPlaybackState::listCases() const
{
    // Built once and shared by later calls. Position ties it to listCaseNames(): the value 3 at
    // index 3 belongs to "Interrupted" at index 3, so both lists must be changed together.
    static const RefPtr<Array> cases = Array::create({ Value(int64_t(0)), Value(int64_t(1)), Value(int64_t(2)),
                                                         Value(int64_t(3)), Value(int64_t(4)), Value(int64_t(5)) },
        false);
    return cases;
}

RefPtr<Array> KPTask_GetPlaybackState::listCaseNames() const
{
    static const RefPtr<Array> names = Array::create({ Value(String("Stopped")), Value(String("Playing")), Value(String("Paused")),
                                                         Value(String("Interrupted")), Value(String("Seeking Forward")),
                                                         Value(String("Seeking Backward")) },
        false);
    return names;
}

bool KPTask_GetPlaybackState::updateOrCreateRelatedTasks()
{
    if (!m_needAddSwitchToHandleResult)
        return false;
    // The SWITCH needs a variable name to test; when the task has no local output name, "input" is
    // used.
    return KPTask_Switch::createOrUpdateSwitchForTask(*this, localOutVariable().isEmpty() ? String("input") : localOutVariable());
}

KPTaskResult KPTask_GetPlaybackState::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    int64_t state = MusicPlayer::Stopped;
    RunLoop::performOnMainAndWait([&] { state = MusicPlayer::systemMusicPlayer()->playbackState(); });
    setValueForOutVariable(Value(state));
    return KPTaskResult::Success;
}

RefPtr<KPVariableClass> KPTask_GetPlaybackState::primaryVariableType() const
{
    return KPVariableClass::variableClass(&Classes::NSNumber());
}

String KPTask_GetPlaybackState::descriptionMarkup() const
{
    return format("Get playback state and assign it to %@", { taggedVariable(Value(outVariableTitle())) });
}
