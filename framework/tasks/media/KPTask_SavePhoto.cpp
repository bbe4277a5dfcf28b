#include "tasks/media/KPTask_SavePhoto.h"

const KPOptionTable& KPTask_SavePhoto::saveImageAsTable()
{
    static const KPOptionTable table {
        { 0, "Default" },
        { 1, "JPEG" },
        { 2, "PNG" },
        { 3, "HEIF" },
    };
    return table;
}
