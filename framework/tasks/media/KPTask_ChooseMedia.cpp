#include "tasks/media/KPTask_ChooseMedia.h"

using namespace Orvex;

const KPOptionTable& KPTask_ChooseMedia::chooseMediaSourceTable()
{
    static const KPOptionTable table {
        { 0, "Photos" },
        { 1, "Photo" },
        { 2, "Selfie" },
        { 3, "Last Photo" },
        { 4, "Today's Photos" },
        { 5, "New Photos" },
        { 6, "Clipboard" },
        { 7, "Gallery" },
        { 8, "Last 7 Days Photos" },
        { 9, "Last 30 Days Photos" },
        { 10, "All Photos" },
    };
    return table;
}
