/*
 * Registers the image format row and supplies its choices; the stored number is the option's own
 * value and not its position, so HEIF is 3 although it stands fourth, and -1 is Default.
 */
#include "tasks/media/KPTask_ChoosePhoto.h"

#include "model/KPFieldTableBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPTask_ChoosePhoto,
    KPFieldTableBuilder table(b);
    table.group(nullptr, "Default image format will be HEIF for portrait photos and JPEG for other ones.");
    table.describe(KPPropertyRecipe("imageStoreType", "Image Format", KPEditors::options<&KPTask_ChoosePhoto::imageFormatTable>(0)).ofClass("NSNumber")))

const KPOptionTable& KPTask_ChoosePhoto::imageFormatTable()
{
    static const KPOptionTable table {
        { -1, "Default" },
        { 0, "JPEG" },
        { 1, "PNG" },
        { 3, "HEIF" },
    };
    return table;
}
