#include "tasks/media/KPTask_ControlMediaPlayback.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& controlMediaPlaybackOptions()
{
    static const KPOptionTable options {
        { 0, "Stop" },
        { 1, "Play" },
        { 2, "Pause" },
        { 3, "Next" },
        { 4, "Previous" },
        { 5, "Beginning" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_ControlMediaPlayback::mediaPlayerActionValues()
{
    return controlMediaPlaybackOptions().values();
}

RefPtr<Array> KPTask_ControlMediaPlayback::mediaPlayerActionNames()
{
    return controlMediaPlaybackOptions().names();
}

RefPtr<Dictionary> KPTask_ControlMediaPlayback::mediaPlayerActionNamesMap()
{
    return controlMediaPlaybackOptions().namesMap();
}

String KPTask_ControlMediaPlayback::mediaPlayerActionName(const Value& value)
{
    return controlMediaPlaybackOptions().name(value);
}
