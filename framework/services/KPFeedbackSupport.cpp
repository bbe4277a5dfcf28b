/*
 * Turns a feedback type number into a sound, a haptic or nothing, by a mode read from the settings
 * at each call. `feedback` goes through the shared instance to `feedbackForType`, which picks the
 * channel; the object itself holds no state.
 */
#include "services/KPFeedbackSupport.h"

#include "haptics/HapticFeedback.h"
#include "model/KPSettings.h"
#include "runtime/ClassBuilder.h"
#include "services/KPSoundSupport.h"

using namespace Orvex;

ORVEX_DEFINE_CLASS(KPFeedbackSupport)

RefPtr<KPFeedbackSupport> KPFeedbackSupport::sharedInstance()
{
    static const RefPtr<KPFeedbackSupport> shared = make<KPFeedbackSupport>();
    return shared;
}

void KPFeedbackSupport::feedback(int64_t feedbackType)
{
    sharedInstance()->feedbackForType(feedbackType);
}

int64_t KPFeedbackSupport::feedbackMode() const
{
    int64_t mode = KPSettings::getInstance().feedbackMode();
    // Only the answer changes from 1 to 2, not the setting, so `feedbackForType` never takes its
    // haptic branch on a device without haptics.
    return mode == 1 && !HapticFeedback::supportsHaptics() ? 2 : mode;
}

void KPFeedbackSupport::feedbackForType(int64_t feedbackType)
{
    switch (feedbackMode()) {
    case 2:
        KPSoundSupport::playSound(feedbackType);
        break;
    case 1:
        if (feedbackType >= 14 && feedbackType <= 16)
            KPSoundSupport::playSound(feedbackType);
        hapticFeedback(feedbackType);
        break;
    default:
        break;
    }
}

void KPFeedbackSupport::hapticFeedback(int64_t feedbackType)
{
    using Kind = HapticFeedback::Kind;
    static const Kind haptics[] = { Kind::NotificationSuccess, Kind::ImpactSoft, Kind::ImpactRigid,
        Kind::NotificationError, Kind::NotificationSuccess, Kind::NotificationWarning, Kind::ImpactRigid,
        Kind::ImpactSoft, Kind::SelectionChanged, Kind::NotificationSuccess, Kind::ImpactSoft, Kind::ImpactMedium,
        Kind::ImpactSoft, Kind::ImpactMedium, Kind::ImpactSoft, Kind::ImpactMedium, Kind::NotificationWarning };
    // The type is the index into the table: type 8 gives SelectionChanged, while -1 and 17 stop
    // here instead of reading outside the 17 entries.
    if (feedbackType < 0 || feedbackType >= static_cast<int64_t>(std::size(haptics)))
        return;
    HapticFeedback::generate(haptics[feedbackType]);
}
