#include "tasks/media/KPTask_ChooseVideo.h"

using namespace Orvex;

const KPOptionTable& KPTask_ChooseVideo::chooseMediaSourceTable()
{
    static const KPOptionTable table {
        { 0, "Videos" },
        { 1, "Video" },
        { 2, "Selfie" },
        { 3, "Last Video" },
        { 4, "Today's Videos" },
        { 5, "New Videos" },
        { 6, "Clipboard" },
        { 8, "Last 7 Days Videos" },
        { 9, "Last 30 Days Videos" },
        { 10, "All Videos" },
    };
    return table;
}
