#include "tasks/media/KPTask_ApplyPhotoFilter.h"

#include "runtime/Array.h"
#include "runtime/Dictionary.h"
#include "tasks/KPOptionTable.h"

using namespace Orvex;

namespace {

const KPOptionTable& applyPhotoFilterOptions()
{
    static const KPOptionTable options {
        { "photoEffectNone", "None" },
        { "photoEffectLinear", "Linear" },
        { "photoEffectVignette", "Vignette" },
        { "photoEffectInstant", "Instant" },
        { "photoEffectProcess", "Process" },
        { "photoEffectTransfer", "Transfer" },
        { "photoEffectSepia", "Sepia" },
        { "photoEffectChrome", "Chrome" },
        { "photoEffectFade", "Fade" },
        { "photoEffectCurve", "Curve" },
        { "photoEffectTonal", "Tonal" },
        { "photoEffectNoir", "Noir" },
        { "photoEffectMono", "Mono" },
        { "photoEffectInvert", "Invert" },
        { "photoEffectBlurLight", "Blur (Light)" },
        { "photoEffectBlurExtraLight", "Blur (Extra Light)" },
        { "photoEffectBlurDark", "Blur (Dark)" },
    };
    return options;
}

} // namespace

RefPtr<Array> KPTask_ApplyPhotoFilter::filters()
{
    return applyPhotoFilterOptions().values();
}

RefPtr<Array> KPTask_ApplyPhotoFilter::filterNames()
{
    return applyPhotoFilterOptions().names();
}

RefPtr<Dictionary> KPTask_ApplyPhotoFilter::filterNamesMap()
{
    return applyPhotoFilterOptions().namesMap();
}

String KPTask_ApplyPhotoFilter::filterName(const Value& value)
{
    return applyPhotoFilterOptions().name(value);
}
