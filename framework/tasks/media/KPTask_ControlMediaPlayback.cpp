/*
 * Maps an action number to a music player method and posts that call to the main run loop. The
 * number is both the value of an option and the index of a row in playerActionRows, which keeps
 * description, icon and method together. Running goes through smartMediaPlayerAction, where a
 * variable can take part, while title, icon and description are made from the stored action.
 */
#include "tasks/media/KPTask_ControlMediaPlayback.h"

#include "engine/KPRuntimeActionContext.h"
#include "image/Image.h"
#include "loop/RunLoop.h"
#include "media/MusicPlayer.h"
#include "model/KPFieldTableBuilder.h"
#include "runtime/Format.h"
#include "services/KPBundleImage.h"
#include "tasks/textweb/KPTextTaskSupport.h"

using namespace Orvex;

// clang-format off
ORVEX_DEFINE_CLASS(KPTask_ControlMediaPlayback,
    KPFieldTableBuilder table(b);
    table.answers({ .defaultTitle = "Control Media Playback", .taskFunctionName = "controlMediaPlayBack",
        .isVoidTaskFunction = true, .takesInput = false });
    table.group();
    table.field<&KPTask_ControlMediaPlayback::m_mediaPlayerAction>("mediaPlayerAction")
        .form("Action", KPEditors::options<&KPTask_ControlMediaPlayback::mediaPlayerActionTable>(0), 0, "NSNumber");
    table.field<&KPTask_ControlMediaPlayback::m_mediaPlayerActionVariable>("mediaPlayerActionVariable")
        .form("└ variable", KPEditors::text(nullptr, 1), KPPropertyRecipe::Advanced);
    table.hide(KPTaskRows::inputOutput | KPTaskRows::defaultValue | KPTaskRows::alwaysPrompt | KPTaskRows::mandatory))
// clang-format on

namespace {

struct PlayerActionRow {
    const char* description;
    const char* icon;
    // A pointer to member, so a row can name the method without having a player; perform's posted
    // lambda binds it to the system player.
    void (MusicPlayer::*call)();
};

// Rows are found by position, so their order must follow the numbers in mediaPlayerActionTable: 3
// is Next there and the fourth row, skipToNextItem, here. A new action needs a row in both.
constexpr PlayerActionRow playerActionRows[] = {
    { "End playback of the current item", "stop", &MusicPlayer::stop },
    { "Play current item", "play", &MusicPlayer::play },
    { "Pause playback of current item", "pause", &MusicPlayer::pause },
    { "Play next item", "fast-forward", &MusicPlayer::skipToNextItem },
    { "Play previous item", "rewind", &MusicPlayer::skipToPreviousItem },
    { "Play current item from the beginning", "skip-back", &MusicPlayer::skipToBeginning },
};

const PlayerActionRow* playerActionRow(int64_t action)
{
    constexpr int64_t count = sizeof(playerActionRows) / sizeof(*playerActionRows);
    // 0 to 5 give a row, while -1 or 6 gives null, which callers must test. The rows have static
    // storage, so the pointer stays valid.
    return action >= 0 && action < count ? &playerActionRows[action] : nullptr;
}

} // namespace

const KPOptionTable& KPTask_ControlMediaPlayback::mediaPlayerActionTable()
{
    static const KPOptionTable table {
        { 0, "Stop" },
        { 1, "Play" },
        { 2, "Pause" },
        { 3, "Next" },
        { 4, "Previous" },
        { 5, "Beginning" },
    };
    return table;
}

String KPTask_ControlMediaPlayback::mediaPlayerActionDescription(int64_t action)
{
    const PlayerActionRow* row = playerActionRow(action);
    return row ? String(row->description) : String();
}

String KPTask_ControlMediaPlayback::mediaPlayerActionIconName(int64_t action)
{
    const PlayerActionRow* row = playerActionRow(action);
    return row ? String(row->icon) : String();
}

int64_t KPTask_ControlMediaPlayback::smartMediaPlayerAction() const
{
    // The upper bound comes from the option table, 6 - 1 = 5, so it moves along when an action is
    // added there.
    return KPTextTaskSupport::optionOverride(actionContext().get(), m_mediaPlayerActionVariable, m_mediaPlayerAction, 0, static_cast<int64_t>(mediaPlayerActionTable().count()) - 1);
}

KPTaskResult KPTask_ControlMediaPlayback::perform(const RefPtr<KPActionContext>& context, const Value&)
{
    keepRunContext(context);
    if (const PlayerActionRow* row = playerActionRow(smartMediaPlayerAction())) {
        // The method pointer is copied into the lambda, which may run after perform has returned.
        // The Success below therefore says nothing about what the player did.
        auto call = row->call;
        RunLoop::main().post([call] { (MusicPlayer::systemMusicPlayer().get()->*call)(); });
    }
    return KPTaskResult::Success;
}

String KPTask_ControlMediaPlayback::displayTitle() const
{
    return mediaPlayerActionName(Value(m_mediaPlayerAction));
}

RefPtr<Image> KPTask_ControlMediaPlayback::icon() const
{
    // The base icon is used both for an action outside the table and for a name that yields no
    // bundle image.
    String name = mediaPlayerActionIconName(m_mediaPlayerAction);
    RefPtr<Image> image = name.isNull() ? nullptr : KPBundleImage::named(name);
    return image ? image : KPTask::icon();
}

String KPTask_ControlMediaPlayback::descriptionMarkup() const
{
    if (!m_mediaPlayerActionVariable.isEmpty())
        return format("Do %@ action", { taggedVariable(m_mediaPlayerActionVariable, Value(mediaPlayerActionName(Value(m_mediaPlayerAction)))) });
    String description = mediaPlayerActionDescription(m_mediaPlayerAction);
    return description.isNull() ? String::empty() : description;
}
