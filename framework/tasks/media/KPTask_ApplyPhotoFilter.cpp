#include "tasks/media/KPTask_ApplyPhotoFilter.h"

using namespace Orvex;

const KPOptionTable& KPTask_ApplyPhotoFilter::filterTable()
{
    static const KPOptionTable table {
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
    return table;
}
