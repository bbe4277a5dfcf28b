#include "tasks/media/KPTask_PlayMediaItems.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& playMediaItemsOptions()
{
    static const KPOptionTable options {
        { 0, "Default" },
        { 1, "Off" },
        { 2, "Shuffle Songs" },
        { 3, "Shuffle Albums" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_PlayMediaItems::shuffleModeValues()
{
    return playMediaItemsOptions().values();
}

RefPtr<Array> KPTask_PlayMediaItems::shuffleModeNames()
{
    return playMediaItemsOptions().names();
}

RefPtr<Dictionary> KPTask_PlayMediaItems::shuffleModeNamesMap()
{
    return playMediaItemsOptions().namesMap();
}

String KPTask_PlayMediaItems::shuffleModeName(const Value& value)
{
    return playMediaItemsOptions().name(value);
}
