#pragma once

#include <functional>

namespace Orvex {

// The platform's feedback generators ("UINotificationFeedbackGenerator", "UIImpactFeedbackGenerator",
// "UISelectionFeedbackGenerator"). Desktops have no haptic engine: each feedback is only handed to the
// process's recorder (tests, a future device), and `supportsHaptics` answers NO unless a recorder says a
// haptic engine is there.
namespace HapticFeedback {

enum class Kind {
    NotificationSuccess,
    NotificationWarning,
    NotificationError,
    ImpactSoft,
    ImpactMedium,
    ImpactRigid,
    SelectionChanged,
};

bool supportsHaptics();
void generate(Kind);

using Recorder = std::function<void(Kind)>;
// Installs where feedback goes and whether the device can give it; an empty recorder restores the default.
void setRecorder(Recorder, bool supportsHaptics);

} // namespace HapticFeedback
} // namespace Orvex
