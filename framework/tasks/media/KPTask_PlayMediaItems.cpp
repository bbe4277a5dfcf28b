#include "tasks/media/KPTask_PlayMediaItems.h"

using namespace Orvex;

const KPOptionTable& KPTask_PlayMediaItems::shuffleModeTable()
{
    static const KPOptionTable table {
        { 0, "Default" },
        { 1, "Off" },
        { 2, "Shuffle Songs" },
        { 3, "Shuffle Albums" },
    };
    return table;
}
