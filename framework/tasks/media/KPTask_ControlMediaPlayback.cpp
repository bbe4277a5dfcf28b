#include "tasks/media/KPTask_ControlMediaPlayback.h"

using namespace Orvex;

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
