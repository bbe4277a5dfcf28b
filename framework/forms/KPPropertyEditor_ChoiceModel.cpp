/*
 * Supplies the default for models without thumbnails: every index, valid or not, gives a null
 * image.
 */
#include "forms/KPPropertyEditor_ChoiceModel.h"

#include "image/Image.h"
#include "runtime/ClassBuilder.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPPropertyEditor_ChoiceModel)

RefPtr<Image> KPPropertyEditor_ChoiceModel::choiceThumbnailAtIndex(int32_t) const
{
    return nullptr;
}
